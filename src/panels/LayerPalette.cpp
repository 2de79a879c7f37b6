#include "panels/LayerPalette.h"

#include "widgets/SymbolIcons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace knt {

// ---------------------------------------------------------------------------------------------
// LayerPaletteRow

LayerPaletteRow::LayerPaletteRow(std::string_view symbol, const QString& label, QString payload, QWidget* parent)
    : QWidget(parent), m_icon(symbolIcon(symbol)), m_label(label), m_payload(std::move(payload))
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setAccessibleName(label);
}

QSize LayerPaletteRow::sizeHint() const
{
    return QSize(180, fontMetrics().height() + 12);
}

void LayerPaletteRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    const QRect icon(8 + 1, (height() - 16) / 2, 16, 16);
    m_icon.paint(&p, icon);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(8 + 18 + 10, 0, width() - 36, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

void LayerPaletteRow::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void LayerPaletteRow::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void LayerPaletteRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = event->position().toPoint();
    }
}

void LayerPaletteRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_pressed = false;
    auto* mime = new QMimeData;
    mime->setText(m_payload);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(m_icon.pixmap(24, 24));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void LayerPaletteRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        Q_EMIT clicked();
}

// ---------------------------------------------------------------------------------------------
// LayerPaletteWindow

LayerPaletteWindow& LayerPaletteWindow::shared()
{
    // Lives until the application object goes: top-level widgets must not outlive it.
    static QPointer<LayerPaletteWindow> instance;
    if (!instance) {
        instance = new LayerPaletteWindow;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, instance.data(), &QObject::deleteLater);
    }
    return *instance;
}

LayerPaletteWindow::LayerPaletteWindow()
    : QWidget(nullptr,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus | Qt::CustomizeWindowHint |
                  Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(tr("Add Layer"));
    // Clicking a row leaves the document window key: the palette never takes the keyboard, so
    // Ctrl+Z, the arrows and Delete go on reaching the document.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(192);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(1);

    struct RowSpec {
        std::string_view symbol;
        QString label;
        const char* kind;
        std::function<void()> LayerPaletteCommands::*command;
    };
    const RowSpec specs[] = {
        {layerKindSymbol(LayerKind::rectangle), tr("Rectangle"), "rectangle", &LayerPaletteCommands::addRectangle},
        {layerKindSymbol(LayerKind::ellipse), tr("Ellipse"), "ellipse", &LayerPaletteCommands::addEllipse},
        {layerKindSymbol(LayerKind::line), tr("Line"), "line", &LayerPaletteCommands::addLine},
        {layerKindSymbol(LayerKind::cursor), tr("Cursor"), "cursor", nullptr},
        {layerKindSymbol(LayerKind::text), tr("Text"), "text", &LayerPaletteCommands::addText},
        {layerKindSymbol(LayerKind::image), tr("Image\u2026"), "image", &LayerPaletteCommands::addImage},
        {layerKindSymbol(LayerKind::video), tr("Video\u2026"), "video", &LayerPaletteCommands::addVideo},
        {layerKindSymbol(LayerKind::zoom), tr("Zoom"), "zoom", &LayerPaletteCommands::addZoom},
        {layerKindSymbol(LayerKind::hotspot), tr("Hot Spot"), "hotspot", &LayerPaletteCommands::addHotspot},
    };
    m_cursorMenu = new QMenu(this);
    for (CursorVariant v : allCases<CursorVariant>()) {
        const std::string_view text = label(v);
        m_cursorMenu->addAction(symbolIcon(iconName(v)), QString::fromUtf8(text.data(), int(text.size())), this,
                                [this, v] {
                                    if (m_commands.addCursor)
                                        m_commands.addCursor(v);
                                });
    }
    for (const RowSpec& spec : specs) {
        auto* row = new LayerPaletteRow(spec.symbol, spec.label,
                                        QStringLiteral("knt-palette:") + QLatin1String(spec.kind), this);
        column->addWidget(row);
        m_rows.push_back(row);
        if (spec.command) {
            const auto member = spec.command;
            connect(row, &LayerPaletteRow::clicked, this, [this, member] { run(m_commands.*member); });
        } else {
            connect(row, &LayerPaletteRow::clicked, this,
                    [this, row] { m_cursorMenu->popup(row->mapToGlobal(QPoint(row->width(), 0))); });
        }
    }
    adjustSize();
    // The rows never change: a palette of fixed size, so window managers offer no resizing and no
    // maximising (openbox drops its maximise button only for windows that cannot be resized).
    setFixedSize(sizeHint());
    keepMinimiseOffUnderX11();

    // Hidden while the application is inactive, back when it returns.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (!m_userWantsOpen)
            return;
        if (state == Qt::ApplicationActive) {
            if (m_hiddenByDeactivation)
                QWidget::show();
            m_hiddenByDeactivation = false;
        } else if (isVisible() && state == Qt::ApplicationInactive) {
            m_hiddenByDeactivation = true;
            hide();
        }
    });
}

void LayerPaletteWindow::keepMinimiseOffUnderX11()
{
    // Qt::Tool makes the window a utility window (_NET_WM_WINDOW_TYPE_UTILITY) with Motif hints
    // that ask for a close button only, but openbox ignores the Motif minimise and maximise bits
    // ("don't let mwm hints kill any buttons") and gives utility windows a minimise button. It
    // leaves minimise and maximise off only for toolbar and menu windows, which the palette is: the
    // Add Layer menu torn off. Qt's X11 window lists the types named by the "_q_xcb_wm_window_type"
    // property ahead of the one it derives from the flags, and reads it whenever it applies the
    // flags, so the property is set on the native window before it is first shown and the flags
    // are applied again. Window managers that do not know the toolbar type take the utility type
    // that follows it.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    winId(); // the native window, not yet shown
    QWindow* window = windowHandle();
    if (!window)
        return;
    constexpr int kXcbToolbarType = 0x000008; // QXcbWindow::Toolbar
    window->setProperty("_q_xcb_wm_window_type", kXcbToolbarType);
    const Qt::WindowFlags flags = window->flags();
    window->setFlags(flags ^ Qt::WindowContextHelpButtonHint); // a different value, so it applies...
    window->setFlags(flags);                                   // ...and back to the window's own
}

void LayerPaletteWindow::run(const std::function<void()>& f) const
{
    if (f)
        f();
}

void LayerPaletteWindow::show(const LayerPaletteCommands& commands)
{
    m_userWantsOpen = true;
    m_commands = commands;
    if (!m_placed) {
        move(240, 320);
        m_placed = true;
    }
    QWidget::show();
    raise();
}

void LayerPaletteWindow::restoreIfWanted(const LayerPaletteCommands& commands)
{
    if (!m_userWantsOpen)
        return;
    m_commands = commands;
    if (!isVisible())
        show(commands);
}

void LayerPaletteWindow::closeEvent(QCloseEvent* event)
{
    m_userWantsOpen = false;
    event->accept();
}

} // namespace knt
