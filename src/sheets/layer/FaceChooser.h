#pragma once

// A plain, non-modal chooser of installed font faces: a filter, the faces as "Family Style" and a
// size. Each pick reports the face's PostScript name (what documents store and the font resolver
// finds again) and the size. Stands in for the inspector's shared font chooser, which the command
// sheets do not link.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QDoubleSpinBox;
class QLineEdit;
class QListWidget;

namespace knt {

struct InstalledFace {
    QString family;
    QString style;
    std::string postScriptName;
};

// Every installed face that has a PostScript name, sorted by family then style; each name once.
const std::vector<InstalledFace>& installedFaces();

class FaceChooser final : public QDialog {
    Q_OBJECT
public:
    using OnChange = std::function<void(const std::string& postScriptName, double size)>;

    // Selects the face named `initialName` (a PostScript name, else the first face of a family of
    // that name) when there is one.
    FaceChooser(const std::string& initialName, double size, OnChange onChange, QWidget* parent);

    QListWidget* list() const { return m_list; }
    QLineEdit* filter() const { return m_filter; }
    QDoubleSpinBox* sizeBox() const { return m_size; }

private:
    void refill();
    void report();

    OnChange m_onChange;
    QLineEdit* m_filter = nullptr;
    QListWidget* m_list = nullptr;
    QDoubleSpinBox* m_size = nullptr;
    bool m_filling = false;
};

} // namespace knt
