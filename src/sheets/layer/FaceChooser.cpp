/*
 * Lists the installed font faces through fontconfig once per process, keeping one entry per
 * PostScript name, and shows them in a non-modal dialog with a text filter and a size box. The
 * constructor fills the list and selects the initial face before any signal is connected, then
 * wires the filter to refill and the list and size box to report. refill rebuilds the list from
 * the cached faces and keeps the current face when it still matches. While m_filling is set,
 * report stays silent, so rebuilds and the initial selection never reach the callback.
 */
#include "sheets/layer/FaceChooser.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <set>

namespace knt {

namespace {

// Returns the first string value of `object` in the pattern, or an empty string when fontconfig
// has no match or a null value.
QString fcString(FcPattern* p, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, object, 0, &value) == FcResultMatch && value)
        return QString::fromUtf8(reinterpret_cast<const char*>(value));
    return {};
}

// Each fontconfig object is destroyed only if it was created, so a failed create gives an empty
// list instead of a crash. Faces without a PostScript name are dropped, and a repeated name keeps
// the first face fontconfig returned.
std::vector<InstalledFace> listFaces()
{
    std::vector<InstalledFace> faces;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, nullptr);
    FcFontSet* set = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
    std::set<std::string> seen;
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            const QString ps = fcString(set->fonts[i], FC_POSTSCRIPT_NAME);
            // insert(...).second is false for a name already seen, which skips the duplicate.
            if (ps.isEmpty() || !seen.insert(ps.toStdString()).second)
                continue;
            faces.push_back({fcString(set->fonts[i], FC_FAMILY), fcString(set->fonts[i], FC_STYLE), ps.toStdString()});
        }
        FcFontSetDestroy(set);
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    // Case-insensitive order by family, then style; std::sort keeps no order among equal keys.
    std::sort(faces.begin(), faces.end(), [](const InstalledFace& a, const InstalledFace& b) {
        const int c = QString::compare(a.family, b.family, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        return QString::compare(a.style, b.style, Qt::CaseInsensitive) < 0;
    });
    return faces;
}

} // namespace

const std::vector<InstalledFace>& installedFaces()
{
    // Function-local static: the fontconfig scan runs on the first call and every later call
    // shares the same vector, so faces installed afterwards are not listed.
    static const std::vector<InstalledFace> faces = listFaces();
    return faces;
}

FaceChooser::FaceChooser(const std::string& initialName, double size, OnChange onChange, QWidget* parent)
    : QDialog(parent), m_onChange(std::move(onChange))
{
    setWindowTitle(tr("Fonts"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    m_filter = new QLineEdit(this);
    m_filter->setPlaceholderText(tr("Search"));
    m_filter->setClearButtonEnabled(true);
    column->addWidget(m_filter);
    m_list = new QListWidget(this);
    m_list->setMinimumSize(300, 320);
    column->addWidget(m_list, 1);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(tr("Size"), this));
    m_size = new QDoubleSpinBox(this);
    m_size->setRange(1, 1000);
    m_size->setDecimals(1);
    // A size of zero or below falls back to 13.
    m_size->setValue(size > 0 ? size : 13);
    sizeRow->addWidget(m_size);
    sizeRow->addStretch(1);
    auto* close = new QPushButton(tr("Close"), this);
    close->setAutoDefault(false);
    sizeRow->addWidget(close);
    column->addLayout(sizeRow);

    refill();
    // The initial face: by PostScript name, else the first face of that family.
    const QString initial = QString::fromStdString(initialName);
    QListWidgetItem* match = nullptr;
    // First pass: exact, case-sensitive PostScript name.
    for (int i = 0; i < m_list->count() && !match; ++i)
        if (m_list->item(i)->data(Qt::UserRole).toString() == initial)
            match = m_list->item(i);
    // Second pass: case-insensitive family name, taking the first item in sorted order, which is
    // the family's alphabetically first style.
    for (int i = 0; i < m_list->count() && !match; ++i)
        if (m_list->item(i)->data(Qt::UserRole + 1).toString().compare(initial, Qt::CaseInsensitive) == 0)
            match = m_list->item(i);
    if (match) {
        m_filling = true;
        m_list->setCurrentItem(match);
        m_list->scrollToItem(match, QAbstractItemView::PositionAtCenter);
        m_filling = false;
    }

    connect(m_filter, &QLineEdit::textChanged, this, [this] { refill(); });
    connect(m_list, &QListWidget::currentItemChanged, this, [this] { report(); });
    connect(m_size, &QDoubleSpinBox::valueChanged, this, [this] { report(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

void FaceChooser::refill()
{
    m_filling = true;
    // Remembers the current face's PostScript name so it can be selected again if it still passes
    // the filter.
    const QString current = m_list->currentItem() ? m_list->currentItem()->data(Qt::UserRole).toString() : QString();
    const QString needle = m_filter->text().trimmed();
    // clear() emits currentItemChanged with no item; m_filling keeps report from acting on it.
    m_list->clear();
    for (const InstalledFace& face : installedFaces()) {
        const QString label = face.style.isEmpty() ? face.family : face.family + QLatin1Char(' ') + face.style;
        // Case-insensitive substring match on the "Family Style" label; an empty or
        // whitespace-only filter shows every face.
        if (!needle.isEmpty() && !label.contains(needle, Qt::CaseInsensitive))
            continue;
        auto* item = new QListWidgetItem(label, m_list);
        // UserRole holds the PostScript name and UserRole + 1 the family; the constructor's two
        // matching passes and report read them back.
        item->setData(Qt::UserRole, QString::fromStdString(face.postScriptName));
        item->setData(Qt::UserRole + 1, face.family);
        if (item->data(Qt::UserRole).toString() == current)
            m_list->setCurrentItem(item);
    }
    m_filling = false;
}

void FaceChooser::report()
{
    // Silent during a rebuild, when nothing is current (for example when the filter hides every
    // face), or when no callback was given.
    if (m_filling || !m_list->currentItem() || !m_onChange)
        return;
    m_onChange(m_list->currentItem()->data(Qt::UserRole).toString().toStdString(), m_size->value());
}

} // namespace knt
