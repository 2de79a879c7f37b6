/*
 * Builds the Replace Font dialog from the fonts in use that the caller passes in, and turns its
 * two choices into one replaceRequested signal. The source comes from a combo box whose item data
 * holds the raw font names. The target comes from a FaceChooser window through setTarget(), which,
 * like each picker change, ends in refresh() to redraw the target field and enable or disable
 * Replace. presentReplaceFontSheet() builds the sheet from the state's document and wires the
 * signal to replaceFontInDocument().
 */
#include "sheets/layer/ReplaceFontSheet.h"

#include "editor/EditorState.h"
#include "render/text/FontResolver.h"
#include "sheets/layer/FaceChooser.h"
#include "sheets/layer/SheetStyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace knt {

using namespace layersheets;

namespace {

// One line, truncated at the end when the face's name does not fit.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Paints the label itself and never calls QLabel's painting: a translucent grey rounded
    // backdrop over the whole widget, then the text in the contents rectangle, cut with an
    // ellipsis at the right so a long face name stays on one line.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(128, 128, 128, 31));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

} // namespace

QString fontDisplayName(const std::string& fontName)
{
    // An empty name stands for the system default font, so no lookup is made for it.
    if (fontName.empty())
        return QStringLiteral("System Default");
    const ResolvedFont face = FontResolver::shared().resolve(fontName);
    // Only a match by PostScript name or by family yields the resolved family and style; any other
    // source shows the stored name unchanged.
    if (face.source != FontSource::postScriptName && face.source != FontSource::family)
        return QString::fromStdString(fontName);
    QString style = face.styleName;
    // A Regular style is dropped: family "Inter" with style "Regular" reads "Inter", while with
    // "Semi Bold" it reads "Inter Semi Bold".
    if (style.isEmpty() || style.compare(QLatin1String("Regular"), Qt::CaseInsensitive) == 0)
        return face.family;
    return face.family + QLatin1Char(' ') + style;
}

ReplaceFontSheet::ReplaceFontSheet(std::vector<FontInUse> fontsInUse, QWidget* parent)
    : QDialog(parent), m_fonts(std::move(fontsInUse))
{
    setWindowTitle(tr("Replace Font"));
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(headline(tr("Replace Font"), this));

    // With no fonts in use the sheet shows only the message: the picker, target field and Choose
    // button stay null, refresh() skips the field and Replace stays disabled.
    if (m_fonts.empty()) {
        m_message =
            explanation(QStringLiteral("This document has no text layers yet \u2014 nothing to replace."), this);
        column->addWidget(m_message);
    } else {
        column->addWidget(explanation(tr("Pick a font currently used in the document, then choose its replacement. "
                                         "Every text layer that uses the source font will switch in one step."),
                                      this));
        auto* source = new QVBoxLayout;
        source->setSpacing(4);
        source->addWidget(sectionCaption(tr("Replace").toUpper(), this));
        m_picker = new QComboBox(this);
        // Each item shows the display name with the text from fontInUseItemText(), while its data
        // keeps the raw name that replaceRequested must carry.
        for (const FontInUse& font : m_fonts)
            m_picker->addItem(
                QString::fromStdString(fontInUseItemText(font, fontDisplayName(font.fontName).toStdString())),
                QString::fromStdString(font.fontName));
        source->addWidget(m_picker);
        column->addLayout(source);

        auto* target = new QVBoxLayout;
        target->setSpacing(4);
        target->addWidget(sectionCaption(tr("With").toUpper(), this));
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        m_targetField = new ElidedLabel(this);
        m_targetField->setContentsMargins(8, 4, 8, 4);
        m_targetField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_targetField->setTextFormat(Qt::PlainText);
        row->addWidget(m_targetField, 1);
        m_choose = new QPushButton(QStringLiteral("Choose\u2026"), this);
        m_choose->setAutoDefault(false);
        setHelp(m_choose, tr("Open the system font panel to pick the replacement font."));
        row->addWidget(m_choose);
        target->addLayout(row);
        column->addLayout(target);

        // A newly shown sheet starts on the most used font.
        m_source = m_fonts.front().fontName;
        // The target size starts at the first font's sample size, so the chooser opens at that
        // size until a face is picked.
        m_targetSize = m_fonts.front().sampleSize;
        connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
            // An index of -1 (no current item) becomes the empty source name.
            m_source = index >= 0 ? m_picker->itemData(index).toString().toStdString() : std::string();
            refresh();
        });
        connect(m_choose, &QPushButton::clicked, this, &ReplaceFontSheet::chooseFont);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_replace = new QPushButton(tr("Replace"), this);
    m_replace->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_replace);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_replace, &QPushButton::clicked, this, [this] {
        // Replace does nothing while disabled.
        if (!m_replace->isEnabled())
            return;
        // The names are copied and the dialog accepted before emitting, so the sheet has closed
        // before the document is changed.
        const std::string from = m_source, to = m_target;
        accept();
        Q_EMIT replaceRequested(from, to);
    });
    refresh();
}

