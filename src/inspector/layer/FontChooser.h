#pragma once

// The process-wide font chooser: a non-modal window listing the installed families, the faces of
// the chosen family and a size. Every pick (family, face or size) reports the face's PostScript
// name, which FontResolver resolves back to that face, to the handler bound by the last show(), and
// the size when the size is what was picked; the handler is dropped when its owner is destroyed.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QDoubleSpinBox;

namespace knt::inspector {

// The font row's title for a stored font name: "System" for "", the family and style of the face
// FontResolver finds by PostScript, full or family name, else the stored name itself.
QString fontRowTitle(const std::string& fontName);

class FontChooser : public QWidget {
    Q_OBJECT
public:
    // `size`: the new size when the size was picked, none when a family or face was.
    using Handler = std::function<void(const QString& postScriptName, std::optional<double> size)>;

    static FontChooser& shared();

    // Selects the face of `fontName` (the default face when none is found) at `size`, binds the
    // handler (called only while `owner` lives) and brings the window to the front.
    void present(const std::string& fontName, double size, QObject* owner, Handler handler);

    QListWidget* familyList() const { return m_families; }
    QListWidget* faceList() const { return m_faces; }
    QDoubleSpinBox* sizeBox() const { return m_size; }
    // The PostScript name of the face selected now ("" when none).
    QString currentPostScriptName() const;

private:
    explicit FontChooser(QWidget* parent = nullptr);
    struct Face {
        QString style;
        QString postScriptName;
    };
    void loadFamilies();
    void fillFaces(const QString& preferredStyle);
    void report(bool sizePicked);

    QListWidget* m_families = nullptr;
    QListWidget* m_faces = nullptr;
    QDoubleSpinBox* m_size = nullptr;
    std::vector<std::pair<QString, std::vector<Face>>> m_catalog;
    QPointer<QObject> m_owner;
    Handler m_handler;
    bool m_updating = false;
};

} // namespace knt::inspector
