// Random edits, as a user might make them, on a real editor state over a document of three scenes:
// layer commands, inspector writes (typed, stepped inside the numeric-field gate, scrubbed, and
// thrown away with Escape), timeline drags and commands, scene strip edits and scene switches.
// After every edit the document saves and reads back byte for byte; at the end, undoing every step
// gives back, step by step, each scene list exactly as it was, and redoing them gives back the rest.
//
// KNT_RANDOM_EDIT_SEEDS="first-last" (or one number) and KNT_RANDOM_EDIT_STEPS choose a longer run.

#include "commands/LayerClipboard.h"
#include "commands/LayerCommands.h"
#include "commands/timeline/SelectionMove.h"
#include "commands/timeline/TimelineEdits.h"
#include "editor/EditorState.h"
#include "inspector/shared/InspectorEdits.h"
#include "model/Document.h"
#include "model/PreferenceStore.h"
#include "panels/SceneStrip.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace knt;

namespace {

// Turns each scene into Json in order; two results compare equal only when the whole scene lists
// match, which makes this the snapshot that undo and redo are checked against.
std::vector<Json> scenesOf(const TweenDocument& doc)
{
    std::vector<Json> out;
    for (const TweenScene& scene : doc.scenes)
        out.push_back(scene.toJson());
    return out;
}

// Depth-first, with each parent's id added before its children's ids.
void collectIds(const std::vector<Layer>& layers, std::vector<Uuid>& out)
{
    for (const Layer& layer : layers) {
        out.push_back(layer.id);
        collectIds(layer.children, out);
    }
}

// Three scenes, "Scene A" to "Scene C", last 4, 5 and 6 s. Each holds Box 0 to Box 2 at x 100·k
// and y 50·i, with a span from 0.5·k to 2+k and one x keyframe at 0.25·(k+1) of value 10·k. In
// Scene B, Box 2 sits at (200, 50) with span 1–4 and a keyframe at 0.75 s of value 20.
TweenDocument threeScenes()
{
    TweenDocument doc;
    doc.scenes.clear();
    for (int i = 0; i < 3; ++i) {
        TweenScene scene;
        scene.name = "Scene " + std::string(1, char('A' + i));
        scene.duration = 4 + i;
        for (int k = 0; k < 3; ++k) {
            Layer layer;
            layer.name = "Box " + std::to_string(k);
            layer.transform.x = 100.0 * k;
            layer.transform.y = 50.0 * i;
            layer.size = {120, 80};
            layer.spans.push_back(TimeSpan(0.5 * k, 2 + k));
            layer.keyframes.push_back(Keyframe(AnimatableProperty::x, 0.25 * (k + 1), KeyValue::number(10.0 * k)));
            scene.layers.push_back(layer);
        }
        doc.scenes.push_back(scene);
    }
    return doc;
}

// Every choice comes from one mt19937_64, so a seed always replays the same edits against the same
// starting document.
class RandomEditor {
public:
    // Members are built in the order they are declared: the rng, then prefs, then the state that
    // takes prefs, then the strip that takes the state.
    explicit RandomEditor(std::uint64_t seed) : m_rng(seed), m_state(threeScenes(), m_prefs), m_strip(m_state)
    {
        // Each beep counts as a refused edit and is added to Totals::refused.
        m_state.setBeepHandler([this] { ++beeps; });
        // Posts are dropped so the shared command hub is never reached.
        m_state.setPostHandler([](const QString&, const QVariantMap&) {});
        m_strip.resize(1200, m_strip.preferredHeight());
    }

    EditorState& state() { return m_state; }
    int beeps = 0;
    std::vector<std::string> log; // what each step did, for a failure's message

