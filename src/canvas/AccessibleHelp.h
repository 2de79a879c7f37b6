#pragma once

// Tool tip and accessible name of a widget from one help text, so the two never differ.

class QWidget;

namespace knt {

// Translates `key` (the help text in English) through QCoreApplication::translate in the
// "Kinetrope" context; an untranslated key is used as it stands.
void setAccessibleHelp(QWidget* widget, const char* key);

} // namespace knt
