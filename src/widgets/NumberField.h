#pragma once

// The one number field of every view (inspector rows, item editors, the timeline sheets, the scene
// strip): its text rules, its scrub label, and the binding that wires label drags, typed values,
// arrow steps and Escape to a target.
//
// - One parse: group separators and "," dropped, the locale's decimal point, then the whole text one
//   finite decimal number (no words, no units, no blanks unless the field trims).
// - One step rule: step × direction, × the Shift factor with Shift held.
// - One scrub rule: value per point × the drag since the press, × 10 with Shift, × 0.1 with Alt,
//   snapped to a multiple of the rule's snap.
// - A field always shows the value its target holds, in the field's own format; text being typed
//   stays until the field lets go of it.
//
// The target is what the field edits (the document through the editor, or a sheet's own value):
//   read()    the value held now (none: the selection disagrees and the field is empty);
//   begin()   a gesture starts (focus, a typing run, a drag);
//   write()   a live write: a typed value, a step, or a drag from its start;
//   commit()  the gesture ends: one undo step for what it wrote;
//   cancel()  back to the value held when the gesture began (Escape, text that is no number).

#include "core/NumberText.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace knt {

// ---- target ---------------------------------------------------------------------------------------

struct NumberChange {
    enum class Kind { typed, step, scrub };
    Kind kind = Kind::typed;
    double value = 0;   // typed: the number as typed (the target clamps it)
    int direction = 0;  // step: +1 up, -1 down
    double dx = 0;      // scrub: the drag's horizontal translation since the press, in points
    bool shift = false; // step and scrub
    bool alt = false;   // scrub
    double offset = 0;  // step: the step rule's offset; scrub: the scrub rule's offset of the whole drag
};

enum class NumberGesture {
    focus,  // the field has focus
    typing, // text typed since the field last showed a value (fields that take text as typed)
    scrub,  // a label drag
};

class NumberTarget {
public:
    virtual ~NumberTarget() = default;
    virtual std::optional<double> read() const = 0;
    virtual void begin(NumberGesture) { }
    // A typed value of a typing run is written from the value held when the run began, not on top
    // of the run's earlier values.
    virtual void write(const NumberChange& change) = 0;
    virtual void commit(NumberGesture) { }
    virtual void cancel(NumberGesture) { }
};

// A target made of functions (sheets and strips that hold their value themselves).
struct NumberTargetFunctions final : NumberTarget {
    std::function<std::optional<double>()> readValue;
    std::function<void(NumberGesture)> onBegin;
    std::function<void(const NumberChange&)> onWrite;
    std::function<void(NumberGesture)> onCommit;
    std::function<void(NumberGesture)> onCancel;

    std::optional<double> read() const override { return readValue ? readValue() : std::nullopt; }
    void begin(NumberGesture g) override
    {
        if (onBegin)
            onBegin(g);
    }
    void write(const NumberChange& c) override
    {
        if (onWrite)
            onWrite(c);
    }
    void commit(NumberGesture g) override
    {
        if (onCommit)
            onCommit(g);
    }
    void cancel(NumberGesture g) override
    {
        if (onCancel)
            onCancel(g);
    }
};

// ---- rules of one field ---------------------------------------------------------------------------

struct NumberFieldRules {
    QLocale locale;
    std::function<QLocale()> liveLocale; // read at every use instead of `locale`, when given
    QLocale localeNow() const { return liveLocale ? liveLocale() : locale; }
    int decimals = -1;                   // see formatNumberText
    std::function<QString(double)> text; // the shown text, when not formatNumberText
    QString placeholder;
    QString mixedPlaceholder = QStringLiteral("Multiple");
    double step = 1;         // one arrow press
    double shiftFactor = 10; // Shift multiplies the step (1: Shift is ignored)
    ScrubRule scrub;
    bool trim = false;       // typed text may carry white space around the number
    bool commaGroups = true; // "," groups digits (false: a text with "," is no number)
    // The typed value kept within bounds before it is compared with the value held: a value that
    // changes nothing by more than 0.0001 writes nothing.
    std::function<double(double)> clamp;
    // The text is taken when committed (Return, focus loss, an arrow step) instead of as typed.
    bool commitOnFinish = false;
    bool returnLetsGo = true;  // Return ends editing (the field gives up focus)
    bool returnPasses = false; // after taking the text, Return goes on to the window (a sheet confirms)
    bool escapePasses = false; // after cancelling, Escape goes on to the window (a sheet closes)
};

// ---- widgets --------------------------------------------------------------------------------------

// A label (or grip) that changes a value when dragged sideways: reports the whole horizontal
// translation since the press (from 1 point on) with the modifiers held at each move.
class ScrubLabel : public QLabel {
    Q_OBJECT
public:
    explicit ScrubLabel(const QString& text = QString(), QWidget* parent = nullptr);
    bool dragging() const { return m_started; }

Q_SIGNALS:
    void scrubbed(double dx, Qt::KeyboardModifiers modifiers);
    void scrubEnded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
    bool m_started = false;
    double m_pressX = 0;
};

// The single-line number field: the field look (rounded, bordered, on the text background), arrow
// steps from the command hub while focused, Escape, and a shown value that never overwrites text
// the user is typing. Wired through a NumberFieldBinding.
class NumberField : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberField(QWidget* parent = nullptr);
    // Shows the value (and placeholder), also while focused, unless the user is typing.
    void showValue(const QString& text, const QString& placeholder);
    const QString& shownText() const { return m_shown; }
    void setCommitsOnFinish(bool onFinish) { m_onFinish = onFinish; }
    bool commitsOnFinish() const { return m_onFinish; }
    void setReturnLetsGo(bool letsGo) { m_returnLetsGo = letsGo; }
    void setReturnPasses(bool passes) { m_returnPasses = passes; }
    void setEscapePasses(bool passes) { m_escapePasses = passes; }
    // Text typed since the field last showed a value.
    bool typing() const { return m_typing; }
    // Ends the typing: text not yet taken is committed (fields that commit on finish), and the field
    // shows values again.
    void finishTyping();

Q_SIGNALS:
    void typed(const QString& text);
    void committed(const QString& text);
    void typingEnded();
    void stepped(int direction, bool shift);
    void escaped();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_shown;
    bool m_onFinish = false;
    bool m_returnLetsGo = true;
    bool m_returnPasses = false;
    bool m_escapePasses = false;
    bool m_typing = false;
};

// Wires a field and its scrub label to one target. Lives as long as the field (the label when
// there is no field); owns the target.
class NumberFieldBinding : public QObject {
    Q_OBJECT
public:
    NumberFieldBinding(std::unique_ptr<NumberTarget> target, NumberField* field, ScrubLabel* label,
                       NumberFieldRules rules);

    // Shows the target's value (text being typed stays).
    void refresh();
    // A focused field or a running drag.
    bool busy() const;
    NumberField* field() const { return m_field; }
    ScrubLabel* label() const { return m_label; }
    NumberTarget& target() const { return *m_target; }
    const NumberFieldRules& rules() const { return m_rules; }
    NumberFieldRules& rules() { return m_rules; }
    QString textOf(double value) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeText(const QString& text, bool asTyped);
    void endTyping();
    void step(int direction, bool shift);
    void scrub(double dx, Qt::KeyboardModifiers modifiers);
    void endScrub();

    std::unique_ptr<NumberTarget> m_target;
    NumberField* m_field;
    ScrubLabel* m_label;
    NumberFieldRules m_rules;
    bool m_focused = false;
    bool m_typingRun = false;
    bool m_scrubbing = false;
};

} // namespace knt
