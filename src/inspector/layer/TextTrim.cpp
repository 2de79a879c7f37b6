/*
 * Freezes a text layer's soft wraps into explicit line feeds by laying the text out with the scene
 * text layout and the shared font resolver, then cutting the string at each line's start and
 * length. setTextTrim walks the whole layer tree, freezing before it sets the auto-fit flag.
 */
#include "inspector/layer/TextTrim.h"

#include "render/text/FontResolver.h"
#include "render/text/TextLayout.h"

#include <cmath>

namespace knt::inspector {

namespace {

bool isBreak(QChar c)
{
    return c == QChar(0x2028) || c == QChar(0x2029) || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

} // namespace

std::string frozenTextLines(const Layer& layer)
{
    // Writing !(w > 0) also sends a NaN width back unchanged.
    if (layer.text.empty() || !(layer.size.width > 0) || !std::isfinite(layer.size.width))
        return layer.text;
    const QString text = text::layoutString(layer.text);
    const text::SceneTextLayout layout(text, FontResolver::shared().font(layer.fontName, layer.fontSize),
                                       layer.size.width);
    if (layout.lineCount() < 2)
        return layer.text;
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        QString line = text.mid(layout.lineStart(i), layout.lineLength(i));
        // A layout line can end in its own break character. Stripping it before joining with '\n'
        // keeps a hard break from becoming two line feeds.
        while (!line.isEmpty() && isBreak(line.back()))
            line.chop(1);
        lines << line;
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

void setTextTrim(std::vector<Layer>& layers, const OrderedSet<Uuid>& selected, bool on)
{
    for (Layer& layer : layers) {
        if (selected.contains(layer.id) && layer.kind == LayerKind::text) {
            // Text is frozen only on the off→on switch, so turning on an already trimmed layer
            // does not wrap it again.
            if (on && !layer.textAutoFit)
                layer.text = frozenTextLines(layer);
            layer.textAutoFit = on;
        }
        // The recursion runs whether or not the parent was selected, so selected children at any
        // depth are reached.
        if (!layer.children.empty())
            setTextTrim(layer.children, selected, on);
    }
}

} // namespace knt::inspector
