// The layer editor's geometry rows: width and height with their aspect lock, scale X and Y with
// theirs, and the origin grid.
#include "inspector/layer/LayerEditor.h"

#include "core/CommandHub.h"
#include "core/CommandNames.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "inspector/layer/FontChooser.h"
#include "inspector/layer/LayerEditorParts.h"
#include "inspector/layer/LayerEdits.h"
#include "inspector/layer/LineEdits.h"
#include "inspector/layer/TextTrim.h"
#include "inspector/shared/InfoTip.h"
#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/InspectorEdits.h"
#include "inspector/shared/InspectorEngine.h"
#include "inspector/shared/InspectorModel.h"
#include "inspector/shared/NumberBinding.h"
#include "model/Enums.h"
#include "model/Interpolation.h"
#include "model/LayerLookup.h"
#include "model/LayerNaming.h"
#include "model/LayerQueries.h"
#include "render/media/BlackKey.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <QApplication>

#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace knt::inspector {

using namespace layerparts;

namespace {

// The key under which the size lock lives in the shared preferences. The click handler, each
// edit's input and the updater all read it, so the lock is one setting for every layer rather than
// a field of a layer.
constexpr const char* kSizeAspectLocked = "kntSizeAspectLocked";
// A separate key for the scale lock, so the size lock and the scale lock toggle independently.
constexpr const char* kScaleAspectLocked = "kntScaleAspectLocked";

// The lock button of the size block: painted padlock on a rounded plate.
class LockButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    // `locked` picks the accented, closed look. `forced` dims the button. The size block's updater
    // sets both and then calls showState.
    bool locked = false;
    bool forced = false;

    // Shows the state set in `locked` and `forced`, with its help as tooltip and accessible name.
    void showState(const QString& help)
    {
        // Reads neither flag itself. update() only schedules a repaint, so the flags must be set
        // before this call for paintEvent to draw the new state.
        setToolTip(help);
        setAccessibleName(help);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A forced lock draws slightly faded. The size block's updater also disables the button in
        // that case.
        if (forced)
            p.setOpacity(0.85);
        // The half-pixel inset keeps the 0.5-wide outline inside the widget instead of
        // half-clipped at its edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor accent = palette().color(QPalette::Highlight);
        QColor text = palette().color(QPalette::WindowText);
        // Fill and edge are the window text colour at low alpha, so the plate follows light and
        // dark palettes. A locked plate uses the highlight colour instead.
        QColor fill = text;
        fill.setAlphaF(0.06f);
        QColor edge = text;
        edge.setAlphaF(0.25f);
        p.setPen(QPen(locked ? accent : edge, 0.5));
        p.setBrush(locked ? accent : fill);
        p.drawRoundedRect(r, 5, 5);
        const QColor ink = locked ? Qt::white : palette().color(QPalette::PlaceholderText);
        const QPointF c = r.center();
        p.setPen(QPen(ink, 1.4));
        p.setBrush(Qt::NoBrush);
        // Shackle: closed when locked, lifted and open when not.
        const double lift = locked ? 0 : 2;
        QRectF shackle(c.x() - 3.5, c.y() - 7 - lift, 7, 8);
        p.drawArc(shackle, 0, locked ? 180 * 16 : 160 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // The padlock body is a 10×8 rounded rectangle whose top edge sits 2 px above the centre.
        // It is filled with the same ink colour as the shackle.
        p.drawRoundedRect(QRectF(c.x() - 5, c.y() - 2, 10, 8), 1.5, 1.5);
    }
};

// The block of a pair of number rows (width and height, scale X and Y): the rows' column beside the
// lock button that ties them.
QVBoxLayout* lockBlock(InspectorSection* section, LockButton* lock)
{
    // The block widget owns the horizontal layout, and the section takes the block as one row. The
    // column gets stretch 1, so the two number rows take the free width while the lock keeps its
    // fixed size at the right.
    auto* block = new QWidget;
    auto* h = new QHBoxLayout(block);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    h->addLayout(col, 1);
    lock->setFixedSize(22, 36);
    h->addWidget(lock);
    section->addRow(block);
    // Returns the column rather than the block, so callers add their own pair of rows beside the
    // lock.
    return col;
}

// One cell of the origin grid: a rounded square with a dot, bigger and accented when current.
class OriginCell : public QToolButton {
public:
    using QToolButton::QToolButton;
    // Set only by addOriginRow's updater, which calls update() only when the value changes.
    // paintEvent reads it to pick the dot's size and colour.
    bool current = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.25f);
        p.setPen(QPen(edge, 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 3, 3);
        p.setPen(Qt::NoPen);
        QColor dot = palette().color(QPalette::WindowText);
        dot.setAlphaF(0.35f);
        p.setBrush(current ? palette().color(QPalette::Highlight) : dot);
        // The dot is centred in the cell: 8 px across and in the highlight colour when current, 5
        // px and faded otherwise.
        const double d = current ? 8 : 5;
        p.drawEllipse(r.center(), d / 2, d / 2);
    }
};

} // namespace

