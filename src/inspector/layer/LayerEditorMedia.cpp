// The layer editor's media rows: the crop switch, region and black-key insets, the position of a
// cropped picture, and the reset to the image's original size.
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

// The crop offset of a layer on one axis: the crop's minimum edge (0…1) times the size; 0 unless the
// layer is a manually cropped image or video.
double cropOffset(const Layer& l, bool isX)
{
    // Only manually cropped images and videos have an offset; every other layer returns 0.
    if (l.cropMode != CropMode::manual || (l.kind != LayerKind::image && l.kind != LayerKind::video))
        return 0;
    double edge = isX ? l.cropRect.x : l.cropRect.y;
    // NaN or values of 1 and above become 1, and negatives become 0. For example, a cropRect.x of
    // 0.25 on a width of 400 gives an offset of 100.
    edge = std::isnan(edge) || edge >= 1 ? 1.0 : std::max(edge, 0.0);
    return edge * (isX ? l.size.width : l.size.height);
}

} // namespace

void LayerEditor::addCroppedRow(QWidget* sectionWidget, bool isX)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    const QString label = isX ? QStringLiteral("X") : QStringLiteral("Y");
    const std::string name = label.toStdString();
    const NumberField field = isX ? NumberField::x : NumberField::y;
    const AnimatableProperty prop = isX ? AnimatableProperty::x : AnimatableProperty::y;
    auto* row = makeNumberRow(isX ? "croppedX" : "croppedY", label, true);
    section->addRow(row);
    // No gate: each committed number and each step is its own undo step. Drags and steps move the
    // stored position; a typed value is the position of the visible (cropped) picture.
    NumberFieldSpec spec;
    spec.placeholder = QString();
    spec.mixedPlaceholder = QString();
    spec.gated = false;
    // Shows the stored position plus the crop offset, rounded. A transform.x of 50 with an offset
    // of 100 shows 150.
    spec.value = [this, isX]() -> std::optional<double> {
        const Layer* stored = shownLayer();
        const Layer l = stored ? *stored : Layer();
        return std::round((isX ? l.transform.x : l.transform.y) + cropOffset(l, isX));
    };
    // bindLayerNumber fills in spec.edit. That handler is captured below as `walk` and handles
    // every input that is not typed.
    m_engine.bindLayerNumber(spec, field, name, 1);
    spec.edit = [this, isX, prop, walk = spec.edit](TweenScene& s, const NumberInput& in) {
        if (in.kind != NumberInput::Kind::typed) {
            NumberInput step = in;
            // Shift is also taken from the live keyboard state, so holding it during a step counts
            // even when the input did not report it.
            step.shift = in.shift || (QApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
            walk(s, step);
            return;
        }
        const double v = in.value;
        const OrderedSet<Uuid> selected = m_state.selectedLayerIDs();
        const Uuid rowID = m_layerID;
        // The typed value is the visible position, so each layer subtracts its own crop offset.
        // Layers with different crops can end up with different stored positions.
        auto place = [&](Layer& l) { (isX ? l.transform.x : l.transform.y) = v - cropOffset(l, isX); };
        for (const Uuid& id : selected)
            mutateLayer(s.layers, id, place);
        const Layer* rowLayer = findLayerPtr(s.layers, rowID);
        // The offset depends on crop mode, kind, crop rect and size, not on the position, so
        // reading it after the selected layers moved still gives the primary's offset. The
        // keyframe stores the primary's stored position.
        const double rowOffset = rowLayer ? cropOffset(*rowLayer, isX) : 0;
        if (!selected.contains(rowID))
            mutateLayer(s.layers, rowID, place);
        upsertHelper(s.layers, selected, prop, KeyValue::number(v - rowOffset), m_state.playhead());
    };
    bindNumberRow(row, std::move(spec), prop);
}

void LayerEditor::addResetImageSizeRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    QLabel* l = nullptr;
    QWidget* row = labelledRow(QStringLiteral("Reset"), &l, false);
    auto* h = static_cast<QHBoxLayout*>(row->layout());
    l->setForegroundRole(QPalette::PlaceholderText);
    m_resetSize = new QToolButton;
    m_resetSize->setText(QStringLiteral("\u21BA  Original Size"));
    m_resetSize->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_resetSize->setFixedHeight(22);
    m_resetSize->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    h->addWidget(m_resetSize, 1);
    section->addRow(row);
    // The pixel size of what draws, decoded once per image.
    auto decoded = std::make_shared<std::pair<const void*, QSize>>(nullptr, QSize());
    auto pixelSize = [this, decoded]() -> QSize {
        const Layer* layer = shownLayer();
        if (!layer || !layer->imageData)
            return {};
        if (decoded->first != layer->imageData.get()) {
            decoded->first = layer->imageData.get();
            decoded->second = media::decodeImageBytes(*layer->imageData).size();
        }
        return decoded->second;
    };
    connect(m_resetSize, &QToolButton::clicked, this, [this, pixelSize] {
        const QSize px = pixelSize();
        // An empty size (no image data, or a failed decode) does nothing; the updater also
        // disables the button in that case.
        if (px.isEmpty())
            return;
        const Uuid id = m_layerID;
        m_state.mutate("Reset Image Size", [&](TweenDocument& doc) {
            doc.modifyScene([&](TweenScene& s) {
                mutateLayer(s.layers, id, [&](Layer& layer) {
                    // Only the primary layer is reset: its size becomes the pixel size and its
                    // crop becomes the full image.
                    layer.size = {double(px.width()), double(px.height())};
                    layer.cropRect = {0, 0, 1, 1};
                });
            });
        });
    });
    m_updaters.push_back([this, pixelSize] {
        const QSize px = pixelSize();
        m_resetSize->setEnabled(!px.isEmpty());
        const QString help = px.isEmpty()
            ? QStringLiteral("Original size unavailable \u2014 source image couldn't be decoded")
            : QStringLiteral("Reset width & height to the original %1 \u00D7 %2 pixels")
                  .arg(px.width())
                  .arg(px.height());
        m_resetSize->setToolTip(help);
        m_resetSize->setAccessibleName(help);
    });
}

