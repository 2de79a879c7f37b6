/*
 * Adds timeline items at the playhead for the "+" menu. buildAddTrackMenu() lists a Pulse entry
 * and the properties of addTrackMenuProperties() for the layer's kind, and each entry calls
 * addPulseAtPlayhead() or addKeyframeAtPlayhead(). Both look the layer up in the active scene
 * first and return false without mutating when it is absent; otherwise they change the scene
 * through one named mutateScene() call. keyValueOf() reads a property from the layer as resolved
 * at the playhead.
 */
#include "timeline/AddAtPlayhead.h"

#include "commands/EditContext.h"
#include "model/Interpolation.h"
#include "model/LayerLookup.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace knt {

using P = AnimatableProperty;

std::vector<AnimatableProperty> addTrackMenuProperties(LayerKind kind)
{
    // Only text layers offer font size, font name and text colour; hotspots and zoom regions offer
    // no rotation or scale. A kind outside these cases yields an empty list.
    switch (kind) {
    case LayerKind::rectangle:
    case LayerKind::ellipse:
    case LayerKind::path:
        return {P::x,       P::y,      P::rotation, P::scaleX, P::scaleY,      P::width,       P::height,
                P::opacity, P::shadow, P::fill,     P::stroke, P::strokeWidth, P::cornerRadius};
    case LayerKind::text:
        return {P::x,        P::y,        P::rotation, P::scaleX, P::scaleY,      P::width,        P::height,
                P::opacity,  P::shadow,   P::fill,     P::stroke, P::strokeWidth, P::cornerRadius, P::fontSize,
                P::fontName, P::textColor};
    case LayerKind::image:
    case LayerKind::video:
        return {P::x,      P::y,       P::rotation, P::scaleX, P::scaleY,      P::width,
                P::height, P::opacity, P::shadow,   P::stroke, P::strokeWidth, P::cornerRadius};
    case LayerKind::group:
        return {P::x, P::y, P::rotation, P::scaleX, P::scaleY, P::opacity, P::groupGap};
    case LayerKind::cursor:
        return {P::x, P::y, P::rotation, P::scaleX, P::scaleY, P::opacity, P::shadow, P::cursorVariant};
    case LayerKind::line:
        return {P::x, P::y, P::rotation, P::scaleX, P::scaleY, P::opacity, P::stroke, P::strokeWidth};
    case LayerKind::gradientField:
        return {P::x, P::y, P::width, P::height, P::opacity, P::fill, P::stroke};
    case LayerKind::hotspot:
        return {P::x, P::y, P::width, P::height, P::opacity};
    case LayerKind::zoom:
        return {P::x, P::y, P::width, P::height};
    }
    return {};
}

KeyValue keyValueOf(const Layer& l, AnimatableProperty property)
{
    // Covers more properties than any menu lists, such as the line arc and wave values; a property
    // outside these cases reads as the number 0.
    switch (property) {
    case P::x:
        return KeyValue::number(l.transform.x);
    case P::y:
        return KeyValue::number(l.transform.y);
    case P::rotation:
        return KeyValue::number(l.transform.rotation);
    case P::scaleX:
        return KeyValue::number(l.transform.scaleX);
    case P::scaleY:
        return KeyValue::number(l.transform.scaleY);
    case P::opacity:
        return KeyValue::number(l.opacity);
    case P::strokeWidth:
        return KeyValue::number(l.strokeWidth);
    case P::cornerRadius:
        return KeyValue::number(l.cornerRadius);
    case P::groupGap:
        return KeyValue::number(l.groupGap);
    case P::fontSize:
        return KeyValue::number(l.fontSize);
    case P::width:
        return KeyValue::number(l.size.width);
    case P::height:
        return KeyValue::number(l.size.height);
    case P::lineArcBend:
        return KeyValue::number(l.lineArcBend);
    case P::lineWaveFrequency:
        return KeyValue::number(l.lineWaveFrequency);
    case P::lineWaveAmplitude:
        return KeyValue::number(l.lineWaveAmplitude);
    case P::fill:
        return KeyValue::color(l.fill);
    case P::stroke:
        return KeyValue::color(l.stroke);
    case P::textColor:
        return KeyValue::color(l.textColor);
    case P::shadow:
        return KeyValue::shadow(l.shadow);
    case P::cursorVariant:
        return KeyValue::cursor(l.cursorVariant);
    case P::fontName:
        return KeyValue::fontName(l.fontName);
    }
    return KeyValue::number(0);
}

