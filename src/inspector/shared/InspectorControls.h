#pragma once

// The building blocks of inspector rows: a titled section, the keyframe diamond, the pop-up, the colour swatch with its
// painted picker, and the number row that puts label, field and diamond together.

#include "model/Color.h"
#include "widgets/NumberField.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QAbstractButton;
class QPainter;
class QPainterPath;
class QVBoxLayout;

namespace knt {
class EditorState;
} // namespace knt

namespace knt::inspector {

// A section: its title in capitals above its rows (8 apart), the rows 6 apart.
class InspectorSection : public QWidget {
    Q_OBJECT
public:
    explicit InspectorSection(const QString& title, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    QVBoxLayout* rows() const { return m_rows; }

private:
    QVBoxLayout* m_rows = nullptr;
};

// The scrub label and the number field are the shared ones (widgets/NumberField.h), wired through a
// NumberBinding (NumberBinding.h).
using ScrubLabel = knt::ScrubLabel;
using NumberEdit = knt::NumberField;

// The opacity of a locked row.
inline constexpr double kLockedOpacity = 0.45;

// The keyframe status button of a row.
class KeyframeDiamond : public QToolButton {
    Q_OBJECT
public:
    enum class Status { none, animated, keyed, waiting };
    explicit KeyframeDiamond(QWidget* parent = nullptr);
    // The icon, and the help text that is also its accessible name: "Remove keyframe at 1.50s" when a
    // click removes a key, else "Set keyframe at 1.50s".
    void setStatus(Status status, double playhead, bool removes);
    Status status() const { return m_status; }
    QSize sizeHint() const override { return {20, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Status m_status = Status::none;
};

// Strips of segment cells, drawn by hand (one look per kind of strip):
// - `alignment`: a plate of the text colour at 0.06 with a 0.12 outline, corner 6, 2 points inside
//   it; the selected cell white (also in a dark appearance) with a 0.18 border, corner 4, its symbol
//   in the accent colour, the others' symbols secondary.
// - `toggles`: a plate of the text colour at 0.04 with a 0.18 outline, corner 5, that clips its
//   cells; an on cell filled with the accent colour and inked white, an off cell clear and inked
//   secondary; a 0.5 × 14 divider of the text colour at 0.18 after a cell that asks for one.
enum class StripLook { alignment, toggles };

// A strip: its cells side by side, sharing its width equally.
class CellStrip : public QWidget {
    Q_OBJECT
public:
    explicit CellStrip(StripLook look, QWidget* parent = nullptr);
    StripLook look() const { return m_look; }
    // Adds a checkable cell showing a symbol (when given) or the text.
    QToolButton* addCell(std::string_view symbol, const QString& text, bool trailingDivider = false);
    // The strip's rounded outline, in its own coordinates.
    QPainterPath plate() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StripLook m_look;
};

// The empty cell, 14 × 1 points, where other rows end with their keyframe diamond.
QWidget* keyframeDiamondPlaceholder();

// A pop-up of options that may show a current label outside them; only real options are reported.
class InspectorPopUp : public QComboBox {
    Q_OBJECT
public:
    explicit InspectorPopUp(QWidget* parent = nullptr);
    void setOptions(const QStringList& options, const QString& current);
    int optionCount() const { return m_options.size(); }

Q_SIGNALS:
    void chosen(int index);

private:
    QStringList m_options;
};

// The colour picker in a popup: a saturation/brightness pad, a hue strip, an opacity strip over a
// checkerboard, five rows of preset chips and a hex field with the opacity in percent. It keeps its
// own hue, saturation, brightness and opacity: it loads them from the colour it is given and reports
// every change at once (the caller batches them). A colour it reported coming back is not loaded
// again, so on a grey the hue chosen on the strip stays.
class ColorPicker : public QFrame {
    Q_OBJECT
public:
    struct HSB {
        double hue = 0, sat = 1, bri = 1;
        bool operator==(const HSB&) const = default;
    };
    static constexpr int paletteRowCount = 5;
    static constexpr int paletteColumnCount = 11;

    explicit ColorPicker(ColorRGBA color, QWidget* parent = nullptr);
    // Loads a colour, unless it is the colour the picker last loaded or reported.
    void setColor(ColorRGBA color);
    // The colour of the picker's own state (sRGB components clamped to 0...1).
    ColorRGBA color() const;
    double hue() const { return m_hue; }
    double saturation() const { return m_sat; }
    double brightness() const { return m_bri; }
    double alpha() const { return m_alpha; }
    QLineEdit* hexField() const { return m_hex; }
    // The opacity as a whole percentage ("100%").
    QString percentText() const;
    // A preset chip: rows 0...4, columns 0...10 (the last chip of the last row is the clear one).
    QAbstractButton* chip(int row, int column) const;
    // The drag areas, in the picker's coordinates.
    QRect padRect() const;
    QRect hueRect() const;
    QRect alphaRect() const;

    // The preset rows: six hex digits per chip, "CLEAR" for the transparent one.
    static const char* paletteEntry(int row, int column);
    // Six hex digits after trimming and removing every "#", as hue, saturation and brightness.
    static std::optional<HSB> parseHex(const QString& text);
    static HSB hsbOf(const ColorRGBA& c);
    static ColorRGBA rgbOf(const HSB& hsb, double alpha);
    static QString hexOf(const ColorRGBA& c);
    // White with 4-point grey squares, the top-left one grey; the caller clips.
    static void paintCheckerboard(QPainter& p, const QRectF& r);

Q_SIGNALS:
    void picked(knt::ColorRGBA color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragAt(const QPointF& p);
    // Takes new values; writes the colour out when any of them changed.
    void change(std::optional<double> hue, std::optional<double> sat, std::optional<double> bri,
                std::optional<double> alpha);
    void pushOut();
    void syncFrom(const ColorRGBA& c);
    void showAlpha();

    double m_hue = 0, m_sat = 1, m_bri = 1, m_alpha = 1;
    std::optional<ColorRGBA> m_known; // last colour loaded or written out
    QLineEdit* m_hex = nullptr;
    QLabel* m_percent = nullptr;
    std::vector<QAbstractButton*> m_chips;
    int m_dragArea = 0; // 1 pad, 2 hue, 3 alpha
};

// A colour swatch (a checkerboard under the colour); a click opens the picker beside it. A locked
// swatch is dimmed, marked and ignores clicks.
class ColorSwatch : public QToolButton {
    Q_OBJECT
public:
    explicit ColorSwatch(QWidget* parent = nullptr);
    void setColor(ColorRGBA color);
    ColorRGBA color() const { return m_color; }
    ColorPicker* picker() const { return m_picker; }
    QSize sizeHint() const override { return {44, 22}; }
    void openPicker();
    void setLocked(bool locked);
    bool locked() const { return m_locked; }

Q_SIGNALS:
    void colorPicked(knt::ColorRGBA color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRGBA m_color;
    ColorPicker* m_picker = nullptr;
    bool m_locked = false;
};

// A number row: the 70-point scrub label, the field and (optionally) the diamond.
class NumberRow : public QWidget {
    Q_OBJECT
public:
    NumberRow(EditorState* state, const QString& label, bool withDiamond, QWidget* parent = nullptr);
    ScrubLabel* label() const { return m_label; }
    NumberEdit* field() const { return m_field; }
    KeyframeDiamond* diamond() const { return m_diamond; }
    // Whether a gesture or focus holds the row (its values are not rewritten then).
    bool busy() const;
    // Dims the row to 0.45 and disables it, with the help text; a `blocked` row (a move the mode
    // forbids) refuses every input instead while staying enabled, with the not-allowed pointer.
    void setLocked(bool locked, const QString& help, bool blocked = false);

private:
    ScrubLabel* m_label;
    NumberEdit* m_field;
    KeyframeDiamond* m_diamond = nullptr;
};

QColor toQColor(ColorRGBA c);
ColorRGBA fromQColor(const QColor& c);

} // namespace knt::inspector
