#pragma once

// Prompts for benchmarks that drive a document controller: every question gets the answer that
// keeps the run going without a dialog, and errors go to stderr.

#include "app/DocumentPrompts.h"

#include <cstdio>
#include <optional>

namespace knt::bench {

struct SilentPrompts final : DocumentPrompts {
    SaveChoice askSaveChanges(QWidget*, const QString&) override { return SaveChoice::dontSave; }
    std::optional<QString> askOpenPath(QWidget*) override { return std::nullopt; }
    std::optional<QString> askSavePath(QWidget*, const QString&) override { return std::nullopt; }
    DroppedPartsChoice askSaveOverDroppedParts(QWidget*, const QString&, ReadReport) override
    {
        return DroppedPartsChoice::replace;
    }
    ChangedFileChoice askSaveOverChangedFile(QWidget*, const QString&) override { return ChangedFileChoice::overwrite; }
    bool askRevert(QWidget*, const QString&) override { return true; }
    void warnDroppedParts(QWidget*, const QString&, const QString&, ReadReport) override { }
    void showError(QWidget*, const QString& message, const QString& reason) override
    {
        std::fprintf(stderr, "error: %s %s\n", qPrintable(message), qPrintable(reason));
    }
};

} // namespace knt::bench
