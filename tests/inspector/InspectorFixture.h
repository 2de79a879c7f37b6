#pragma once

// What the inspector's widget tests share: in-memory preferences, installed as the shared ones for
// the fixture's life (the editor state reads `prefs`), and the end of a turn of the event loop
// (steps of one turn are one undo group, so tests end the turn between edits).

#include "core/Preferences.h"
#include "model/PreferenceStore.h"

#include <QCoreApplication>

#include <memory>

namespace knt::inspector {

struct PreferencesFixture {
    MemoryPreferenceStore prefs;
    Preferences appPrefs{std::make_unique<MemoryPreferenceStore>()};
    Preferences* previous = nullptr;

    PreferencesFixture() { previous = Preferences::setShared(&appPrefs); }
    ~PreferencesFixture() { Preferences::setShared(previous); }
    PreferencesFixture(const PreferencesFixture&) = delete;
    PreferencesFixture& operator=(const PreferencesFixture&) = delete;
};

inline void endTurn()
{
    QCoreApplication::processEvents();
}

} // namespace knt::inspector
