#pragma once

// The editor's start-up, shared by the program and the test tools that run it against stand-ins.

#include <QStringList>

namespace knt {

class SecretStore;

// Names, style and icon theme of the application (after the QApplication exists), and the
// allocator's tuning (tuneMemoryAllocator).
void configureApplication();

// Opens the documents named (or the welcome window) and runs the editor until the last window
// closes; `secrets` keeps the assistant's key.
int runEditor(SecretStore& secrets, const QStringList& files);

} // namespace knt