    // One random edit; the name of what was done.
    std::string step()
    {
        // Without this, an edit could merge into the step left open by the one before, and runSeed
        // would not see one step per edit.
        m_state.undoCoordinator().closeGroup(); // each edit its own step, as in separate events
        pickSelection();
        // 27 outcomes from 0 to 26 inclusive; 22 and 23 both switch scenes, so switching is twice
        // as likely as any other edit, and 26 falls through to nestDeep.
        const int what = pick(0, 26);
        switch (what) {
        case 0:
            return insert();
        case 1:
            duplicateSelected(m_state);
            return "duplicate layer";
        case 2:
            deleteSelected(m_state);
            return "delete layer";
        case 3:
            groupSelection(m_state);
            return "group";
        case 4:
            ungroupSelection(m_state);
            return "ungroup";
        case 5:
            bringForward(m_state);
            return "bring forward";
        case 6:
            sendBackward(m_state);
            return "send backward";
        case 7:
            toggleHideForSelection(m_state);
            return "hide";
        case 8:
            copySelection(m_state);
            pasteSelection(m_state);
            return "copy and paste";
        case 9:
            return typed();
        case 10:
            return stepped(false);
        case 11:
            return stepped(true);
        case 12:
            return scrub();
        case 13:
            return timelineDrag();
        case 14:
            return timelineCommand();
        case 15:
            m_strip.addNewScene();
            return "new scene";
        case 16:
            m_strip.duplicateCurrentScene();
            return "duplicate current scene";
        case 17:
            return stripDuplicate();
        case 18:
            return stripDelete();
        case 19:
            return stripRename();
        case 20:
            return stripDrag();
        case 21:
            return stripTransition();
        case 22:
        case 23:
            return switchScene();
        case 24:
            // The playhead is drawn anywhere inside the active scene's duration.
            m_state.setPlayhead(pickReal(0, m_state.activeScene().duration));
            return "move playhead";
        case 25:
            addKeyframesAtPlayhead(m_state);
            return "add keyframes";
        default:
            return nestDeep();
        }
    }

private:
    // Both bounds are inclusive: pick(0, 3) gives 0, 1, 2 or 3.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    double pickReal(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }
    int sceneCount() const { return int(m_state.document().scenes.size()); }

    // One time in four the selection is drawn from layers at any depth, otherwise from top-level
    // layers only. Between 0 and min(3, count) draws are made, so it can be empty, and the same id
    // may be drawn twice.
    void pickSelection()
    {
        std::vector<Uuid> ids;
        if (pick(0, 3) == 0)
            collectIds(m_state.activeScene().layers, ids);
        else
            for (const Layer& l : m_state.activeScene().layers)
                ids.push_back(l.id);
        OrderedSet<Uuid> selection;
        const int n = ids.empty() ? 0 : pick(0, std::min<int>(3, int(ids.size())));
        for (int i = 0; i < n; ++i)
            selection.insert(ids[std::size_t(pick(0, int(ids.size()) - 1))]);
        m_state.setSelectedLayerIDs(selection);
    }

    std::string insert()
    {
        static const LayerKind kinds[] = {LayerKind::rectangle,    LayerKind::ellipse, LayerKind::text,
                                          LayerKind::group,        LayerKind::line,    LayerKind::hotspot,
                                          LayerKind::gradientField};
        // Chosen from the seven kinds above and placed at a random point in 800 × 600.
        const LayerKind kind = kinds[pick(0, int(std::size(kinds)) - 1)];
        insertLayer(m_state, kind, Point{pickReal(0, 800), pickReal(0, 600)});
        return "insert " + std::string(toRaw(kind));
    }

    // One of eight number fields, so the typed, stepped and scrubbed edits reach several clamping
    // ranges.
    inspector::NumberField randomField()
    {
        static const inspector::NumberField fields[] = {
            inspector::NumberField::x,       inspector::NumberField::y,          inspector::NumberField::rotation,
            inspector::NumberField::opacity, inspector::NumberField::width,      inspector::NumberField::cornerRadius,
            inspector::NumberField::scaleX,  inspector::NumberField::strokeWidth};
        return fields[pick(0, int(std::size(fields)) - 1)];
    }

    // One write of a number field to the selected layers, as the inspector's rows do it.
    void writeField(TweenScene& scene, inspector::NumberField field, double value)
    {
        const auto property = inspector::propertyOf(field);
        const double v = inspector::clampForField(value, field, property, "");
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        inspector::writeToSelected(scene.layers, selected, [&](Layer& l) { inspector::numberField(l, field) = v; });
        if (property)
            inspector::upsertHelper(scene.layers, selected, *property, KeyValue::number(v), m_state.playhead());
    }

    std::string typed()
    {
        const auto field = randomField();
        const double value = pickReal(-50, 400);
        // One mutateScene call titled "Edit Field" covers the whole write.
        m_state.mutateScene("Edit Field", [&](TweenScene& s) { writeField(s, field, value); });
        return "typed value";
    }

