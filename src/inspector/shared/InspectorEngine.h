#pragma once

// The inspector's write engine for one window: label scrubs (one live-written gesture, one step at
// its end), the continuous-edit batch (live writes, one step 0.4 s after the last change), number
// text in the user's locale, and the number rows' scrub, step and typed writes. Edits go to every
// selected layer of the editor state.

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>

#include "editor/LiveEdit.h"
#include "inspector/shared/InspectorEdits.h"
#include "inspector/shared/NumberBinding.h"
#include "model/Document.h"
#include "model/Scene.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace knt {
class EditorState;
} // namespace knt

namespace knt::inspector {

class InspectorEngine : public QObject {
    Q_OBJECT
public:
    explicit InspectorEngine(EditorState& state, QObject* parent = nullptr);
    ~InspectorEngine() override;

    EditorState& state() { return m_state; }

    // ---- scrubs ----
    // Keeps the active scene and the name on the first call of a gesture; later calls keep them.
    void scrubBegin(const std::string& name);
    // Records the whole gesture as one step (when one is open) and clears it.
    void scrubEnd();
    bool scrubOpen() const { return m_scrub != nullptr; }
    const TweenScene* scrubSnapshot() const { return m_scrub ? &m_scrub->before() : nullptr; }
    // Writes one movement of the open scrub (refitting text layers when `refitText`).
    void scrubWrite(const std::function<void(TweenScene&)>& edit, bool refitText);
    const std::string& scrubAction() const { return m_scrub ? m_scrub->name() : m_noName; }

    // ---- continuous-edit batch ----
    // Writes the edit live and (re)starts the 0.4 s commit timer; the first change names the step.
    void colorEditBatch(const std::string& name, const std::function<void(TweenDocument&)>& edit);
    void commitColorBatch();
    bool batchOpen() const { return m_batch != nullptr; }
    const std::string& batchAction() const { return m_batch ? m_batch->name() : m_noName; }
    // Tests drive the batch timer by hand: no QTimer is started while manual.
    void setManualBatchTimer(bool manual) { m_manualTimer = manual; }
    bool batchTimerPending() const { return m_timerPending; }
    // Commits an open scrub and an open batch (before a selection or scene change, undo, closing).
    void flush();

    // ---- number text ----
    void setLocale(const QLocale& locale) { m_locale = locale; }
    const QLocale& locale() const { return m_locale; }
    // At most six fraction digits, grouped, in the engine's locale.
    QString formatNumber(double value) const;
    // Text typed into a number field: group separators dropped, the locale's decimal point, the
    // whole text one finite number. None otherwise.
    std::optional<double> parseNumber(const QString& text) const;

    // ---- number rows ----
    // Fills a number field's names ("Edit " / "Scrub " + label) and its edit for a layer field:
    // typed values written to every selected layer and keyed where animated; steps (from the
    // current values) and drags (from the drag's start) through the scrub walk; font size and text
    // padding drags refit the text layers.
    void bindLayerNumber(NumberFieldSpec& spec, NumberField field, const std::string& label, double step);
    // One move of a label drag of dx points on a layer field, as its number row does it (benchmarks).
    void scrubNumber(NumberField field, const std::string& label, double step, double dx, bool shift, bool alt);

private:
    void startTimer();

    EditorState& m_state;
    QPointer<QObject> m_alive; // the state, until it is destroyed
    // The open gestures: each keeps the scene it began with and records one step when committed.
    std::unique_ptr<LiveEdit> m_scrub;
    std::unique_ptr<LiveEdit> m_batch;
    const std::string m_noName;
    QTimer* m_timer = nullptr;
    bool m_manualTimer = false;
    bool m_timerPending = false;
    QLocale m_locale;
};

} // namespace knt::inspector
