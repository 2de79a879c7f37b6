#pragma once

// The inspector's editors of timeline items: a keyframe (time, wait, easing, delete), a pulse (its
// effects), a video clip (end behaviour, trim) and visibility spans (intro and outro effects across
// the selected spans, zoom transitions, cursor blink ranges). Each editor follows the editor state
// by itself: it updates its values in place when the document or the selection changes.
//
// Plugging them into the panel:
//   panel->setItemEditorFactory([state, &engine = panel->engine()](const InspectorTarget& t, QWidget* parent) {
//       return makeItemEditor(t, *state, engine, parent);
//   });

#include "inspector/shared/InspectorModel.h"
#include "widgets/NumberField.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>

class QToolButton;
class QVBoxLayout;
class QCheckBox;
class QPushButton;

namespace knt {
class EditorState;
} // namespace knt

namespace knt::inspector {

class InspectorEngine;
class InspectorPopUp;
class InspectorSection;
class NumberBinding;
class NumberRow;
using ScrubLabel = knt::ScrubLabel;
using NumberEdit = knt::NumberField;

// The editor for an item target (keyframe, span, video clip, pulse); nullptr for other targets.
QWidget* makeItemEditor(const InspectorTarget& target, EditorState& state, InspectorEngine& engine,
                        QWidget* parent = nullptr);

// Hides the timeline's ripple pills for a moment while a wait is edited. The window installs
// the timeline's suppressor; without one nothing happens.
void setWaitEditPillSuppressor(std::function<void()> suppress);

// The header of an item editor: back button, optional accent diamond, one-line elided title and a
// caption (or, in its place, a banner).
class ItemEditorHeader : public QWidget {
    Q_OBJECT
public:
    explicit ItemEditorHeader(bool diamond, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setCaption(const QString& caption);
    // A banner in the caption's place (empty: the caption again).
    void setBanner(const QString& banner);
    QToolButton* backButton() const { return m_back; }
    QString title() const { return m_fullTitle; }
    QLabel* captionLabel() const { return m_caption; }
    QLabel* bannerLabel() const { return m_banner; }

Q_SIGNALS:
    void back();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QToolButton* m_back;
    QLabel* m_title;
    QLabel* m_caption;
    QLabel* m_banner;
    QString m_fullTitle;
};

// Base of the item editors: refreshes itself after changes of the document and the selections.
class ItemEditor : public QWidget {
    Q_OBJECT
public:
    ItemEditor(EditorState& state, InspectorEngine& engine, QWidget* parent);
    virtual void refresh() = 0;

protected:
    // Lays the editor out as a column of sections (14 apart) under a header, with the accent
    // diamond when `diamond`, whose back button runs `back`. Returns the column.
    QVBoxLayout* makeColumn(ItemEditorHeader*& header, bool diamond, std::function<void()> back);

    EditorState& m_state;
    InspectorEngine& m_engine;
};

class KeyframeEditor : public ItemEditor {
    Q_OBJECT
public:
    KeyframeEditor(EditorState& state, InspectorEngine& engine, const Uuid& layerID, std::size_t kfIdx,
                   QWidget* parent = nullptr);
    void refresh() override;

    ItemEditorHeader* header() const { return m_header; }
    NumberRow* timeRow() const { return m_time; }
    NumberRow* waitRow() const { return m_wait; }
    InspectorPopUp* easingPopUp() const { return m_easing; }
    QPushButton* deleteButton() const { return m_delete; }

private:
    void wireRow(NumberRow* row, bool isTime);

    Uuid m_layerID;
    Uuid m_kfID;
    std::size_t m_kfIdx;
    ItemEditorHeader* m_header;
    NumberRow* m_time;
    NumberRow* m_wait;
    InspectorPopUp* m_easing;
    QPushButton* m_delete;
    NumberBinding* m_timeBinding = nullptr;
    NumberBinding* m_waitBinding = nullptr;
};

class PulseEditor : public ItemEditor {
    Q_OBJECT
public:
    PulseEditor(EditorState& state, InspectorEngine& engine, const Uuid& layerID, std::size_t pulseIdx,
                QWidget* parent = nullptr);
    void refresh() override;
    ItemEditorHeader* header() const { return m_header; }
    QCheckBox* toggle(int i) const { return m_toggles[i]; }

private:
    Uuid m_layerID;
    Uuid m_pulseID;
    std::size_t m_index;
    ItemEditorHeader* m_header;
    QCheckBox* m_toggles[3] = {};
};

class VideoClipEditor : public ItemEditor {
    Q_OBJECT
public:
    VideoClipEditor(EditorState& state, InspectorEngine& engine, const Uuid& layerID, QWidget* parent = nullptr);
    void refresh() override;
    ItemEditorHeader* header() const { return m_header; }
    InspectorPopUp* behaviorPopUp() const { return m_behavior; }
    QWidget* trimRow() const { return m_trimRow; }
    ScrubLabel* trimLabel() const { return m_trimLabel; }
    NumberEdit* trimField() const { return m_trimField; }

private:
    Uuid m_layerID;
    ItemEditorHeader* m_header;
    InspectorPopUp* m_behavior;
    QWidget* m_trimRow;
    ScrubLabel* m_trimLabel;
    NumberEdit* m_trimField;
    NumberBinding* m_trimBinding = nullptr;
};

class SpanEffectRow;
class BlinkRangeRow;

class SpanEditor : public ItemEditor {
    Q_OBJECT
public:
    SpanEditor(EditorState& state, InspectorEngine& engine, const Uuid& layerID, std::size_t spanIdx,
               QWidget* parent = nullptr);
    void refresh() override;

