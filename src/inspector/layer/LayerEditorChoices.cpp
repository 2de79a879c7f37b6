// The layer editor's pop-up rows of groups, cursors and zooms: group layout, alignment and size
// mode, hover cursor, cursor variant with its keyframe button, zoom type.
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

// Each id adds its own pop-up row. An id that matches no branch adds nothing.
void LayerEditor::addChoiceRows(QWidget* section, const std::string& id, const QString& label)
{
    // The rows show the shown layer's stored setting, whatever the other selected layers hold.
    auto sharedLabel = [this](const std::function<QString(const Layer&)>& read) {
        const Layer* l = shownLayer();
        // With no shown layer the label comes from a default-constructed layer.
        return read(l ? *l : Layer());
    };
    // A pop-up over every case of an enum field: it shows the shown layer's value; a choice is one
    // edit of every selected layer, `write(scene, selected, value, playhead)`.
    auto enumRow = [&](auto field, const char* name, auto write) {
        using E = std::decay_t<decltype(Layer().*field)>;
        addChoiceRow(
            section, id, label, [] { return enumLabels<E>(); },
            [=] { return sharedLabel([=](const Layer& l) { return enumLabel(l.*field); }); },
            [=, this](int i) {
                const E v = allCases<E>()[std::size_t(i)];
                // The playhead is read when the choice is made and passed to write, so each branch
                // can key or seed at the time shown.
                const double playhead = m_state.playhead();
                editSelected(name, [=](TweenScene& s, const OrderedSet<Uuid>& sel) { write(s, sel, v, playhead); });
            });
    };

    if (id == "groupLayout") {
        enumRow(&Layer::groupLayout, "Edit Group Layout",
                [](TweenScene& s, const OrderedSet<Uuid>& sel, GroupLayout v, double) {
                    writeToSelected(s.layers, sel, [v](Layer& l) { l.groupLayout = v; });
                });
    } else if (id == "groupAlignment") {
        // Alignment labels depend on the layout, which counts as freeform when there is no shown
        // layer. Both the options and the current label ask for the shown layer's layout each time
        // they are built.
        auto layoutOf = [this] {
            const Layer* l = shownLayer();
            return l ? l->groupLayout : GroupLayout::freeform;
        };
        addChoiceRow(
            section, id, label,
            [=, this] {
                QStringList out;
                for (GroupAlignment a : allCases<GroupAlignment>()) {
                    const auto t = knt::label(a, layoutOf());
                    out << QString::fromUtf8(t.data(), int(t.size()));
                }
                return out;
            },
            [=, this] {
                return sharedLabel([=, this](const Layer& l) {
                    const auto t = knt::label(l.groupAlignment, layoutOf());
                    return QString::fromUtf8(t.data(), int(t.size()));
                });
            },
            [=, this](int i) {
                const GroupAlignment v = allCases<GroupAlignment>()[std::size_t(i)];
                editSelected("Edit Group Alignment", [v](TweenScene& s, const OrderedSet<Uuid>& sel) {
                    writeToSelected(s.layers, sel, [v](Layer& l) { l.groupAlignment = v; });
                });
            });
    } else if (id == "groupSizeMode") {
        enumRow(&Layer::groupSizeMode, "Edit Group Size Mode",
                [](TweenScene& s, const OrderedSet<Uuid>& sel, GroupSizeMode v, double playhead) {
                    writeToSelected(s.layers, sel, [v](Layer& l) { l.groupSizeMode = v; });
                    // Only a switch to fixed also seeds the group's bounds at the playhead. The
                    // other modes just set the field.
                    if (v == GroupSizeMode::fixed)
                        seedFixedGroupBounds(s, sel, playhead);
                });
    } else if (id == "cursorOverride") {
        // Option 0 is "None", so the variants are shifted by one. Choice 2 gives the second
        // variant, and choice 0 gives no value, which clears the override.
        addChoiceRow(
            section, id, label, [] { return QStringList{QStringLiteral("None")} + enumLabels<CursorVariant>(); },
            [=, this] {
                return sharedLabel([](const Layer& l) {
                    return l.cursorHoverOverride ? enumLabel(*l.cursorHoverOverride) : QStringLiteral("None");
                });
            },
            [=, this](int i) {
                std::optional<CursorVariant> v;
                if (i >= 1)
                    v = allCases<CursorVariant>()[std::size_t(i - 1)];
                editSelected("Edit Hover Cursor", [v](TweenScene& s, const OrderedSet<Uuid>& sel) {
                    writeToSelected(s.layers, sel, [v](Layer& l) { l.cursorHoverOverride = v; });
                });
            });
        // This relies on addChoiceRow having registered the pop-up under this id inside a row with
        // a horizontal layout. The info tip is appended to the end of that row.
        static_cast<QHBoxLayout*>(popUp(id)->parentWidget()->layout())
            ->addWidget(
                new InfoTip(QStringLiteral("When a cursor layer enters this layer's bounds, the cursor's variant is "
                                           "overridden by this choice. Useful for animating user interface mockups.")));
    } else if (id == "cursorVariant") {
        enumRow(&Layer::cursorVariant, "Edit Cursor",
                [](TweenScene& s, const OrderedSet<Uuid>& sel, CursorVariant v, double playhead) {
                    // The variant is written by applyCursorVariant with the selection and the
                    // playhead, not by a plain field write.
                    applyCursorVariant(s, sel, v, playhead);
                });
        // The keyframe button only adds: it keys the variant each target shows at the playhead.
        auto* h = static_cast<QHBoxLayout*>(popUp(id)->parentWidget()->layout());
        // The button is kept in m_cursorDiamond so that cursorDiamond() can return it; its state
        // is set by the separate updater below.
        m_cursorDiamond = new KeyframeDiamond;
        h->addWidget(m_cursorDiamond);
        KeyframeDiamond* diamond = m_cursorDiamond;
        connect(diamond, &QToolButton::clicked, this,
                [this] { diamondClicked(int(AnimatableProperty::cursorVariant), true); });
        m_updaters.push_back([this, diamond] {
            const Layer* stored = shownLayer();
            const double playhead = m_state.playhead();
            showDiamond(diamond, stored, AnimatableProperty::cursorVariant, playhead, true);
        });
    } else if (id == "zoomType") {
        addChoiceRow(
            section, id, label, [] { return enumLabels<ZoomType>(); },
            [=, this] {
                const Layer* l = shownLayer();
                // A missing shown layer shows as full screen.
                return enumLabel(l ? l->zoomType : ZoomType::fullScreen);
            },
            [=, this](int i) {
                const ZoomType v = allCases<ZoomType>()[std::size_t(i)];
                // Unlike the other rows, this one edits only the shown layer, not the whole
                // selection. The id is captured before the mutation, and applyZoomType makes the
                // change.
                const Uuid target = m_layerID;
                m_state.mutate("Edit Zoom Type", [&](TweenDocument& doc) {
                    doc.modifyScene(
                        [&](TweenScene& s) { mutateLayer(s.layers, target, [v](Layer& l) { applyZoomType(l, v); }); });
                });
            });
    }
}

void LayerEditor::addZoomHelpRow(QWidget* sectionWidget)
{
    auto* section = static_cast<InspectorSection*>(sectionWidget);
    auto* help = new QLabel;
    help->setWordWrap(true);
    help->setForegroundRole(QPalette::PlaceholderText);
    QFont f2 = help->font();
    // The help line uses a font at 80 percent of the label's default size.
    f2.setPointSizeF(f2.pointSizeF() * 0.8);
    help->setFont(f2);
    section->addRow(help);
    m_updaters.push_back([this, help] {
        const Layer* l = shownLayer();
        // The text is set again on every refresh. Picture-in-picture gets its own text, and any
        // other type, or no layer at all, gets the full-screen text.
        const bool pip = l && l->zoomType == ZoomType::pictureInPicture;
        help->setText(pip ? QStringLiteral("Renders the captured region inside the child rectangle below. "
                                           "The zoom's aspect is free.")
                          : QStringLiteral("Camera-style zoom that fills the output frame when active."));
    });
}

} // namespace knt::inspector