// Assumes `sectionWidget` is an InspectorSection. The zoom check runs once, when the block is
// built, so it sets the last argument of both makeNumberRow calls: false for a zoom layer, where
// the scale rows always pass true.
void LayerEditor::addSizeBlock(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    const Layer* l0 = shownLayer();
    const bool zoom = l0 && l0->kind == LayerKind::zoom;
    auto* lock = new LockButton;
    m_lock = lock;
    QVBoxLayout* col = lockBlock(section, lock);
    // A forced lock ignores clicks. Otherwise the click flips the shared preference and runs every
    // updater, so both lock buttons and all rows show the new state at once.
    connect(lock, &QToolButton::clicked, this, [this, lock] {
        if (lock->forced)
            return;
        auto& prefs = Preferences::shared();
        prefs.setValue(QString::fromLatin1(kSizeAspectLocked),
                       !prefs.boolValue(QString::fromLatin1(kSizeAspectLocked)));
        for (auto& u : m_updaters)
            u();
    });

    for (bool isWidth : {true, false}) {
        const QString label = isWidth ? QStringLiteral("Width") : QStringLiteral("Height");
        auto* row = makeNumberRow(isWidth ? "width" : "height", label, !zoom);
        col->addWidget(row);
        const std::string name = label.toStdString();
        // Builds the edit input at edit time, so the lock preference, the playhead and m_layerID
        // are read when the user edits, not when the row is built.
        auto input = [this, isWidth](double v) {
            SizeEditInput in;
            in.newValue = v;
            in.isWidth = isWidth;
            in.layerID = m_layerID;
            in.aspectLocked = Preferences::shared().boolValue(QString::fromLatin1(kSizeAspectLocked));
            in.playhead = m_state.playhead();
            return in;
        };
        NumberFieldSpec spec;
        spec.placeholder = label;
        spec.editName = "Edit " + name;
        spec.scrubName = "Scrub " + name;
        spec.value = layerNumberValue([isWidth](const Layer& x) { return isWidth ? x.size.width : x.size.height; });
        // Typed values and steps keep the ratio of the scene as it was when the field took focus.
        spec.edit = [this, isWidth, input](TweenScene& s, const NumberInput& in) {
            const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
            const Layer* now = findLayerPtr(s.layers, m_layerID);
            if (in.kind == NumberInput::Kind::scrub) {
                const bool alt = in.alt;
                // Scrub: one unit per pixel of drag, rounded to a whole number. With Alt it is 0.1
                // per pixel and not rounded. For example, dx 7.4 gives 7, or 0.74 with Alt.
                double delta = in.dx * (alt ? 0.1 : 1);
                if (!alt)
                    delta = std::round(delta);
                // The base value and the ratio come from gestureLayer. A width of 200 and height
                // of 100 scrubbed by +10 gives a newValue of 210 and a ratioOverride of 0.5. A
                // zero or negative base falls back to a ratio of 1 instead of dividing by it.
                const Layer l = gestureLayer(in, s, m_layerID);
                const double b = isWidth ? l.size.width : l.size.height;
                const double o = isWidth ? l.size.height : l.size.width;
                SizeEditInput edit = input(b + delta);
                edit.ratioOverride = b > 0 ? o / b : 1.0;
                // Shift is passed on as shiftHeld; its effect is decided inside applySizeEdit.
                edit.shiftHeld = in.shift;
                applySizeEdit(s, selected, edit);
                return;
            }
            // Steps read the layer in the scene being edited, or a default Layer when it is
            // missing. A step is ±1, or ±10 with Shift, so a width of 100 stepped up with Shift
            // becomes 110.
            const Layer layer = now ? *now : Layer();
            const double v = in.kind == NumberInput::Kind::typed
                ? in.value
                : (isWidth ? layer.size.width : layer.size.height) + in.direction * (in.shift ? 10 : 1);
            SizeEditInput edit = input(v);
            // Only typed values and steps carry the gate baseline; scrubs return before this
            // point.
            edit.gateBaseline = in.baseline;
            applySizeEdit(s, selected, edit);
        };
        bindNumberRow(row, std::move(spec), isWidth ? AnimatableProperty::width : AnimatableProperty::height);
    }
    // Re-evaluates forced on each refresh, because the shown layer can change kind. A forced lock
    // always shows as locked and is disabled. The tooltip names the reason for zoom and cursor
    // layers, and otherwise shows the toggle state.
    m_updaters.push_back([this, lock] {
        const Layer* l = shownLayer();
        const Layer layer = l ? *l : Layer();
        lock->forced = sizeLockForced(layer);
        lock->locked = lock->forced || Preferences::shared().boolValue(QString::fromLatin1(kSizeAspectLocked));
        lock->setEnabled(!lock->forced);
        QString help;
        if (layer.kind == LayerKind::zoom)
            help = QStringLiteral("Zoom aspect is locked to the canvas");
        else if (layer.kind == LayerKind::cursor)
            help = QStringLiteral("Cursor aspect is locked to the icon's natural shape");
        else
            help = lock->locked ? QStringLiteral("Aspect locked \u2014 editing one scales the other")
                                : QStringLiteral("Lock aspect ratio");
        lock->showState(help);
    });
}

