/*
 * Installs an accessibility factory that gives each widget deriving from PaintedControls an
 * interface listing its child widgets first, then one leaf interface per painted control. The
 * control list is asked for again on each child query. When it differs from the last list seen,
 * every control interface is deleted from the accessibility registry and registered anew. The
 * widget interface's destructor drops the last set.
 */
#include "widgets/PaintedAccessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace knt {

namespace {

// One painted control: a child of its widget's interface, alive while the control is painted.
class PaintedControlAccessible final : public QAccessibleInterface {
public:
    // The parent is held raw and the widget through QPointer, so isValid, rect and state notice
    // once the widget is gone.
    PaintedControlAccessible(QAccessibleInterface* parent, QWidget* widget, PaintedControl control)
        : m_parent(parent), m_widget(widget), m_control(std::move(control))
    { }

    bool isValid() const override { return m_widget != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_parent ? m_parent->window() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_parent; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        // Name and help are both the control's name, so the spoken name matches the tool tip;
        // setText ignores writes.
        return t == QAccessible::Name || t == QAccessible::Help ? m_control.name : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!m_widget)
            return {};
        // Widget coordinates go to screen coordinates; the size stays as painted.
        return QRect(m_widget->mapToGlobal(m_control.rect.topLeft()), m_control.rect.size());
    }
    QAccessible::Role role() const override { return m_control.role; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // Invisible is the only state ever set.
        if (!m_widget || !m_widget->isVisible())
            s.invisible = true;
        return s;
    }

private:
    QAccessibleInterface* m_parent;
    QPointer<QWidget> m_widget;
    PaintedControl m_control;
};

// The widget with its child widgets first, then its painted controls.
class PaintedWidgetAccessible final : public QAccessibleWidget {
public:
    explicit PaintedWidgetAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) { }
    ~PaintedWidgetAccessible() override { dropControls(); }

    // Counting goes through controls(), so even a count can rebuild the control interfaces.
    int childCount() const override { return QAccessibleWidget::childCount() + int(controls().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        // Indices below the child widget count go to the base class; the rest index the controls.
        // With 2 child widgets and 3 controls, index 3 gives k = 1, the second control.
        if (index < own)
            return QAccessibleWidget::child(index);
        const std::vector<QAccessible::Id>& ids = controls();
        const std::size_t k = std::size_t(index - own);
        return index >= 0 && k < ids.size() ? QAccessible::accessibleInterface(ids[k]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int own = QAccessibleWidget::indexOfChild(child);
        if (own >= 0)
            return own;
        const std::vector<QAccessible::Id>& ids = controls();
        for (std::size_t k = 0; k < ids.size(); ++k)
            if (QAccessible::accessibleInterface(ids[k]) == child)
                return QAccessibleWidget::childCount() + int(k);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Child widgets win over controls. Controls are tested against their screen rectangles in
        // reading order, and the first hit is returned.
        if (QAccessibleInterface* own = QAccessibleWidget::childAt(x, y))
            return own;
        for (QAccessible::Id id : controls())
            if (QAccessibleInterface* c = QAccessible::accessibleInterface(id); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }

private:
    // The painted controls' interfaces, made again when the controls changed.
    const std::vector<QAccessible::Id>& controls() const
    {
        auto* painted = dynamic_cast<const PaintedControls*>(widget());
        std::vector<PaintedControl> now = painted ? painted->paintedControls() : std::vector<PaintedControl>();
        // PaintedControl's defaulted == compares rect, name and role, so any change rebuilds every
        // interface, while an unchanged list keeps the same ids across queries.
        if (now != m_seen) {
            dropControls();
            m_seen = std::move(now);
            // controls() is const but the new interfaces take a non-const parent; the cache
            // members are mutable for the same reason.
            auto* self = const_cast<PaintedWidgetAccessible*>(this);
            for (const PaintedControl& c : m_seen)
                m_ids.push_back(
                    QAccessible::registerAccessibleInterface(new PaintedControlAccessible(self, widget(), c)));
        }
        return m_ids;
    }
    void dropControls() const
    {
        for (QAccessible::Id id : m_ids)
            QAccessible::deleteAccessibleInterface(id);
        m_ids.clear();
        // m_seen is cleared with the ids, so the next query registers the current controls again.
        m_seen.clear();
    }

    mutable std::vector<PaintedControl> m_seen;
    mutable std::vector<QAccessible::Id> m_ids;
};

QAccessibleInterface* paintedFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Other objects get null here and are left to Qt's other factories.
    if (widget && dynamic_cast<PaintedControls*>(widget))
        return new PaintedWidgetAccessible(widget);
    return nullptr;
}

} // namespace

void installPaintedAccessibility()
{
    // A function-local static is initialised once, so repeated calls install the factory a single
    // time.
    static const bool installed = [] {
        QAccessible::installFactory(&paintedFactory);
        return true;
    }();
    (void)installed;
}

} // namespace knt
