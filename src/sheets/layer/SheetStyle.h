#pragma once

// Small pieces the layer sheets share: headline titles, secondary explanatory text, upper-case
// section captions, and hover help that is also the accessible description.

#include <QString>

class QLabel;
class QWidget;

namespace knt::layersheets {

QLabel* headline(const QString& text, QWidget* parent);
// Callout-sized text in the secondary colour, wrapping.
QLabel* explanation(const QString& text, QWidget* parent);
// Caption-2 style, semibold, secondary colour, 0.6 pt letter spacing; `text` as given.
QLabel* sectionCaption(const QString& text, QWidget* parent);
// Caption-sized text in the secondary colour.
QLabel* smallSecondary(const QString& text, QWidget* parent);
void setHelp(QWidget* widget, const QString& help);

} // namespace knt::layersheets