FaceChooser* ReplaceFontSheet::chooser() const
{
    return m_chooser.data();
}

void ReplaceFontSheet::setTarget(const std::string& fontName, double size)
{
    m_target = fontName;
    m_targetSize = size;
    refresh();
}

void ReplaceFontSheet::chooseFont()
{
    // Only one chooser exists at a time; a second Choose brings the open one forward.
    if (m_chooser) {
        m_chooser->raise();
        m_chooser->activateWindow();
        return;
    }
    const double size = m_targetSize > 0 ? m_targetSize : 13;
    const std::string name = m_target.empty() ? std::string("Helvetica") : m_target;
    // The callback holds a guarded pointer, so a face reported after the sheet is gone is dropped.
    QPointer<ReplaceFontSheet> self(this);
    m_chooser = new FaceChooser(
        name, size,
        [self](const std::string& face, double pt) {
            if (self)
                self->setTarget(face, pt);
        },
        this);
    m_chooser->show();
}

void ReplaceFontSheet::refresh()
{
    if (m_targetField) {
        // The palette is taken fresh from the sheet each time, so the dimmed placeholder colour
        // does not linger once a target is set.
        QPalette pal = palette();
        if (m_target.empty()) {
            m_targetField->setText(QStringLiteral("Choose a font\u2026"));
            m_targetField->setFont(font());
            QColor c = pal.color(QPalette::WindowText);
            c.setAlphaF(0.6f);
            pal.setColor(QPalette::WindowText, c);
        } else {
            // The field previews the target's face at a fixed 14 pt whatever the target size; the
            // size only feeds the font lookup.
            const double size = m_targetSize > 0 ? m_targetSize : 13;
            m_targetField->setText(fontDisplayName(m_target));
            QFont f = FontResolver::shared().font(m_target, size);
            f.setPointSizeF(14);
            m_targetField->setFont(f);
        }
        m_targetField->setPalette(pal);
    }
    // The empty source name is the system default font, a source like any other: with fonts listed,
    // one of them is always the source.
    m_replace->setEnabled(!m_fonts.empty() && !m_target.empty() && m_source != m_target);
}

ReplaceFontSheet* presentReplaceFontSheet(EditorState& state, QWidget* window)
{
    auto* sheet = new ReplaceFontSheet(collectFontsInUse(state.document()), window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // The guarded pointer and the state as connection context keep a late Replace from reaching a
    // destroyed editor state.
    QPointer<EditorState> target(&state);
    QObject::connect(sheet, &ReplaceFontSheet::replaceRequested, &state,
                     [target](const std::string& from, const std::string& to) {
                         if (target)
                             replaceFontInDocument(*target, from, to);
                     });
    sheet->open();
    return sheet;
}

} // namespace knt
