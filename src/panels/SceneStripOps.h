#pragma once

// Rules of the scene strip, free of Qt: switching, adding, duplicating, deleting, renaming and
// reordering scenes, transitions and the music bed's display name. They change a document value;
// the strip writes it back without an undo step.

#include "model/Document.h"
#include "model/Scene.h"
#include "model/Uuid.h"

#include <optional>
#include <string>
#include <string_view>

namespace knt::scenestrip {

// Makes scene `index` active; false (nothing changed) when it already is the stored active index
// or lies outside the list. A true result asks for the selection reset.
bool selectScene(TweenDocument& doc, std::int64_t index);
// Inserts after `index` a copy with a new id named "<stored name or display name> Copy" and makes
// it active; false when the index is out of range.
bool duplicateSceneAt(TweenDocument& doc, std::int64_t index);
// Delete is offered only from two scenes on.
bool canDeleteScene(const TweenDocument& doc);
void deleteSceneAt(TweenDocument& doc, std::int64_t index);

// The text the name field opens on: the stored name (even empty), else the display name.
std::string nameFieldText(const TweenScene& scene, std::int64_t index);
// Stores the trimmed text as the name of scene `index`; nothing left stores no name.
void storeSceneName(TweenDocument& doc, std::int64_t index, std::string_view text);

// Live reorder while a chip drag enters the chip of `destinationID` at `destinationIndex`. The
// dragged scene lands at the destination index. False when nothing moved.
bool dragEnter(TweenDocument& doc, const std::optional<Uuid>& dragging, const Uuid& destinationID,
               std::int64_t destinationIndex);
// Release over a chip: moves as on entry and clears the marker; false when there was no marker or
// its scene is gone.
bool performDrop(TweenDocument& doc, std::optional<Uuid>& dragging, std::int64_t destinationIndex);

// Transitions, on scene `index` (ignored when the index is gone).
// None removes the transition; a kind keeps the current duration (0.5 s without one).
void setTransitionKind(TweenDocument& doc, std::int64_t index, std::optional<SceneTransitionKind> kind);
// 5.0 from 5.0 up; else at least 0.1 (NaN counts as 0.1), to the nearest tenth.
double clampedTransitionDuration(double value);
void setTransitionDuration(TweenDocument& doc, std::int64_t index, double value);
// Up (+1) or Down (-1) by a tenth.
void stepTransitionDuration(TweenDocument& doc, std::int64_t index, int step);
// "No transition", or "<Label> · 0.50s".
std::string transitionTooltip(const std::optional<SceneTransition>& transition);

// The music chip's name: displayName, else the file name of urlString.
std::string musicDisplayName(const DocumentAudio& audio);
// True when the document has a music bed with a path.
bool hasMusic(const TweenDocument& doc);

} // namespace knt::scenestrip
