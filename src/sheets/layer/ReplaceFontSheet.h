#pragma once

// The Replace Font sheet: the fonts the document's text layers use, with their counts, and the face
// to put in their place. "Replace" hands both names to replaceFontInDocument() after the sheet has
// closed; the sheet itself changes no document data.

#include "commands/ReplaceFont.h"

#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace knt {

class EditorState;
class FaceChooser;

// How a font name reads in the sheet: the resolved face ("Inter Semi Bold") when one is installed
// under that name or family, else the name itself.
QString fontDisplayName(const std::string& fontName);

class ReplaceFontSheet final : public QDialog {
    Q_OBJECT
public:
    ReplaceFontSheet(std::vector<FontInUse> fontsInUse, QWidget* parent = nullptr);

    const std::string& sourceFont() const { return m_source; }
    const std::string& targetFont() const { return m_target; }
    double targetSize() const { return m_targetSize; }
    // What the font chooser reports.
    void setTarget(const std::string& fontName, double size);

    // Opens the font chooser on the target (else "Helvetica") at the target size.
    void chooseFont();

    QComboBox* sourcePicker() const { return m_picker; }
    QLabel* targetField() const { return m_targetField; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* replaceButton() const { return m_replace; }
    QPushButton* cancelButton() const { return m_cancel; }
    FaceChooser* chooser() const;

Q_SIGNALS:
    void replaceRequested(const std::string& from, const std::string& to);

private:
    void refresh();

    std::vector<FontInUse> m_fonts;
    std::string m_source;
    std::string m_target;
    double m_targetSize = 13;
    QComboBox* m_picker = nullptr;
    QLabel* m_targetField = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_cancel = nullptr;
    QPointer<FaceChooser> m_chooser;
};

// "KNTReplaceFont": opens the sheet window-modal over `window` with the fonts of the state's
// document; "Replace" runs the replacement as one step "Replace Font" that restores every scene.
// The sheet deletes itself when it closes.
ReplaceFontSheet* presentReplaceFontSheet(EditorState& state, QWidget* window);

} // namespace knt
