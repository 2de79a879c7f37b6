// Pieces shared by the layer editor's section files: a row's keyframe button state, whether the
// selected layers disagree on a field, the labelled row box and enum pop-up labels.
#pragma once

#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/NumberBinding.h"
#include "model/Enums.h"
#include "model/Layer.h"
#include "model/OrderedSet.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QLabel;
class QWidget;

namespace knt::inspector::layerparts {

// Shows the keyframe state of `prop` on `layer` at the playhead in a row's diamond. Its help says
// what a click does: "Remove keyframe at …" when a key lies there, unless the button only adds.
void showDiamond(KeyframeDiamond* diamond, const Layer* layer, AnimatableProperty prop, double playhead,
                 bool addsOnly = false);
// The row layer `id` as a gesture counts from it: as it was at the input's baseline (a drag's start,
// the scene at focus), else as it is in `now`; a default layer when neither holds it.
Layer gestureLayer(const NumberInput& in, const TweenScene& now, const Uuid& id);
// A row box: the label (70 points wide, or as wide as its text needs unless not `fitLabel`), then
// what the caller adds to its horizontal layout.
QWidget* labelledRow(const QString& label, QLabel** labelOut = nullptr, bool fitLabel = true);

template <class E>
QStringList enumLabels()
{
    QStringList out;
    for (E e : allCases<E>())
        out << QString::fromUtf8(label(e).data(), int(label(e).size()));
    return out;
}

template <class E>
QString enumLabel(E e)
{
    return QString::fromUtf8(label(e).data(), int(label(e).size()));
}

} // namespace knt::inspector::layerparts