    // Arrow steps inside a field: the gate holds them to one step; Escape throws them all away.
    std::string stepped(bool escape)
    {
        const auto field = randomField();
        m_state.openNumericUndoGate();
        const int steps = pick(1, 4);
        for (int i = 0; i < steps; ++i) {
            // Each step reads the field from the first selected layer, or starts from 0 when none
            // is found, and moves it by +1 or −1.
            m_state.mutateScene("Step Field", [&](TweenScene& s) {
                const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
                double current = 0;
                if (!selected.empty()) {
                    if (const Layer* l = findIn(s.layers, selected.first()))
                        current = inspector::numberField(*l, field);
                }
                writeField(s, field, current + (pick(0, 1) ? 1 : -1));
            });
        }
        // runSeed then requires that a cancelled run either leaves a step or leaves the scenes
        // equal to the last recorded ones.
        if (escape)
            m_state.cancelNumericUndoGate();
        else
            m_state.confirmNumericUndoGate();
        return escape ? "steps then Escape" : "steps";
    }

    // Depth-first search; the pointer returned points into layers and stays valid only while that
    // vector is unchanged.
    static const Layer* findIn(const std::vector<Layer>& layers, const Uuid& id)
    {
        for (const Layer& l : layers) {
            if (l.id == id)
                return &l;
            if (const Layer* c = findIn(l.children, id))
                return c;
        }
        return nullptr;
    }

    std::string scrub()
    {
        inspector::ScrubSpec spec;
        spec.field = randomField();
        spec.property = inspector::propertyOf(spec.field);
        spec.playhead = m_state.playhead();
        // A copy is taken once so every live write scrubs from the same base, and commit records
        // it as the state before the step.
        const TweenScene before = m_state.activeScene();
        for (int i = 0; i < 3; ++i) {
            spec.delta = pickReal(-30, 30);
            m_state.liveWrite([&](TweenScene& s) {
                // Three live writes with fresh deltas in −30 to 30, then one commit titled
                // "Scrub".
                inspector::applyScrubDelta(s.layers, m_state.selectedLayerIDs(), spec, &before.layers);
            });
        }
        m_state.commit("Scrub", before);
        return "scrub";
    }

    // Each span and keyframe at any depth joins the timeline selection with chance one in three.
    void pickTimelineItems()
    {
        OrderedSet<TimelineItemRef> items;
        // A std::function lets the lambda call itself for the children.
        std::function<void(const std::vector<Layer>&)> walk = [&](const std::vector<Layer>& layers) {
            for (const Layer& l : layers) {
                for (const TimeSpan& span : l.spans)
                    if (pick(0, 2) == 0)
                        items.insert(TimelineItemRef::span(l.id, span.id));
                for (const Keyframe& k : l.keyframes)
                    if (pick(0, 2) == 0)
                        items.insert(TimelineItemRef::keyframe(l.id, k.id));
                walk(l.children);
            }
        };
        walk(m_state.activeScene().layers);
        m_state.setTimelineSelection(items);
    }

    // A drag on the track area: live moves from the kept scene, one step at release.
    std::string timelineDrag()
    {
        pickTimelineItems();
        const TweenScene before = m_state.activeScene();
        const SelectionMoveTargets targets = collectSelectionMoveTargets(before, m_state.timelineSelection());
        // With no targets, no write or commit happens.
        if (targets.empty())
            return "timeline drag (nothing selected)";
        for (int i = 0; i < 3; ++i) {
            const double delta = pickReal(-1, 1);
            m_state.liveWrite([&](TweenScene& s) {
                // Each live write starts over from before, so deltas do not add up: with deltas
                // 0.4, −0.2 and 0.7 the committed scene is before moved by 0.7.
                s = before;
                applyDeltaToTargets(s, targets, delta, s.duration);
            });
        }
        m_state.commit("Move Items", before);
        return "timeline drag";
    }

    std::string timelineCommand()
    {
        pickTimelineItems();
        // Four timeline commands, each run on a fresh random timeline selection.
        switch (pick(0, 3)) {
        case 0:
            applyMoveDelta(m_state, pickReal(-0.5, 0.5), TimelineRippleMode{}, "Move Items");
            return "move items";
        case 1:
            deleteTimelineItems(m_state);
            return "delete items";
        case 2:
            // Drawing 0 passes true, so each of the two choices comes half the time.
            applySpanInOut(m_state, pick(0, 1) == 0);
            return "set in/out";
        default:
            moveSelectionToPlayhead(m_state);
            return "move to playhead";
        }
    }

    std::string stripDuplicate()
    {
        m_strip.duplicateScene(pick(0, sceneCount() - 1));
        return "duplicate scene from its chip";
    }

    std::string stripDelete()
    {
        // At most two scenes are never deleted, so the strip always keeps at least two.
        if (sceneCount() <= 2)
            return "delete scene (kept: too few)";
        m_strip.deleteScene(pick(0, sceneCount() - 1));
        return "delete scene";
    }

