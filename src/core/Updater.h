#pragma once

#include <QString>

namespace knt {

// Program updates. On Linux the package manager updates the program, so no check can be started:
// the "Check for Updates…" entry stays disabled and shows unavailableReason() as its tooltip.
class Updater {
public:
    static Updater& shared();

    bool canCheckForUpdates() const { return false; }
    void checkForUpdates() { }
    static QString unavailableReason();

private:
    Updater() = default;
};

} // namespace knt
