#pragma once

// The Mix & Match sheet: the categories to redistribute, the bias, "Distribute as set" and the text
// pool. The categories, the bias and the flag are preferences written as they change (so they
// survive Cancel and show in every window); the text pool is the editor's and is replaced by the
// selection's texts at each opening. "Mix" closes the sheet, then runs applyMixAndMatch().

#include "commands/MixMatch.h"

#include <QDialog>
#include <QString>

#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace knt {

class EditorState;

// The caption over the bias slider.
QString mixMatchBiasCaption(double bias);
// The sheet's section of a category, its checkbox label and its hover help.
QString mixMatchSectionTitle(MixMatchCategory category);
QString mixMatchLabel(MixMatchCategory category);
QString mixMatchHelp(MixMatchCategory category);
// The section titles in order of their first category, dealt into two columns by category count.
struct MixMatchColumns {
    std::vector<QString> left;
    std::vector<QString> right;
};
MixMatchColumns mixMatchBalancedColumns();

class MixMatchSheet final : public QDialog {
    Q_OBJECT
public:
    // Reads and writes the three preferences in `prefs`; `textPool` is the editor's text (kept
    // up to date as it is typed).
    MixMatchSheet(int selectionCount, PreferenceStore& prefs, std::string& textPool, QWidget* parent = nullptr);

    std::set<MixMatchCategory> selected() const;
    double bias() const;
    bool distributeAsSet() const;

    QCheckBox* categoryBox(MixMatchCategory category) const { return m_boxes.at(category); }
    QSlider* biasSlider() const { return m_slider; }
    QLabel* biasCaption() const { return m_caption; }
    QFrame* divider() const { return m_divider; }
    QCheckBox* asSetBox() const { return m_asSet; }
    QWidget* poolBlock() const { return m_poolBlock; }
    QPlainTextEdit* poolEdit() const { return m_pool; }
    QPushButton* selectAllButton() const { return m_all; }
    QPushButton* noneButton() const { return m_none; }
    QPushButton* mixButton() const { return m_mix; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void mixRequested(const std::set<MixMatchCategory>& categories, double bias, const std::string& textPool,
                      bool distributeAsSet);

private:
    void setSelected(const std::set<MixMatchCategory>& categories);
    void refresh();
    void fitPoolHeight();

    PreferenceStore& m_prefs;
    std::string& m_textPool;
    std::map<MixMatchCategory, QCheckBox*> m_boxes;
    QSlider* m_slider = nullptr;
    QLabel* m_caption = nullptr;
    QFrame* m_divider = nullptr;
    QCheckBox* m_asSet = nullptr;
    QWidget* m_poolBlock = nullptr;
    QPlainTextEdit* m_pool = nullptr;
    QPushButton* m_all = nullptr;
    QPushButton* m_none = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_mix = nullptr;
    bool m_updating = false;
};

// "KNTMixAndMatch" in the document window `window`: opens the sheet window-modal over it only when
// it is the active window and two or more layers are selected (else nullptr, nothing opens). The
// text pool is first replaced by the texts of the selected text layers. "Mix" closes the sheet and
// runs the redistribution as one step "Mix & Match". The sheet deletes itself when it closes.
MixMatchSheet* presentMixMatchSheet(EditorState& state, QWidget* window);

} // namespace knt