    std::string stripRename()
    {
        m_strip.beginRename(pick(0, sceneCount() - 1));
        QLineEdit* field = m_strip.nameField();
        // Selecting everything first makes the typed text replace the old name; the list covers
        // padded, empty and repeated names.
        field->selectAll();
        static const char* names[] = {"Intro", "  Outro ", "", "Scene", "Demo 2"};
        QTest::keyClicks(field, QString::fromUtf8(names[pick(0, 4)]));
        m_strip.endRename();
        return "rename scene";
    }

    std::string stripDrag()
    {
        const int from = pick(0, sceneCount() - 1);
        m_strip.beginChipDrag(m_state.document().scenes[std::size_t(from)].id);
        // The drag hovers over 1 to 3 random chips, then half the time drops on a chip and
        // otherwise ends outside the strip.
        const int moves = pick(1, 3);
        for (int i = 0; i < moves; ++i)
            m_strip.chipDragEntered(pick(0, sceneCount() - 1));
        if (pick(0, 1))
            m_strip.chipDropped(pick(0, sceneCount() - 1));
        else
            m_strip.endChipDrag(); // let go outside the strip
        return "drag scene chip";
    }

    std::string stripTransition()
    {
        const int index = pick(0, sceneCount() - 1);
        switch (pick(0, 2)) {
        case 0: {
            const auto kinds = allCases<SceneTransitionKind>();
            std::optional<SceneTransitionKind> kind;
            // The kind is left empty one time in six, when pick(0, 5) returns 0.
            if (pick(0, 5) > 0)
                kind = kinds[std::size_t(pick(0, int(kinds.size()) - 1))];
            m_strip.setTransitionKind(index, kind);
            return "transition kind";
        }
        case 1:
            // Durations are drawn from −1 to 7, so negative and long values both reach the strip.
            m_strip.setTransitionDuration(index, pickReal(-1, 7));
            return "transition duration";
        default:
            m_strip.stepTransitionDuration(index, pick(0, 1) ? 1 : -1);
            return "transition step";
        }
    }

    std::string switchScene()
    {
        m_strip.selectScene(pick(0, sceneCount() - 1));
        return "switch scene";
    }

    // Grouping the same layer again and again: past what a file holds it must be refused.
    std::string nestDeep()
    {
        if (m_state.activeScene().layers.empty())
            return "nest (no layers)";
        // Selects the last top-level layer, then groups 30 to 70 times in one call of step; every
        // refusal that beeps raises beeps.
        m_state.setSelectedLayerIDs({m_state.activeScene().layers.back().id});
        const int times = pick(30, 70);
        for (int i = 0; i < times; ++i)
            groupSelection(m_state);
        return "group again and again (" + std::to_string(times) + " times)";
    }