// The same two-row-and-lock layout as the size block, but the scale lock has no forced state and
// its clicks always toggle.
void LayerEditor::addScaleBlock(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    auto* lock = new LockButton;
    m_scaleLock = lock;
    QVBoxLayout* col = lockBlock(section, lock);
    // Reads the preference on every call, so each lambda that captures it sees the current
    // setting.
    auto lockedPref = [] { return Preferences::shared().boolValue(QString::fromLatin1(kScaleAspectLocked)); };
    connect(lock, &QToolButton::clicked, this, [this, lockedPref] {
        Preferences::shared().setValue(QString::fromLatin1(kScaleAspectLocked), !lockedPref());
        for (auto& u : m_updaters)
            u();
    });
    for (bool isX : {true, false}) {
        const QString label = isX ? QStringLiteral("Scale X") : QStringLiteral("Scale Y");
        auto* row = makeNumberRow(isX ? "scaleX" : "scaleY", label, true);
        col->addWidget(row);
        const std::string name = label.toStdString();
        auto input = [this, isX, lockedPref](double v) {
            ScaleEditInput in;
            in.newValue = v;
            in.isX = isX;
            in.layerID = m_layerID;
            in.locked = lockedPref();
            in.playhead = m_state.playhead();
            return in;
        };
        auto read = [isX](const Layer& l) { return isX ? l.transform.scaleX : l.transform.scaleY; };
        NumberFieldSpec spec;
        spec.placeholder = label;
        spec.editName = "Edit " + name;
        spec.scrubName = "Scrub " + name;
        spec.value = layerNumberValue(read);
        spec.edit = [this, isX, input, read](TweenScene& s, const NumberInput& in) {
            const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
            const Layer* now = findLayerPtr(s.layers, m_layerID);
            if (in.kind == NumberInput::Kind::scrub) {
                // Scrub: 0.1 per pixel, rounded to a tenth; with Alt, 0.01 per pixel and not
                // rounded. For example, dx 13 gives +1.3, or +0.13 with Alt.
                double delta = in.dx * 0.1 * (in.alt ? 0.1 : 1);
                if (!in.alt)
                    delta = std::round(delta * 10) / 10;
                const Layer l = gestureLayer(in, s, m_layerID);
                const double b = isX ? l.transform.scaleX : l.transform.scaleY;
                const double o = isX ? l.transform.scaleY : l.transform.scaleX;
                ScaleEditInput edit = input(b + delta);
                // Shift inverts the lock for this gesture only, without touching the stored
                // preference.
                if (in.shift)
                    edit.locked = !edit.locked;
                edit.ratioOverride = b > 0 ? o / b : 1.0;
                applyScaleEdit(s, selected, edit);
                return;
            }
            double v = in.value;
            if (in.kind == NumberInput::Kind::step) {
                // For steps, Alt is read from the live keyboard state, not from `in`. A step is
                // 0.1, ×10 with Shift and ×0.1 with Alt. So 1.0 stepped up becomes 1.1, with Shift
                // 2.0, and with Alt 1.01.
                const bool alt = QApplication::queryKeyboardModifiers() & Qt::AltModifier;
                v = read(now ? *now : Layer()) + in.direction * 0.1 * (in.shift ? 10 : 1) * (alt ? 0.1 : 1);
            }
            ScaleEditInput edit = input(v);
            edit.gateBaseline = in.baseline;
            applyScaleEdit(s, selected, edit);
        };
        bindNumberRow(row, std::move(spec), isX ? AnimatableProperty::scaleX : AnimatableProperty::scaleY);
    }
    // Only the checked look and the tooltip change here; the scale lock is never disabled.
    m_updaters.push_back([lock, lockedPref] {
        lock->locked = lockedPref();
        const QString help = lock->locked ? QStringLiteral("Scale locked \u2014 editing one scales the other")
                                          : QStringLiteral("Lock scale ratio");
        lock->showState(help);
    });
}

