/*
 * Shows a floating tool window that lists the installed font families and faces read from
 * fontconfig, plus a size box, and reports the chosen face's PostScript name to a handler. A
 * single shared instance is reused. present() points it at a new owner and handler, then selects
 * the family and style that the resolver finds for the current font name. m_updating suppresses
 * reports while the code itself changes the selection. Changing the family or face reports no
 * size; changing the size reports it as well.
 */
#include "inspector/layer/FontChooser.h"

#include "render/text/FontResolver.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>

namespace knt::inspector {

// An empty name gives "System". A name the resolver matched by PostScript name or by family shows
// the family, followed by the style unless the style is empty, Regular or Book. Any other name is
// shown unchanged. Example: family Serif with style Bold gives "Serif Bold".
QString fontRowTitle(const std::string& fontName)
{
    if (fontName.empty())
        return QStringLiteral("System");
    const ResolvedFont r = FontResolver::shared().resolve(fontName);
    if (r.source == FontSource::postScriptName || r.source == FontSource::family) {
        if (r.styleName.isEmpty() || r.styleName.compare(QStringLiteral("Regular"), Qt::CaseInsensitive) == 0 ||
            r.styleName.compare(QStringLiteral("Book"), Qt::CaseInsensitive) == 0)
            return r.family;
        return r.family + QLatin1Char(' ') + r.styleName;
    }
    return QString::fromStdString(fontName);
}

FontChooser& FontChooser::shared()
{
    // The QPointer becomes null if the window is destroyed, so the next call builds a new one.
    static QPointer<FontChooser> instance;
    if (!instance)
        instance = new FontChooser;
    return *instance;
}

FontChooser::FontChooser(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Fonts"));
    // With this attribute off, the chooser is not counted when the application decides to quit on
    // closing its last window.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* v = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    m_families = new QListWidget;
    m_faces = new QListWidget;
    m_families->setAccessibleName(QStringLiteral("Family"));
    m_faces->setAccessibleName(QStringLiteral("Typeface"));
    lists->addWidget(m_families, 2);
    lists->addWidget(m_faces, 1);
    v->addLayout(lists, 1);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Size")));
    m_size = new QDoubleSpinBox;
    m_size->setRange(FontResolver::kMinFontSize, FontResolver::kMaxFontSize);
    m_size->setDecimals(1);
    // With keyboard tracking off, valueChanged fires when an entry is committed, not on every
    // keystroke.
    m_size->setKeyboardTracking(false);
    sizeRow->addWidget(m_size);
    sizeRow->addStretch(1);
    v->addLayout(sizeRow);
    resize(460, 320);
    loadFamilies();

    // A family change refills the faces and tries to keep the current face's style name. The face
    // list's own handler is muted meanwhile, so only one report is sent.
    connect(m_families, &QListWidget::currentRowChanged, this, [this](int) {
        if (m_updating)
            return;
        const QString style = m_faces->currentItem() ? m_faces->currentItem()->text() : QString();
        m_updating = true;
        fillFaces(style);
        m_updating = false;
        report(false);
    });
    connect(m_faces, &QListWidget::currentRowChanged, this, [this](int) {
        if (!m_updating)
            report(false);
    });
    connect(m_size, &QDoubleSpinBox::valueChanged, this, [this](double) {
        if (!m_updating)
            report(true);
    });
}

void FontChooser::loadFamilies()
{
    // Families are ordered by a locale-aware comparison, and each family gathers its faces.
    std::map<QString, std::vector<Face>, bool (*)(const QString&, const QString&)> byFamily(
        [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            FcChar8* style = nullptr;
            FcChar8* ps = nullptr;
            // Fonts without a family or a PostScript name are skipped. A missing style is recorded
            // as Regular. Within a family, a PostScript name is kept only once.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
                FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &ps) != FcResultMatch)
                continue;
            FcPatternGetString(set->fonts[i], FC_STYLE, 0, &style);
            Face face{style ? QString::fromUtf8(reinterpret_cast<const char*>(style)) : QStringLiteral("Regular"),
                      QString::fromUtf8(reinterpret_cast<const char*>(ps))};
            auto& faces = byFamily[QString::fromUtf8(reinterpret_cast<const char*>(family))];
            if (std::none_of(faces.begin(), faces.end(),
                             [&](const Face& f) { return f.postScriptName == face.postScriptName; }))
                faces.push_back(face);
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // Faces are sorted by style name. Each family's position in m_catalog equals its row in
    // m_families, which the lookups below rely on.
    for (auto& [family, faces] : byFamily) {
        std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.style < b.style; });
        m_catalog.emplace_back(family, faces);
        m_families->addItem(family);
    }
}

// Picks the preferred style (case-insensitive), then Regular or Book, then the first row. With no
// valid family selected, the face list stays empty.
void FontChooser::fillFaces(const QString& preferredStyle)
{
    m_faces->clear();
    const int row = m_families->currentRow();
    if (row < 0 || row >= int(m_catalog.size()))
        return;
    int pick = -1;
    const auto& faces = m_catalog[std::size_t(row)].second;
    for (int i = 0; i < int(faces.size()); ++i) {
        m_faces->addItem(faces[std::size_t(i)].style);
        if (pick < 0 && faces[std::size_t(i)].style.compare(preferredStyle, Qt::CaseInsensitive) == 0)
            pick = i;
    }
    if (pick < 0)
        for (int i = 0; i < int(faces.size()); ++i)
            if (faces[std::size_t(i)].style.compare(QStringLiteral("Regular"), Qt::CaseInsensitive) == 0 ||
                faces[std::size_t(i)].style.compare(QStringLiteral("Book"), Qt::CaseInsensitive) == 0) {
                pick = i;
                break;
            }
    m_faces->setCurrentRow(std::max(pick, 0));
}

QString FontChooser::currentPostScriptName() const
{
    const int fam = m_families->currentRow();
    const int face = m_faces->currentRow();
    // Returns an empty string if either row is out of range; report() treats that as nothing
    // chosen.
    if (fam < 0 || fam >= int(m_catalog.size()))
        return {};
    const auto& faces = m_catalog[std::size_t(fam)].second;
    if (face < 0 || face >= int(faces.size()))
        return {};
    return faces[std::size_t(face)].postScriptName;
}

void FontChooser::present(const std::string& fontName, double size, QObject* owner, Handler handler)
{
    m_owner = owner;
    m_handler = std::move(handler);
    // m_updating stays set while the rows and the size are filled, so none of these changes calls
    // report. A family the catalog doesn't list leaves the family row at -1 and the face list
    // empty.
    m_updating = true;
    const ResolvedFont r = FontResolver::shared().resolve(fontName);
    int fam = -1;
    for (int i = 0; i < int(m_catalog.size()); ++i)
        if (m_catalog[std::size_t(i)].first.compare(r.family, Qt::CaseInsensitive) == 0) {
            fam = i;
            break;
        }
    m_families->setCurrentRow(fam);
    fillFaces(r.styleName);
    m_size->setValue(size);
    m_updating = false;
    show();
    raise();
    activateWindow();
}

void FontChooser::report(bool sizePicked)
{
    const QString ps = currentPostScriptName();
    // Calls nothing if no face is chosen, the owner is null or no handler is set.
    if (ps.isEmpty() || !m_owner || !m_handler)
        return;
    Handler h = m_handler; // the handler may rebind the chooser
    h(ps, sizePicked ? std::optional<double>(m_size->value()) : std::nullopt);
}

} // namespace knt::inspector
