/*
 * Gives the single Updater instance and the fixed reason updates cannot be checked.
 */
#include "core/Updater.h"

namespace knt {

Updater& Updater::shared()
{
    static Updater updater;
    return updater;
}

QString Updater::unavailableReason()
{
    return QStringLiteral("Updates are installed by your system's package manager.");
}

} // namespace knt
