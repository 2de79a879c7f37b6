#include "app/WelcomeWindow.h"

#include "app/CustomSizeSheet.h"
#include "app/DocumentController.h"
#include "core/Preferences.h"
#include "window/AppMenus.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace knt {

namespace {

QLabel* makeLabel(const QString& text, QWidget* parent, double pointScale, int weight, bool secondary)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * pointScale);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    if (secondary) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, QColor(0x6E, 0x6E, 0x73));
        label->setPalette(p);
    }
    return label;
}

QIcon themeIcon(const char* name)
{
    return QIcon::fromTheme(QString::fromLatin1(name));
}

// A preset card: icon and name at the top-left of a rounded, lightly outlined rectangle.
class PresetCard final : public QPushButton {
public:
    PresetCard(const WelcomeWindow::Preset& preset, QWidget* parent)
        : QPushButton(QString::fromUtf8(preset.name), parent), m_icon(themeIcon(preset.icon))
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(68);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(text());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, 8, 8);
        QColor fill = palette().color(QPalette::Base);
        if (isDown())
            fill = fill.darker(108);
        else if (underMouse())
            fill = fill.darker(103);
        p.fillPath(path, fill);
        p.setPen(QPen(QColor(0, 0, 0, 26), 0.5));
        p.drawPath(path);
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            p.drawPath(path);
        }
        m_icon.paint(&p, QRect(10, 10, 22, 22), Qt::AlignLeft | Qt::AlignTop);
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(QRect(10, 38, width() - 20, height() - 44), Qt::AlignLeft | Qt::AlignTop, text());
    }

private:
    QIcon m_icon;
};

// A recent document: its name without extension, and its folder cut in the middle.
class RecentRow final : public QPushButton {
public:
    RecentRow(const QString& path, QWidget* parent) : QPushButton(parent), m_path(path)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(38);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setToolTip(path);
        setAccessibleName(QFileInfo(path).completeBaseName());
    }
    QString path() const { return m_path; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            QPainterPath bg;
            bg.addRoundedRect(QRectF(rect()), 6, 6);
            p.fillPath(bg, QColor(0, 0, 0, isDown() ? 24 : 12));
        }
        const QFileInfo info(m_path);
        themeIcon("text-x-generic").paint(&p, QRect(6, (height() - 20) / 2, 20, 20));
        const int x = 34;
        const int w = width() - x - 6;
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(QRect(x, 3, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(info.completeBaseName(), Qt::ElideRight, w));
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        p.setFont(small);
        p.setPen(QColor(0x6E, 0x6E, 0x73));
        const QString folder = QDir::toNativeSeparators(info.absolutePath());
        p.drawText(QRect(x, 20, w, 15), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(folder, Qt::ElideMiddle, w));
    }

private:
    QString m_path;
};

// The left column's backdrop: the window colour, half strength.
class TintedColumn final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QColor c = palette().color(QPalette::Window).darker(104);
        p.fillRect(rect(), c);
    }
};

} // namespace

const std::array<WelcomeWindow::Preset, 6>& WelcomeWindow::presets()
{
    static const std::array<Preset, 6> table{{
        {"HD 16:9", 1920, 1080, "video-display", false},
        {"4K UHD", 3840, 2160, "video-television", false},
        {"Square", 1080, 1080, "draw-rectangle", false},
        {"Vertical 9:16", 1080, 1920, "smartphone", false},
        {"Mobile UI", 430, 932, "phone", false},
        {"Custom\u2026", 1920, 1080, "measure", true},
    }};
    return table;
}

QStringList WelcomeWindow::recentsToShow(const QStringList& recentDocuments)
{
    return recentDocuments.mid(0, kMaxRecents);
}

