#pragma once

// The Move and Dilate sheets: window-modal dialogs over the timeline selection with a before and
// after preview and the ripple choice. The ripple picker writes the two ripple preferences at once
// (so the timeline follows); every close other than confirming puts back the pair found on opening.
// A sheet changes no document data itself: its presenter applies the confirmed values.

#include "commands/retime/SheetMath.h"
#include "model/PreferenceStore.h"

#include <QDialog>

class QButtonGroup;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace knt {

class RetimeMiniTimeline;
class NumberField;
class NumberFieldBinding;
class RetimeScrubGrip;

// The ripple choice as the preference pair holds it, and a choice written back to the pair.
RetimeRipple readRipplePreferences(const PreferenceStore& prefs);
void writeRipplePreferences(PreferenceStore& prefs, RetimeRipple ripple);

// Shared by both sheets: the preference pair kept on opening and restored unless confirmed.
class TimelineSelectionSheet : public QDialog {
    Q_OBJECT
public:
    TimelineSelectionSheet(const TweenScene& scene, SelectionMoveTargets targets, PreferenceStore& prefs,
                           QWidget* parent);
    ~TimelineSelectionSheet() override;

    const SelectionMoveTargets& targets() const { return m_targets; }
    RetimeRipple ripple() const { return m_ripple; }
    QComboBox* ripplePicker() const { return m_ripplePicker; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    NumberField* valueField() const { return m_field; }
    RetimeScrubGrip* grip() const { return m_grip; }
    RetimeMiniTimeline* beforeTimeline() const { return m_beforeTimeline; }
    RetimeMiniTimeline* afterTimeline() const { return m_afterTimeline; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* readoutLabel() const { return m_readout; }

    void setRipple(RetimeRipple ripple);
    void done(int result) override;

protected:
    // Builds the common frame; subclasses add their controls into `controlsRow` and call finish().
    void buildFrame(const QString& symbol, const QString& title, const QString& confirmTitle,
                    const QString& emptyMessage);
    void finish();
    // Fills the ripple picker with `choices` (keeping the current choice when offered).
    void offerRipples(const std::vector<RetimeRipple>& choices);
    // The value the field edits, as the sheet holds it.
    virtual double fieldValue() const = 0;
    // A typed value (clamped by the sheet).
    virtual void acceptValue(double typed) = 0;
    // One arrow step of `offset`.
    virtual void stepValue(double offset) = 0;
    virtual void gripBegin() = 0;
    virtual void gripDelta(double d) = 0;
    virtual void refresh() = 0;
    // Shows the value in the field (text being typed stays).
    void showFieldValue();

    TweenScene m_scene;
    SelectionMoveTargets m_targets;
    PreferenceStore& m_prefs;
    RetimeRipple m_ripple = RetimeRipple::off;
    RipplePreferencePair m_initial;
    bool m_confirmed = false;
    bool m_restored = false;

    QComboBox* m_ripplePicker = nullptr;
    std::vector<RetimeRipple> m_offered;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    QHBoxLayout* m_controlsRow = nullptr;
    RetimeScrubGrip* m_grip = nullptr;
    NumberField* m_field = nullptr;
    NumberFieldBinding* m_binding = nullptr;
    double m_focusValue = 0;  // the value when the field took focus (Escape puts it back)
    double m_typingValue = 0; // the value when the typing began (text that is no number puts it back)
    QLabel* m_readout = nullptr;
    QStackedWidget* m_preview = nullptr;
    QLabel* m_message = nullptr;
    RetimeMiniTimeline* m_beforeTimeline = nullptr;
    RetimeMiniTimeline* m_afterTimeline = nullptr;

private:
    void restorePreferences();
};

class MoveItemsSheet final : public TimelineSelectionSheet {
    Q_OBJECT
public:
    MoveItemsSheet(const TweenScene& scene, SelectionMoveTargets targets, PreferenceStore& prefs,
                   QWidget* parent = nullptr);

    MoveMode mode() const { return m_mode; }
    void setMode(MoveMode mode);
    double deltaSeconds() const { return m_delta; }
    double absoluteSeconds() const { return m_absolute; }
    // The current value of the mode.
    double value() const { return m_mode == MoveMode::delta ? m_delta : m_absolute; }
    // none in absolute mode.
    TimelineRippleMode rippleMode() const;
    // Adds `seconds` to the current value, clamped.
    void stepBy(double seconds);
    std::vector<RetimeRow> shiftedRows() const;
    QPushButton* modeButton(MoveMode mode) const;

protected:
    double fieldValue() const override;
    void acceptValue(double typed) override;
    void stepValue(double offset) override;
    void gripBegin() override;
    void gripDelta(double d) override;
    void refresh() override;

private:
    void setValue(double v);
    MoveMode m_mode = MoveMode::delta;
    double m_delta = 0;
    double m_absolute = 0;
    double m_gripStart = 0;
    QButtonGroup* m_modes = nullptr;
};

class DilateItemsSheet final : public TimelineSelectionSheet {
    Q_OBJECT
public:
    DilateItemsSheet(const TweenScene& scene, SelectionMoveTargets targets, PreferenceStore& prefs,
                     QWidget* parent = nullptr);

    DilateAnchor anchor() const { return m_anchor; }
    // A change of anchor clamps the scale at once and drops a ripple choice the anchor does not offer.
    void setAnchor(DilateAnchor anchor);
    double scale() const { return m_scale; }
    void setScale(double scale); // clamped to [0.05, maxScale]
    double maxScale() const;
    double anchorTime() const { return dilateAnchorTime(m_anchor, m_targets); }
    std::vector<RetimeRow> shiftedRows() const;
    QPushButton* anchorButton(DilateAnchor anchor) const;

protected:
    double fieldValue() const override;
    void acceptValue(double typed) override;
    void stepValue(double offset) override;
    void gripBegin() override;
    void gripDelta(double d) override;
    void refresh() override;

private:
    DilateAnchor m_anchor = DilateAnchor::start;
    double m_scale = 1.0;
    double m_gripStart = 1.0;
    QButtonGroup* m_anchors = nullptr;
};

} // namespace knt
