/*
 * Builds the styled labels the layer sheets share, each parented to the caller's widget;
 * makeSecondary() dims the text colour to 60% opacity for the secondary kinds.
 */
#include "sheets/layer/SheetStyle.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace knt::layersheets {

namespace {

void makeSecondary(QLabel* label)
{
    QPalette pal = label->palette();
    QColor c = pal.color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    pal.setColor(QPalette::WindowText, c);
    label->setPalette(pal);
}

} // namespace

QLabel* headline(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    // Bold and one point above the widget's default font.
    f.setPointSizeF(f.pointSizeF() + 1);
    l->setFont(f);
    return l;
}

QLabel* explanation(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    makeSecondary(l);
    return l;
}

QLabel* sectionCaption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    // Two points smaller but never under 7 pt: a 13 pt default gives 11 pt, an 8 pt default gives
    // 7 pt.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() - 2));
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    l->setFont(f);
    makeSecondary(l);
    return l;
}

QLabel* smallSecondary(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSizeF(std::max(7.0, f.pointSizeF() - 1));
    l->setFont(f);
    makeSecondary(l);
    return l;
}

void setHelp(QWidget* widget, const QString& help)
{
    // The same text serves as hover help and for screen readers.
    widget->setToolTip(help);
    widget->setAccessibleDescription(help);
}

} // namespace knt::layersheets