WelcomeWindow::WelcomeWindow(DocumentController& documents, Preferences& prefs, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_documents(documents)
    , m_prefs(prefs)
    , m_recents(recentsToShow(documents.recentDocuments()))
{
    setWindowTitle(QStringLiteral("Welcome to Kinetrope"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->setSizeConstraint(QLayout::SetFixedSize);
    root->addWidget(buildLeftColumn());
    root->addWidget(buildRightColumn());
    AppMenus::shared().install(this); // the application's menu bar
    connect(&m_prefs, &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(prefkeys::suppressWelcomeAtLaunch))
            syncShowOnLaunch();
    });
}

WelcomeWindow::~WelcomeWindow() = default;

QWidget* WelcomeWindow::buildLeftColumn()
{
    auto* column = new TintedColumn(this);
    column->setFixedWidth(340);
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(28, 28, 28, 28);
    box->setSpacing(24);

    auto* title = new QVBoxLayout;
    title->setSpacing(8);
    auto* name = new QLabel(QStringLiteral("Kinetrope"), column);
    QFont nameFont = name->font();
    nameFont.setPointSizeF(24);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    title->addWidget(name);
    auto* tagline =
        makeLabel(QStringLiteral("An animation tool for product UI motion."), column, 1.25, QFont::Normal, true);
    tagline->setWordWrap(true);
    title->addWidget(tagline);
    box->addLayout(title);

    struct Highlight {
        const char* icon;
        const char* title;
        const char* body;
    };
    const Highlight highlights[] = {
        {"view-media-playlist", "Multi-scene timelines",
         "Stack scenes with transitions. Each scene gets its own layers, spans, and pulses."},
        {"keyframe", "Animate anything",
         "Per-property keyframes on every layer kind, with easing, hold-on-wait, and ripple editing."},
        {"tools-wizard", "Effects + pulses",
         "Stack visibility-span effects and one-shot pulses for the moment-to-moment motion that sells UI."},
        {"document-export", "Native MP4 export",
         "Multi-scene exports with motion blur, audio mux, and partial-keep on cancel."},
    };
    auto* list = new QVBoxLayout;
    list->setSpacing(14);
    for (const Highlight& h : highlights) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* icon = new QLabel(column);
        icon->setPixmap(themeIcon(h.icon).pixmap(20, 20));
        icon->setFixedSize(24, 24);
        icon->setAlignment(Qt::AlignCenter);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(makeLabel(QString::fromUtf8(h.title), column, 0.95, QFont::DemiBold, false));
        auto* body = makeLabel(QString::fromUtf8(h.body), column, 0.85, QFont::Normal, true);
        body->setWordWrap(true);
        text->addWidget(body);
        row->addLayout(text, 1);
        list->addLayout(row);
    }
    box->addLayout(list);

    m_open = new QPushButton(QIcon::fromTheme(QStringLiteral("document-open")), QStringLiteral("Open\u2026"), column);
    m_open->setMinimumHeight(32);
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_documents.openDocumentWithDialog(this))
            close();
    });
    box->addWidget(m_open);
    box->addStretch(1);

    m_showOnLaunch = new QCheckBox(QStringLiteral("Show on launch"), column);
    syncShowOnLaunch();
    connect(m_showOnLaunch, &QCheckBox::toggled, this,
            [this](bool on) { m_prefs.setValue(prefkeys::suppressWelcomeAtLaunch, !on); });
    box->addWidget(m_showOnLaunch);
    return column;
}

QWidget* WelcomeWindow::buildRightColumn()
{
    auto* column = new QWidget(this);
    column->setFixedWidth(380);
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(28, 28, 28, 28);
    box->setSpacing(18);

    auto* section = new QVBoxLayout;
    section->setSpacing(9);
    section->addWidget(makeLabel(QStringLiteral("Start a new document"), column, 1.0, QFont::DemiBold, false));
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    grid->setHorizontalSpacing(8);
    int index = 0;
    for (const Preset& preset : presets()) {
        auto* card = new PresetCard(preset, column);
        m_presetButtons << card;
        connect(card, &QPushButton::clicked, this, [this, preset] {
            if (preset.isCustom)
                openCustomSheet();
            else
                createNewDocument(preset.width, preset.height);
        });
        grid->addWidget(card, index / 2, index % 2);
        ++index;
    }
    section->addLayout(grid);
    box->addLayout(section);

    if (!m_recents.isEmpty()) {
        auto* divider = new QFrame(column);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setStyleSheet(QStringLiteral("color: rgba(0,0,0,30);"));
        box->addWidget(divider);
        auto* recent = new QVBoxLayout;
        recent->setSpacing(9);
        recent->addWidget(makeLabel(QStringLiteral("Recent"), column, 1.0, QFont::DemiBold, false));
        auto* rows = new QVBoxLayout;
        rows->setSpacing(4);
        for (const QString& path : m_recents) {
            auto* row = new RecentRow(path, column);
            m_recentRows << row;
            connect(row, &QPushButton::clicked, this, [this, path] { openRecent(path); });
            rows->addWidget(row);
        }
        recent->addLayout(rows);
        box->addLayout(recent);
    }
    box->addStretch(1);
    return column;
}

QPushButton* WelcomeWindow::presetButton(const QString& name) const
{
    for (QPushButton* button : m_presetButtons) {
        if (button->text() == name)
            return button;
    }
    return nullptr;
}

void WelcomeWindow::syncShowOnLaunch()
{
    const QSignalBlocker block(m_showOnLaunch);
    m_showOnLaunch->setChecked(!m_prefs.boolValue(prefkeys::suppressWelcomeAtLaunch));
}

void WelcomeWindow::createNewDocument(double width, double height)
{
    m_prefs.setValue(prefkeys::pendingPresetWidth, width);
    m_prefs.setValue(prefkeys::pendingPresetHeight, height);
    if (m_documents.newDocument())
        close();
    else
        QApplication::beep();
}

void WelcomeWindow::openCustomSheet()
{
    if (m_sheet)
        return;
    m_sheet = new CustomSizeSheet(
        [this](std::optional<double> width, std::optional<double> height) {
            if (m_sheet)
                m_sheet->hide();
            if (m_sheet)
                m_sheet->deleteLater();
            m_sheet = nullptr;
            if (width && height && *width > 0 && *height > 0)
                createNewDocument(*width, *height);
        },
        this);
    m_sheet->setWindowFlag(Qt::Sheet);
    m_sheet->open();
}

void WelcomeWindow::openRecent(const QString& path)
{
    if (m_documents.openDocument(path))
        close();
}

} // namespace knt
