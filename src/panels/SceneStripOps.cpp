/*
 * Edits a TweenDocument passed in by reference, with no undo or UI of its own. Each scene-level
 * call first checks its index against doc.scenes and returns false, or does nothing, when the
 * index is outside it. Reordering works from the dragged scene's id, looked up again at each call,
 * so a drag still works after earlier moves of the same scene. Every duration write, direct or
 * stepped, goes through clampedTransitionDuration, so both share one range and one rounding. The
 * remaining functions turn model values into text for the name field, the tooltip and the music
 * chip.
 */
#include "panels/SceneStripOps.h"

#include "model/Enums.h"
#include "panels/LayerTree.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace knt::scenestrip {

namespace {

bool validIndex(const TweenDocument& doc, std::int64_t index)
{
    return index >= 0 && index < static_cast<std::int64_t>(doc.scenes.size());
}

} // namespace

bool selectScene(TweenDocument& doc, std::int64_t index)
{
    if (index == doc.activeSceneIndex || !validIndex(doc, index))
        return false;
    doc.activeSceneIndex = index;
    return true;
}

bool duplicateSceneAt(TweenDocument& doc, std::int64_t index)
{
    if (!validIndex(doc, index))
        return false;
    TweenScene copy = doc.scenes[static_cast<std::size_t>(index)];
    copy.id = Uuid::random();
    // A stored name is used even when it is empty, which gives " Copy"; only an absent name falls
    // back to the display name of the source index.
    copy.name = (copy.name ? *copy.name : copy.displayName(index)) + " Copy";
    doc.scenes.insert(doc.scenes.begin() + index + 1, std::move(copy));
    doc.activeSceneIndex = index + 1;
    return true;
}

bool canDeleteScene(const TweenDocument& doc)
{
    return doc.scenes.size() >= 2;
}

void deleteSceneAt(TweenDocument& doc, std::int64_t index)
{
    doc.deleteScene(index);
}

std::string nameFieldText(const TweenScene& scene, std::int64_t index)
{
    return scene.name ? *scene.name : scene.displayName(index);
}

void storeSceneName(TweenDocument& doc, std::int64_t index, std::string_view text)
{
    if (!validIndex(doc, index))
        return;
    std::string name = layerlist::trimmed(text);
    auto& scene = doc.scenes[static_cast<std::size_t>(index)];
    if (name.empty())
        scene.name.reset();
    else
        scene.name = std::move(name);
}

namespace {

bool moveDragged(TweenDocument& doc, const Uuid& dragging, std::int64_t destinationIndex)
{
    const auto from = doc.indexOfScene(dragging);
    if (!from)
        return false;
    const auto f = static_cast<std::int64_t>(*from);
    // moveScene receives one past the destination when the scene moves forward: from 1 to
    // destination 3 it passes 4, and from 3 to destination 1 it passes 1.
    const std::int64_t to = f < destinationIndex ? destinationIndex + 1 : destinationIndex;
    doc.moveScene(f, to);
    return true;
}

} // namespace

bool dragEnter(TweenDocument& doc, const std::optional<Uuid>& dragging, const Uuid& destinationID,
               std::int64_t destinationIndex)
{
    if (!dragging || *dragging == destinationID)
        return false;
    const auto before = doc.indexOfScene(*dragging);
    if (!moveDragged(doc, *dragging, destinationIndex))
        return false;
    // moveDragged returns true even when the scene stays where it is, so the result comes from
    // comparing the scene's index before and after the move.
    return doc.indexOfScene(*dragging) != before;
}

bool performDrop(TweenDocument& doc, std::optional<Uuid>& dragging, std::int64_t destinationIndex)
{
    if (!dragging)
        return false;
    const bool moved = moveDragged(doc, *dragging, destinationIndex);
    dragging.reset();
    return moved;
}

void setTransitionKind(TweenDocument& doc, std::int64_t index, std::optional<SceneTransitionKind> kind)
{
    if (!validIndex(doc, index))
        return;
    auto& scene = doc.scenes[static_cast<std::size_t>(index)];
    if (!kind) {
        scene.transition.reset();
        return;
    }
    const double duration = scene.transition ? scene.transition->duration : SceneTransition{}.duration;
    scene.transition = SceneTransition{*kind, duration};
}

double clampedTransitionDuration(double value)
{
    if (value >= 5.0)
        return 5.0;
    // NaN fails both comparisons, so it needs its own test. Examples: 7 gives 5.0, −1 gives 0.1,
    // 0.26 gives 0.3, and 4.96 rounds to 5.0.
    if (std::isnan(value) || value < 0.1)
        value = 0.1;
    return std::round(value * 10.0) / 10.0;
}

void setTransitionDuration(TweenDocument& doc, std::int64_t index, double value)
{
    if (!validIndex(doc, index))
        return;
    auto& scene = doc.scenes[static_cast<std::size_t>(index)];
    // Setting a duration on a scene that has no transition creates a default SceneTransition
    // holding that duration.
    SceneTransition t = scene.transition.value_or(SceneTransition{});
    t.duration = clampedTransitionDuration(value);
    scene.transition = t;
}

void stepTransitionDuration(TweenDocument& doc, std::int64_t index, int step)
{
    if (!validIndex(doc, index))
        return;
    const auto& scene = doc.scenes[static_cast<std::size_t>(index)];
    const double current = scene.transition ? scene.transition->duration : SceneTransition{}.duration;
    // Adding tenths in floating point drifts; the rounding in clampedTransitionDuration snaps each
    // result back to a tenth, so 0.5 stepped down gives 0.4.
    setTransitionDuration(doc, index, current + step * 0.1);
}

std::string transitionTooltip(const std::optional<SceneTransition>& transition)
{
    if (!transition)
        return "No transition";
    // Two decimals with a point whatever the process locale.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(2) << transition->duration << 's';
    return std::string(label(transition->kind)) + " \u00B7 " + out.str();
}

std::string musicDisplayName(const DocumentAudio& audio)
{
    if (!audio.displayName.empty())
        return audio.displayName;
    // "music/bed.wav" gives "bed.wav"; a path without '/' is returned whole, and one that ends in
    // '/' gives an empty name.
    const auto slash = audio.urlString.find_last_of('/');
    return slash == std::string::npos ? audio.urlString : audio.urlString.substr(slash + 1);
}

bool hasMusic(const TweenDocument& doc)
{
    return doc.audio && !doc.audio->urlString.empty();
}

} // namespace knt::scenestrip
