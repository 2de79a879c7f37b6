#pragma once

// An EditContext for command tests: a document in memory, a real QUndoStack and the editor's
// UndoCoordinator, recorded beeps and posts, a seeded random engine. Every mutate() runs the edit,
// refits text in every scene, invalidates the interpolation cache and registers one step that
// restores the active scene as it was; each step is closed at once so tests see one entry per
// command. liveWrite() writes in place; commit() records one step; mutateEveryScene() is the base
// class's, its steps kept in one entry. Link knt_commands and knt_editor.

#include "commands/EditContext.h"
#include "commands/TextFit.h"
#include "editor/UndoCoordinator.h"
#include "model/Interpolation.h"
#include "model/PreferenceStore.h"

#include <QUndoStack>

#include <utility>
#include <vector>

namespace knt::test {

class FakeEditContext : public EditContext {
public:
    explicit FakeEditContext(TweenDocument document = {}) : doc(std::move(document))
    {
        undo.bindDocument([this] { return &doc; });
    }

    // ---- what the tests look at ----
    TweenDocument doc;
    QUndoStack stack;
    UndoCoordinator undo;
    OrderedSet<Uuid> selection;
    OrderedSet<TimelineItemRef> timelineItems;
    std::optional<Uuid> keyframeID;
    std::optional<Uuid> spanID;
    double playheadSeconds = 0;
    MemoryPreferenceStore prefs;
    std::optional<std::set<Uuid>> rippleScope;
    int beeps = 0;
    int mutateCount = 0;
    int liveWrites = 0;
    int commits = 0;
    bool batching = false; // steps join one undo entry until the batch ends
    std::vector<std::pair<QString, QVariantMap>> posts;
    std::mt19937_64 rng{12345};
    // Media hand-off: the files chooseImageFiles answers with, and what reached the stubs.
    QStringList imageFilesToChoose;
    QString lastChooserMessage;
    std::vector<std::pair<QStringList, Point>> importedFiles;
    std::vector<Point> videoInserts;

    TweenScene& scene() { return doc.scenes.at(doc.clampedActiveIndex()); }
    std::vector<Layer>& layers() { return scene().layers; }
    QString undoTitle() const { return stack.count() ? stack.text(stack.index() - 1) : QString(); }

    // ---- EditContext ----
    const TweenDocument& document() const override { return doc; }
    void mutate(const std::string& actionName, const std::function<void(TweenDocument&)>& edit) override
    {
        ++mutateCount;
        const TweenScene before = doc.scene();
        edit(doc);
        refitTextLayers(doc);
        Interpolation::invalidate();
        undo.registerStep(&stack, before, actionName);
        if (!batching)
            undo.closeGroup();
    }
    // The base class's every-scene edit, with its steps kept in one undo entry.
    void mutateEveryScene(const std::string& actionName, const std::function<void(TweenDocument&)>& edit) override
    {
        batching = true;
        EditContext::mutateEveryScene(actionName, edit);
        batching = false;
        undo.closeGroup();
    }
    void liveWrite(const std::function<void(TweenDocument&)>& edit) override
    {
        ++liveWrites;
        edit(doc);
        Interpolation::invalidate();
    }
    void commit(const std::string& actionName, const TweenScene& before) override
    {
        ++commits;
        refitTextLayers(doc);
        Interpolation::invalidate();
        undo.registerStep(&stack, before, actionName);
        if (!batching)
            undo.closeGroup();
    }
    const OrderedSet<Uuid>& selectedLayerIDs() const override { return selection; }
    void setSelectedLayerIDs(const OrderedSet<Uuid>& ids) override { selection = ids; }
    const OrderedSet<TimelineItemRef>& timelineSelection() const override { return timelineItems; }
    void setTimelineSelection(const OrderedSet<TimelineItemRef>& items) override { timelineItems = items; }
    std::optional<Uuid> selectedKeyframeID() const override { return keyframeID; }
    void setSelectedKeyframeID(std::optional<Uuid> id) override { keyframeID = id; }
    std::optional<Uuid> selectedSpanID() const override { return spanID; }
    void setSelectedSpanID(std::optional<Uuid> id) override { spanID = id; }
    double playhead() const override { return playheadSeconds; }
    void setPlayhead(double seconds) override { playheadSeconds = seconds; }
    PreferenceStore& preferences() override { return prefs; }
    std::optional<std::set<Uuid>> rippleScopeLayerIDs() const override { return rippleScope; }
    void beep() override { ++beeps; }
    void post(const QString& name, const QVariantMap& userInfo = {}) override { posts.emplace_back(name, userInfo); }
    std::mt19937_64& randomEngine() override { return rng; }
    QStringList chooseImageFiles(const QString& message) override
    {
        lastChooserMessage = message;
        return imageFilesToChoose;
    }
    void importMediaFiles(const QStringList& paths, Point at, int) override { importedFiles.emplace_back(paths, at); }
    void insertVideoLayer(Point at) override { videoInserts.push_back(at); }
};

} // namespace knt::test