    // The declaration order here sets the order of construction that the constructor relies on.
    std::mt19937_64 m_rng;
    MemoryPreferenceStore m_prefs;
    EditorState m_state;
    SceneStrip m_strip;
};

// Lists the last 12 log entries, numbered from 1: with 20 entries it prints 9 to 20.
std::string history(const std::vector<std::string>& log)
{
    std::ostringstream out;
    const std::size_t from = log.size() > 12 ? log.size() - 12 : 0;
    for (std::size_t i = from; i < log.size(); ++i)
        out << "  " << i + 1 << ": " << log[i] << "\n";
    return out.str();
}

struct Totals {
    long edits = 0;
    long undoSteps = 0;
    long refused = 0;
    // Keyed by the text before " (", so "delete scene (kept: too few)" counts as "delete scene".
    std::map<std::string, long> kinds;
};

// Runs `steps` edits with `seed`; false at the first fault (recorded as a test failure).
bool runSeed(std::uint64_t seed, int steps, Totals& totals)
{
    RandomEditor editor(seed);
    EditorState& state = editor.state();
    // Each entry: the scenes after the edit that made step k (entry 0: before any).
    std::vector<std::vector<Json>> history{scenesOf(state.document())};
    for (int i = 0; i < steps; ++i) {
        // An edit counts as a step when the undo count rises; if it does not rise, the scenes must
        // still equal the last entry recorded.
        const int countBefore = state.undoStack().count();
        editor.log.push_back(editor.step());
        // Closed again after the edit, so a step left open is finished before the count is read.
        state.undoCoordinator().closeGroup();
        const std::vector<Json> now = scenesOf(state.document());
        const int countAfter = state.undoStack().count();
        if (countAfter > countBefore) {
            history.push_back(now);
        } else if (now != history.back()) {
            ADD_FAILURE() << "seed " << seed << ": an edit changed the scenes without a step\n"
                          << ::history(editor.log);
            return false;
        }
        // Saves, and reads back to the same bytes.
        std::vector<std::uint8_t> bytes;
        try {
            // A failure to encode shows up as an exception and ends the seed as a failure.
            bytes = state.document().encodedData();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "seed " << seed << ": the document cannot be saved: " << e.what() << "\n"
                          << ::history(editor.log);
            return false;
        }
        const DecodedDocument read = TweenDocument::decode(std::span<const std::uint8_t>(bytes));
        // Reading back must give an empty report and must encode to exactly the same bytes.
        if (!read.report.empty() || read.document.encodedData() != bytes) {
            ADD_FAILURE() << "seed " << seed << ": the saved document reads back differently\n"
                          << read.report.toString() << ::history(editor.log);
            return false;
        }
    }
    totals.edits += steps;
    totals.undoSteps += long(history.size()) - 1;
    totals.refused += editor.beeps;
    for (const std::string& what : editor.log)
        ++totals.kinds[what.substr(0, what.find(" ("))];
    const std::vector<Json> final = scenesOf(state.document());
    // If one edit pushed two steps, the stack would hold more steps than history records, and undo
    // would go out of step with the snapshots.
    if (int(history.size()) - 1 != state.undoStack().count()) {
        ADD_FAILURE() << "seed " << seed << ": " << state.undoStack().count() << " steps for " << history.size() - 1
                      << " recorded edits";
        return false;
    }
    // The test in k-- > 0 runs before the decrement, so with 3 recorded steps k takes 2, 1 and 0,
    // and each undo must give back history[k].
    for (std::size_t k = history.size() - 1; k-- > 0;) {
        if (!state.undo()) {
            ADD_FAILURE() << "seed " << seed << ": undo refused at step " << k + 1;
            return false;
        }
        if (scenesOf(state.document()) != history[k]) {
            ADD_FAILURE() << "seed " << seed << ": undoing step " << k + 1 << " of " << history.size() - 1
                          << " did not give back the scenes before it\n"
                          << ::history(editor.log);
            return false;
        }
    }
    // Redoes forward from the first step, and each redo must give back the scenes that followed
    // that step.
    for (std::size_t k = 1; k < history.size(); ++k) {
        if (!state.redo() || scenesOf(state.document()) != history[k]) {
            ADD_FAILURE() << "seed " << seed << ": redoing step " << k << " did not give back the scenes after it";
            return false;
        }
    }
    EXPECT_EQ(scenesOf(state.document()), final);
    // After every step is redone there is nothing left to redo.
    EXPECT_FALSE(state.redo());
    return true;
}

// Unset or empty gives seeds 1 to 3, "7" gives 7 to 7, and "10-20" gives 10 to 20; stoull throws
// on text that does not start with a number.
std::pair<std::uint64_t, std::uint64_t> seedRange()
{
    const char* text = std::getenv("KNT_RANDOM_EDIT_SEEDS");
    if (!text || !*text)
        return {1, 3};
    const std::string s(text);
    const auto dash = s.find('-');
    if (dash == std::string::npos)
        return {std::stoull(s), std::stoull(s)};
    return {std::stoull(s.substr(0, dash)), std::stoull(s.substr(dash + 1))};
}

// Defaults to 80 steps; text that atoi reads as 0 or less is raised to 1.
int stepCount()
{
    const char* text = std::getenv("KNT_RANDOM_EDIT_STEPS");
    return text && *text ? std::max(1, std::atoi(text)) : 80;
}

} // namespace

TEST(RandomEdits, UndoRedoAndSavingHoldForEverySeed)
{
    const auto [first, last] = seedRange();
    const int steps = stepCount();
    int failed = 0;
    Totals totals;
    // When first is greater than last, no seed runs.
    for (std::uint64_t seed = first; seed <= last; ++seed) {
        // failed goes up only for a seed that fails, and the loop stops at the third failure.
        if (!runSeed(seed, steps, totals) && ++failed >= 3)
            break;
    }
    // The summary prints only when seeds were given by hand, so the default run stays quiet.
    if (std::getenv("KNT_RANDOM_EDIT_SEEDS")) {
        std::printf("random edits: seeds %llu-%llu, %d edits each: %ld edits, %ld undo steps undone and redone, "
                    "%ld refusals, %d seeds failed\n",
                    (unsigned long long)first, (unsigned long long)last, steps, totals.edits, totals.undoSteps,
                    totals.refused, failed);
        for (const auto& [kind, count] : totals.kinds)
            std::printf("  %-32s %ld\n", kind.c_str(), count);
    }
}