static const TweenScene* activeScene(const TweenDocument& doc)
{
    // Null when the document has no scenes; otherwise the scene at the clamped active index.
    return doc.scenes.empty() ? nullptr : &doc.scenes[doc.clampedActiveIndex()];
}

bool addPulseAtPlayhead(EditContext& edit, const Uuid& layerID)
{
    const TweenScene* scene = activeScene(edit.document());
    // Checked before mutating so an unknown layer records no undo step.
    if (!scene || !findLayerPtr(scene->layers, layerID))
        return false;
    // Clamped to the scene: a playhead at 12 s in a 10 s scene puts the pulse at 10 s, one at -1 s
    // puts it at 0.
    const double t = std::max(0.0, std::min(edit.playhead(), scene->duration));
    // Built outside the mutation so its id is known for selecting it afterwards.
    const Pulse pulse(t);
    edit.mutateScene("Add Pulse", [&](TweenScene& s) {
        mutateLayer(s.layers, layerID, [&](Layer& l) { l.pulses.push_back(pulse); });
    });
    edit.setTimelineSelection({TimelineItemRef::pulse(layerID, pulse.id)});
    return true;
}

bool addKeyframeAtPlayhead(EditContext& edit, const Uuid& layerID, AnimatableProperty property)
{
    const TweenScene* scene = activeScene(edit.document());
    const Layer* layer = scene ? findLayerPtr(scene->layers, layerID) : nullptr;
    if (!layer)
        return false;
    const double p = edit.playhead();
    // The value comes from the layer as resolved at the playhead, before the mutation, so the new
    // keyframe holds what the canvas already shows there.
    const KeyValue value = keyValueOf(Interpolation::resolve(*layer, p), property);
    const std::string name = "Add " + std::string(displayName(property)) + " Keyframe";
    edit.mutateScene(name, [&](TweenScene& s) {
        mutateLayer(s.layers, layerID, [&](Layer& l) {
            // Any keyframe of this property closer than 0.001 s is removed first: with the
            // playhead at 2.0, one at 2.0004 is replaced, one at 2.002 stays.
            std::erase_if(l.keyframes,
                          [&](const Keyframe& k) { return k.property == property && std::abs(k.time - p) < 0.001; });
            l.keyframes.emplace_back(property, p, value);
        });
    });
    return true;
}

QMenu* buildAddTrackMenu(EditContext& edit, const Layer& layer, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The actions hold the id rather than the layer reference, so each looks the layer up again
    // when triggered; the edit context must outlive the menu.
    const Uuid id = layer.id;
    EditContext* ctx = &edit;
    if (layer.kind != LayerKind::hotspot) {
        QAction* pulse = menu->addAction(QIcon::fromTheme(QStringLiteral("view-statistics")),
                                         QCoreApplication::translate("AddTrackMenu", "Pulse"));
        // The action is the connection's context, so the handler goes away with the action.
        QObject::connect(pulse, &QAction::triggered, pulse, [ctx, id] { addPulseAtPlayhead(*ctx, id); });
        menu->addSeparator();
    }
    for (AnimatableProperty property : addTrackMenuProperties(layer.kind)) {
        QAction* a = menu->addAction(
            QString::fromUtf8(displayName(property).data(), static_cast<int>(displayName(property).size())));
        QObject::connect(a, &QAction::triggered, a, [ctx, id, property] { addKeyframeAtPlayhead(*ctx, id, property); });
    }
    return menu;
}

} // namespace knt