void LayerEditor::addOriginRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    QLabel* l = nullptr;
    // Passing `&l` hands back the row's label. The label is top-aligned so it sits level with the
    // grid's first row rather than its middle.
    QWidget* row = labelledRow(QStringLiteral("Origin"), &l, false);
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    h->setAlignment(l, Qt::AlignTop);
    auto* grid = new QWidget;
    auto* g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(3);
    static const char* rows[] = {"Top", "Center", "Bottom"};
    static const char* cols[] = {"Left", "Center", "Right"};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            auto* cell = new OriginCell;
            cell->setFixedSize(16, 16);
            // The middle column's cells use only the row name ("Top", "Bottom"), and the middle
            // row's use only the column name. Corners combine both, as in "Top Left". The centre
            // cell reads "Center" because c == 1 is tested first.
            const QString help = c == 1 ? QString::fromLatin1(rows[r])
                : r == 1                ? QString::fromLatin1(cols[c])
                         : QString::fromLatin1(rows[r]) + QLatin1Char(' ') + QString::fromLatin1(cols[c]);
            cell->setToolTip(help);
            cell->setAccessibleName(help);
            g->addWidget(cell, r, c);
            // Cells are pushed row by row, so cell i is row i / 3 and column i % 3. The updater
            // relies on this order.
            m_originCells.push_back(cell);
            connect(cell, &QToolButton::clicked, this, [this, c, r] {
                // m_layerID is copied before the edit, so the closures work on the layer that was
                // primary when the cell was clicked.
                const Uuid rowLayer = m_layerID;
                editSelected("Edit Origin", [&](TweenScene& s, const OrderedSet<Uuid>& selected) {
                    auto set = [&](const Uuid& id) {
                        mutateLayer(s.layers, id, [&](Layer& layer) {
                            // The anchor is computed per layer, so the same cell can give
                            // different anchor values for layers of different kinds or sizes.
                            const auto [ax, ay] = originCellAnchor(layer, c, r);
                            layer.transform.anchorX = ax;
                            layer.transform.anchorY = ay;
                        });
                    };
                    for (const Uuid& id : selected)
                        set(id);
                    // The primary layer is changed even when it is not selected, but never twice.
                    if (!selected.contains(rowLayer))
                        set(rowLayer);
                });
            });
        }
    }
    h->addWidget(grid);
    h->addStretch(1);
    section->addRow(row);
    m_updaters.push_back([this] {
        const Layer* found = shownLayer();
        const Layer layer = found ? *found : Layer();
        for (int i = 0; i < int(m_originCells.size()); ++i) {
            auto* cell = static_cast<OriginCell*>(m_originCells[std::size_t(i)]);
            const auto [ax, ay] = originCellAnchor(layer, i % 3, i / 3);
            // A cell is current when both anchors are within 0.01 of the cell's own anchor; the
            // tolerance absorbs floating-point drift. Cells repaint only when their state flips.
            const bool current =
                std::abs(ax - layer.transform.anchorX) < 0.01 && std::abs(ay - layer.transform.anchorY) < 0.01;
            if (current != cell->current) {
                cell->current = current;
                cell->update();
            }
        }
    });
}

} // namespace knt::inspector