    ItemEditorHeader* header() const { return m_header; }
    const Uuid& layerID() const { return m_layerID; }
    const Uuid& spanID() const { return m_spanID; }
    std::size_t spanIndex() const { return m_spanIdx; }
    // Rows keyed by effect or range id.
    SpanEffectRow* effectRow(const Uuid& effectID) const;
    BlinkRangeRow* blinkRow(const Uuid& rangeID) const;
    QToolButton* addButton(bool intro) const { return intro ? m_addIntro : m_addOutro; }
    QPushButton* addBlinkButton() const { return m_addBlink; }
    InspectorPopUp* zoomPopUp(bool start) const { return start ? m_zoomStart : m_zoomEnd; }
    QLabel* emptyNote(int list) const { return m_empty[list]; } // 0 intro, 1 outro, 2 blink

    // Runs an edit over every selected span (one undo step under `name`).
    void editSpans(const std::string& name,
                   const std::function<void(std::vector<Layer>&, const std::set<Uuid>&)>& edit);
    const TimeSpan* span() const;
    const Layer* layer() const;

private:
    QToolButton* makeAddButton(bool intro);
    void rebuildAddMenu(QToolButton* button, bool intro);

    Uuid m_layerID;
    Uuid m_spanID;
    std::size_t m_spanIdx;
    LayerKind m_kind = LayerKind::rectangle;
    ItemEditorHeader* m_header;
    InspectorPopUp* m_zoomStart = nullptr;
    InspectorPopUp* m_zoomEnd = nullptr;
    QVBoxLayout* m_lists[3] = {};
    QLabel* m_empty[3] = {};
    QToolButton* m_addIntro = nullptr;
    QToolButton* m_addOutro = nullptr;
    QPushButton* m_addBlink = nullptr;
    std::map<Uuid, SpanEffectRow*> m_effectRows[2];
    std::map<Uuid, BlinkRangeRow*> m_blinkRows;
};

class SpanEffectRow : public QWidget {
    Q_OBJECT
public:
    SpanEffectRow(SpanEditor& editor, EditorState& state, InspectorEngine& engine, const Uuid& effectID);
    void refresh(const TimeSpan& span, LayerKind kind);
    InspectorPopUp* kindPopUp() const { return m_kind; }
    NumberEdit* durationField() const { return m_duration; }
    ScrubLabel* scrubLabel() const { return m_scrub; }
    QToolButton* directionButton() const { return m_direction; }
    QToolButton* removeButton() const { return m_remove; }

private:
    SpanEditor& m_editor;
    EditorState& m_state;
    InspectorEngine& m_engine;
    Uuid m_effectID;
    bool m_intro = true;
    std::size_t m_bucket = 0;
    double m_value = 0;
    bool m_reversed = false;
    std::vector<SpanEffectKind> m_options;
    InspectorPopUp* m_kind;
    NumberEdit* m_duration;
    ScrubLabel* m_scrub;
    QToolButton* m_direction;
    QToolButton* m_remove;
    NumberBinding* m_durationBinding = nullptr;
};

class BlinkRangeRow : public QWidget {
    Q_OBJECT
public:
    BlinkRangeRow(SpanEditor& editor, EditorState& state, InspectorEngine& engine, const Uuid& rangeID);
    void refresh(const TimeSpan& span);
    NumberEdit* startField() const { return m_start; }
    NumberEdit* endField() const { return m_end; }
    ScrubLabel* scrubLabel(int i) const { return m_labels[i]; } // 0 "From", 1 "→", 2 "s"
    QToolButton* removeButton() const { return m_remove; }

private:
    void scrub(double dx, Qt::KeyboardModifiers m, bool editStart, bool editEnd);
    SpanEditor& m_editor;
    EditorState& m_state;
    InspectorEngine& m_engine;
    Uuid m_rangeID;
    double m_startValue = 0, m_endValue = 0;
    NumberEdit* m_start;
    NumberEdit* m_end;
    ScrubLabel* m_labels[3] = {};
    QToolButton* m_remove;
    NumberBinding* m_startBinding = nullptr;
    NumberBinding* m_endBinding = nullptr;
};

} // namespace knt::inspector