void LayerEditor::addCropRows(QWidget* sectionWidget, const std::string& id)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    if (id == "crop") {
        QWidget* row = labelledRow(QStringLiteral("Crop"));
        m_crop = new QCheckBox;
        m_crop->setAccessibleName(QStringLiteral("Crop"));
        auto* h = static_cast<QHBoxLayout*>(row->layout());
        h->addWidget(m_crop);
        h->addWidget(new InfoTip(QStringLiteral(
            "Crop the source image or video to a chosen subrect. The editor sheet has handles to drag and an Auto "
            "button that detects screen-recorded window bounds (the old Mask feature).")));
        h->addStretch(1);
        section->addRow(row);
        // The signal blocker keeps setChecked from emitting clicked, so refreshing the box never
        // starts an edit.
        auto showStored = [this] {
            const Layer* l = shownLayer();
            const QSignalBlocker block(m_crop);
            m_crop->setChecked(l && l->cropMode != CropMode::none);
        };
        connect(m_crop, &QCheckBox::clicked, this, [this, showStored](bool on) {
            m_engine.flush();
            if (on) {
                // The switch was clicked in this window, so it is the one the editor opens in, also
                // when no window holds the focus any more (a closed dialog gives it back to nobody
                // without a window manager).
                if (!QApplication::activeWindow() && window()->isVisible())
                    QApplication::setActiveWindow(window());
                // Turning the switch on changes nothing in the document. It posts a request for
                // the crop editor, marked as a fresh toggle.
                QVariantMap info;
                info.insert(QStringLiteral("layerID"), QVariant::fromValue(m_layerID));
                info.insert(QStringLiteral("freshToggle"), true);
                m_state.post(QString::fromLatin1(cmd::showCropEditor), info);
                // The switch shows the document: a crop editor that was cancelled leaves it off.
                if (m_crop)
                    showStored();
                return;
            }
            // Turning it off writes to every selected layer: no crop, no black key and the full
            // rect, as one undo step.
            writeSelected("Edit Crop", [](Layer& l) {
                l.cropMode = CropMode::none;
                l.blackKey = false;
                l.cropRect = Rect{0, 0, 1, 1};
            });
        });
        m_updaters.push_back(showStored);
    } else if (id == "region") {
        QWidget* row = labelledRow(QStringLiteral("Region"));
        m_editCrop = new QToolButton;
        m_editCrop->setText(QStringLiteral("Edit Crop…"));
        auto* h = static_cast<QHBoxLayout*>(row->layout());
        h->addWidget(m_editCrop);
        h->addStretch(1);
        section->addRow(row);
        // The same request as switching crop on, but without freshToggle.
        connect(m_editCrop, &QToolButton::clicked, this, [this] {
            m_engine.flush();
            QVariantMap info;
            info.insert(QStringLiteral("layerID"), QVariant::fromValue(m_layerID));
            m_state.post(QString::fromLatin1(cmd::showCropEditor), info);
        });
    } else if (id == "inset") {
        QWidget* row = labelledRow(QStringLiteral("Inset"));
        auto* h = static_cast<QHBoxLayout*>(row->layout());
        for (bool isY : {false, true}) {
            const QString label = isY ? QStringLiteral("Y") : QStringLiteral("X");
            auto* scrub = new ScrubLabel(label);
            scrub->setFixedWidth(14);
            auto* field = new NumberEdit;
            field->setAccessibleName(QStringLiteral("Inset ") + label);
            field->setFixedWidth(50);
            (isY ? m_insetYLabel : m_insetXLabel) = scrub;
            (isY ? m_insetY : m_insetX) = field;
            h->addWidget(scrub);
            h->addWidget(field);
            h->addSpacing(4);
            auto read = [isY](const Layer& l) { return isY ? l.blackKeyInsetY : l.blackKeyInsetX; };
            NumberFieldSpec spec;
            spec.placeholder = QString();
            spec.editName = "Edit Inset " + label.toStdString();
            spec.value = [this, read]() -> std::optional<double> {
                const Layer* l = shownLayer();
                return l ? read(*l) : 0.0;
            };
            // Shows whole numbers in the engine's locale.
            spec.format = [this](double v) { return m_engine.locale().toString(v, 'f', 0); };
            // Insets have no keyframes and no limits; every write goes to every selected layer.
            spec.edit = [this, isY, read](TweenScene& s, const NumberInput& in) {
                const Layer* now = findLayerPtr(s.layers, m_layerID);
                double v = in.value;
                // A step is ±1, or ±10 with Shift. A scrub adds dx, or 10×dx with Shift, to the
                // gesture layer's inset. For example, an inset of 4 scrubbed by dx 3 becomes 7. A
                // typed value is used as is.
                if (in.kind == NumberInput::Kind::step) {
                    v = (now ? read(*now) : read(Layer())) + in.direction * (in.shift ? 10.0 : 1.0);
                } else if (in.kind == NumberInput::Kind::scrub) {
                    v = read(gestureLayer(in, s, m_layerID)) + in.dx * (in.shift ? 10.0 : 1.0);
                }
                writeToSelected(s.layers, m_state.selectedLayerIDs(),
                                [&](Layer& l) { (isY ? l.blackKeyInsetY : l.blackKeyInsetX) = v; });
            };
            bindNumberField(field, scrub, std::move(spec));
        }
        h->addStretch(1);
        section->addRow(row);
    }
}

} // namespace knt::inspector
