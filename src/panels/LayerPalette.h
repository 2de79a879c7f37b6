#pragma once

// The floating "Add Layer" palette: nine rows that add a layer through the layer panel that last
// showed it, or, dragged onto the canvas, hand it a "knt-palette:<kind>" text. One palette per
// process, a small fixed-size tool window with only a close button that stays on top, shows
// without taking the focus and hides while the application is inactive.

#include "model/Enums.h"

#include <QWidget>

#include <functional>
#include <string>

class QMenu;

namespace knt {

// What the rows run. Each callback reaches its layer panel through a guarded pointer, so a
// palette row clicked after that panel's window closed does nothing.
struct LayerPaletteCommands {
    std::function<void()> addRectangle;
    std::function<void()> addEllipse;
    std::function<void()> addLine;
    std::function<void(CursorVariant)> addCursor;
    std::function<void()> addText;
    std::function<void()> addImage;
    std::function<void()> addVideo;
    std::function<void()> addZoom;
    std::function<void()> addHotspot;
};

// One row of the palette: symbol, label, hover background; click runs, drag carries the payload.
class LayerPaletteRow : public QWidget {
    Q_OBJECT
public:
    LayerPaletteRow(std::string_view symbol, const QString& label, QString payload, QWidget* parent);
    const QString& payload() const { return m_payload; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QIcon m_icon;
    QString m_label;
    QString m_payload;
    bool m_hovered = false;
    bool m_pressed = false;
    QPoint m_pressPos;
};

class LayerPaletteWindow : public QWidget {
    Q_OBJECT
public:
    static LayerPaletteWindow& shared();

    // Opens the palette (or brings it forward) with new commands.
    void show(const LayerPaletteCommands& commands);
    // While the person has the palette open: new commands, shown again when hidden.
    void restoreIfWanted(const LayerPaletteCommands& commands);
    bool userWantsOpen() const { return m_userWantsOpen; }

    // The rows, top to bottom (for tests and the canvas's own checks).
    const std::vector<LayerPaletteRow*>& rows() const { return m_rows; }
    // The cursor row's variants menu (owned by the window).
    QMenu* cursorMenu() const { return m_cursorMenu; }
    const LayerPaletteCommands& commands() const { return m_commands; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    LayerPaletteWindow();
    void run(const std::function<void()>& f) const;
    // Under X11: a toolbar window as well as a utility window, so openbox draws only a close button.
    void keepMinimiseOffUnderX11();

    LayerPaletteCommands m_commands;
    std::vector<LayerPaletteRow*> m_rows;
    QMenu* m_cursorMenu = nullptr;
    bool m_userWantsOpen = false;
    bool m_placed = false;
    bool m_hiddenByDeactivation = false;
};

} // namespace knt
