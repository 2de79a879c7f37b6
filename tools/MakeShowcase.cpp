// Builds the bundled example document, examples/showcase.knt: one 1920×1080, 60 fps, 10 s scene of
// about forty animated layers of every drawn kind (shapes, paths, text, lines, a gradient field, an
// embedded image, a cursor, groups with auto layout, a picture-in-picture card), with keyframes,
// visibility spans and their effects, and pulses.
//
// Usage: knt_make_showcase <output.knt>

#include "model/Document.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <fstream>

using namespace knt;

namespace {

// Converts 0–255 channel values to the 0–1 fractions ColorRGBA holds, with alpha already a
// fraction; for example rgb(255, 95, 86) gives r 1, g about 0.373, b about 0.337 and alpha 1.
ColorRGBA rgb(int r, int g, int b, double a = 1)
{
    return ColorRGBA{r / 255.0, g / 255.0, b / 255.0, a};
}

// Shortens the keyframe lists below: most keys give only property, time and value and take
// easeInOut with no wait. The cursor's middle keys pass a wait of 0.5.
Keyframe key(AnimatableProperty property, double time, KeyValue value, Easing easing = Easing::easeInOut(),
             double wait = 0)
{
    return Keyframe(property, time, std::move(value), easing, wait);
}

// Common starting point for the drawn layers. It sets nameFollowsShape to false so the given name
// is kept, then sets position, size, fill and corner radius. Callers that need another kind than a
// default Layer's set kind afterwards.
Layer box(std::string name, double x, double y, double w, double h, ColorRGBA fill, double radius = 0)
{
    Layer layer;
    layer.name = std::move(name);
    layer.nameFollowsShape = false;
    layer.transform.x = x;
    layer.transform.y = y;
    layer.size = {w, h};
    layer.fill = fill;
    layer.cornerRadius = radius;
    return layer;
}

// Every span built here ends at 10, the scene's duration, so each layer stays visible to the end
// once its span starts.
TimeSpan span(double start, double end, std::vector<SpanEffect> effects)
{
    TimeSpan s(start, end);
    s.effects = std::move(effects);
    return s;
}

// Paints a 320×200 picture in memory: a diagonal orange-to-violet gradient, a translucent white
// circle and a rounded bar. It is encoded as PNG and embedded in the picture layer, so the
// document carries the image bytes itself.
SharedBytes pngBytes()
{
    QImage image(320, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 320, 200);
    gradient.setColorAt(0, QColor(255, 140, 90));
    gradient.setColorAt(1, QColor(120, 60, 220));
    p.fillRect(image.rect(), gradient);
    p.setBrush(QColor(255, 255, 255, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(220, 80), 50, 50);
    p.drawRoundedRect(QRectF(30, 130, 180, 30), 8, 8);
    // Painting has to finish before the image is saved, or the PNG could miss what was drawn.
    p.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Copies the encoded PNG out of the QByteArray into the byte vector the shared-bytes holder
    // takes.
    return makeSharedBytes(std::vector<std::uint8_t>(data.begin(), data.end()));
}

// Layers are appended in the order written below, with the backdrop first. The groups hold their
// own children, which are placed by the group layout rather than by their own x and y.
TweenScene showcaseScene()
{
    TweenScene scene;
    scene.name = "Showcase";
    scene.width = 1920;
    scene.height = 1080;
    scene.fps = 60;
    scene.duration = 10;
    scene.background = rgb(246, 247, 251);

    // A breathing gradient field behind everything.
    Layer field = box("Backdrop", 0, 0, 1920, 1080, rgb(196, 214, 255));
    field.kind = LayerKind::gradientField;
    field.stroke = rgb(255, 214, 236);
    field.gradientWarpSpeed = 0.6;
    scene.layers.push_back(field);

    // An app window: card with title bar, sidebar rows laid out by a vertical group, content tiles.
    Layer window = box("Window", 260, 140, 1400, 800, rgb(255, 255, 255), 24);
    window.shadow = ShadowPreset::high;
    // The span covers the whole scene, with a 0.5 s pop-in effect and a 0.5 s fade-out effect.
    window.spans = {span(0, 10, {SpanEffect(SpanEffectKind::popIn, 0.5), SpanEffect(SpanEffectKind::fadeOut, 0.5)})};
    scene.layers.push_back(window);

    // Shares the window's x, y, width and corner radius, so it covers the window's top 56 pixels.
    Layer titleBar = box("Title Bar", 260, 140, 1400, 56, rgb(236, 238, 245), 24);
    titleBar.spans = {span(0.2, 10, {SpanEffect(SpanEffectKind::fadeIn, 0.4)})};
    scene.layers.push_back(titleBar);
    for (int i = 0; i < 3; ++i) {
        const ColorRGBA colors[3] = {rgb(255, 95, 86), rgb(255, 189, 46), rgb(39, 201, 63)};
        // Three lights spaced 28 pixels apart at x 290, 318 and 346, popping in at 0.3, 0.4 and
        // 0.5 s.
        Layer light = box("Light", 290 + i * 28, 160, 16, 16, colors[i]);
        light.kind = LayerKind::ellipse;
        light.spans = {span(0.3 + i * 0.1, 10, {SpanEffect(SpanEffectKind::popIn, 0.3)})};
        scene.layers.push_back(light);
    }

    Layer sidebar;
    sidebar.kind = LayerKind::group;
    sidebar.name = "Sidebar";
    sidebar.transform.x = 300;
    sidebar.transform.y = 230;
    sidebar.groupLayout = GroupLayout::vertical;
    sidebar.groupGap = 14;
    // The gap holds at 14 until 1 s, then springs to 22 by 2 s, which spreads the six rows apart.
    sidebar.keyframes = {key(AnimatableProperty::groupGap, 1.0, KeyValue::number(14)),
                         key(AnimatableProperty::groupGap, 2.0, KeyValue::number(22), Easing::spring(170, 15))};
    for (int i = 0; i < 6; ++i) {
        // Rows are created at 0,0 because the vertical layout places them. Row 3 (i == 2) is the
        // blue highlighted one. Slide-ins start 0.12 s apart: 0.5, 0.62 and so on up to 1.1 s.
        Layer row =
            box("Row " + std::to_string(i + 1), 0, 0, 220, 44, i == 2 ? rgb(60, 120, 255) : rgb(241, 243, 248), 10);
        row.spans = {span(0.5 + i * 0.12, 10, {SpanEffect(SpanEffectKind::slideInLeft, 0.45)})};
        if (i == 2)
            row.pulses = {Pulse(3.0, {PulseEffect::scale, PulseEffect::glow})};
        sidebar.children.push_back(row);
    }
    scene.layers.push_back(sidebar);

    Layer heading;
    heading.kind = LayerKind::text;
    heading.name = "Heading";
    heading.nameFollowsText = false;
    heading.text = "Motion for product UI";
    heading.fontSize = 44;
    heading.fontName = "Inter-Bold";
    heading.textAlignment = TextAlignment::left;
    // Fill alpha is 0, so no box is drawn behind the text.
    heading.fill = ColorRGBA{1, 1, 1, 0};
    heading.transform.x = 580;
    heading.transform.y = 230;
    heading.size = {700, 60};
    heading.textAutoFit = false;
    // Boxes sized by hand: the refit after an edit leaves them (and their line breaks) as they are.
    heading.textUserResized = true;
    heading.textCursorBlinks = true;
    heading.spans = {
        span(0.8, 10, {SpanEffect(SpanEffectKind::typeOn, 1.4), SpanEffect(SpanEffectKind::blinkingCursorStart, 0.6)})};
    scene.layers.push_back(heading);

    // Copied from the heading so it inherits alignment, the transparent fill and the auto-fit and
    // user-resized flags. It gets a fresh random id so the two layers do not share one; the wave
    // and arc do the same below.
    Layer body = heading;
    body.id = Uuid::random();
    body.name = "Body";
    body.text = "Layers, keyframes, spans and pulses \u2014 exported as a movie.";
    body.fontSize = 24;
    body.fontName = "Inter";
    body.textColor = rgb(90, 96, 110);
    body.textCursorBlinks = false;
    body.transform.y = 300;
    body.size = {800, 40};
    body.spans = {
        span(2.2, 10, {SpanEffect(SpanEffectKind::fadeIn, 0.6), SpanEffect(SpanEffectKind::slideInBottom, 0.6)})};
    scene.layers.push_back(body);

    // A row of tiles laid out horizontally, each popping in and pulsing once.
    Layer tiles;
    tiles.kind = LayerKind::group;
    tiles.name = "Tiles";
    tiles.transform.x = 580;
    tiles.transform.y = 380;
    tiles.groupLayout = GroupLayout::horizontal;
    tiles.groupGap = 24;
    tiles.groupAlignment = GroupAlignment::center;
    const ColorRGBA tileColors[4] = {rgb(255, 204, 102), rgb(120, 220, 180), rgb(140, 170, 255), rgb(255, 140, 170)};
    for (int i = 0; i < 4; ++i) {
        // Heights alternate between 160 and 190, which the center alignment lines up on their
        // middles. Spans start at 2.8, 2.95, 3.1 and 3.25 s, and pulses come at 5.0, 5.3, 5.6 and
        // 5.9 s.
        Layer tile = box("Tile " + std::to_string(i + 1), 0, 0, 230, 160 + (i % 2) * 30, tileColors[i], 18);
        tile.shadow = ShadowPreset::low;
        tile.spans = {span(2.8 + i * 0.15, 10, {SpanEffect(SpanEffectKind::bounceIn, 0.6)})};
        tile.pulses = {Pulse(5.0 + i * 0.3, {PulseEffect::scale, PulseEffect::radiate})};
        tiles.children.push_back(tile);
    }
    scene.layers.push_back(tiles);

    // An embedded picture, cropped with rounded corners and a stroke.
    Layer picture = box("Picture", 580, 640, 320, 200, rgb(255, 255, 255), 16);
    picture.kind = LayerKind::image;
    picture.imageData = pngBytes();
    picture.strokeWidth = 3;
    picture.stroke = rgb(255, 255, 255);
    picture.spans = {span(4.0, 10, {SpanEffect(SpanEffectKind::fadeIn, 0.5)})};
    picture.keyframes = {key(AnimatableProperty::rotation, 4.0, KeyValue::number(-4)),
                         key(AnimatableProperty::rotation, 6.0, KeyValue::number(3), Easing::cubic(0.42, 0, 0.58, 1))};
    scene.layers.push_back(picture);

    // A path (a star), an outlined ellipse, per-side stroked card.
    Layer star = box("Star", 960, 650, 160, 160, rgb(255, 196, 0));
    star.kind = LayerKind::path;
    // Ten vertices every 36 degrees, starting straight up and alternating radius 80 and 34 around
    // the box centre (80,80). For example, i 0 gives (80,0), and i 1 at -54 degrees gives about
    // (100.0,52.5).
    for (int i = 0; i < 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double radius = (i % 2 == 0) ? 80 : 34;
        const Point p{80 + radius * std::cos(angle), 80 + radius * std::sin(angle)};
        star.path.push_back(i == 0 ? PathCommand::moveTo(p) : PathCommand::lineTo(p));
    }
    star.path.push_back(PathCommand::close());
    star.strokeWidth = 2;
    star.stroke = rgb(200, 120, 0);
    star.spans = {span(4.5, 10, {SpanEffect(SpanEffectKind::popIn, 0.5)})};
    // A linear turn from 0 to 360 degrees between 4.5 and 10 s, so one full turn over 5.5 s.
    star.keyframes = {key(AnimatableProperty::rotation, 4.5, KeyValue::number(0), Easing::linear()),
                      key(AnimatableProperty::rotation, 10, KeyValue::number(360), Easing::linear())};
    scene.layers.push_back(star);

    // A transparent fill leaves only the 10-pixel outside stroke visible. Both scale axes grow
    // from 1 to 1.2 between 5 and 6 s.
    Layer ring = box("Ring", 1180, 660, 140, 140, rgb(255, 255, 255, 0));
    ring.kind = LayerKind::ellipse;
    ring.strokeWidth = 10;
    ring.stroke = rgb(60, 120, 255);
    ring.strokeOutside = true;
    ring.spans = {span(4.8, 10, {SpanEffect(SpanEffectKind::fadeIn, 0.4)})};
    ring.keyframes = {key(AnimatableProperty::scaleX, 5, KeyValue::number(1)),
                      key(AnimatableProperty::scaleX, 6, KeyValue::number(1.2)),
                      key(AnimatableProperty::scaleY, 5, KeyValue::number(1)),
                      key(AnimatableProperty::scaleY, 6, KeyValue::number(1.2))};
    scene.layers.push_back(ring);

    Layer card = box("Card", 1380, 640, 220, 200, rgb(250, 250, 252), 12);
    // Only the left (6) and bottom (2) widths are set here; the other sides keep the Layer
    // defaults.
    card.perSideStroke = true;
    card.strokeWidthLeft = 6;
    card.strokeWidthBottom = 2;
    card.stroke = rgb(60, 120, 255);
    card.shadow = ShadowPreset::medium;
    card.spans = {span(5.2, 10, {SpanEffect(SpanEffectKind::slideInRight, 0.5)})};
    scene.layers.push_back(card);

    // Lines: an arrow drawn on along a curve, a wave and an arc preset.
    Layer arrow;
    arrow.kind = LayerKind::line;
    arrow.name = "Arrow";
    arrow.nameFollowsLineShape = false;
    arrow.transform.x = 1680;
    arrow.transform.y = 180;
    arrow.size = {220, 200};
    // The points are in the 220×200 box's coordinates, running from the lower left up to the
    // right. They are curved and given an arrowhead at the end, and drawn on over 1 s from 3.5 s.
    arrow.linePoints = {{0, 180}, {90, 40}, {220, 100}};
    arrow.lineCurved = true;
    arrow.lineArrowEnd = true;
    arrow.strokeWidth = 6;
    arrow.stroke = rgb(255, 95, 86);
    arrow.spans = {span(3.5, 10, {SpanEffect(SpanEffectKind::drawOn, 1.0)})};
    scene.layers.push_back(arrow);

    // A copy of the arrow, so curve, kind and name flag carry over. The explicit points and the
    // arrowhead are cleared and a wave shape is used, its frequency rising from 2 to 5 between 4
    // and 9 s.
    Layer wave = arrow;
    wave.id = Uuid::random();
    wave.name = "Wave";
    wave.lineShape = LineShape::wave;
    wave.linePoints.clear();
    wave.lineArrowEnd = false;
    wave.transform.y = 560;
    wave.size = {220, 80};
    wave.stroke = rgb(39, 201, 63);
    wave.strokeWidth = 4;
    wave.keyframes = {key(AnimatableProperty::lineWaveFrequency, 4, KeyValue::number(2)),
                      key(AnimatableProperty::lineWaveFrequency, 9, KeyValue::number(5))};
    wave.spans = {span(4.0, 10, {SpanEffect(SpanEffectKind::drawOn, 1.5)})};
    scene.layers.push_back(wave);

    // A copy of the wave with the shape switched to arc. Assigning keyframes replaces the wave's
    // frequency keys, so only the bend keys, from 0.2 to 0.9, remain.
    Layer arc = wave;
    arc.id = Uuid::random();
    arc.name = "Arc";
    arc.lineShape = LineShape::arc;
    arc.transform.y = 440;
    arc.size = {220, 60};
    arc.stroke = rgb(140, 90, 255);
    arc.keyframes = {key(AnimatableProperty::lineArcBend, 4, KeyValue::number(0.2)),
                     key(AnimatableProperty::lineArcBend, 8, KeyValue::number(0.9))};
    arc.spans = {span(4.2, 10, {SpanEffect(SpanEffectKind::drawOn, 1.2)})};
    scene.layers.push_back(arc);

    // Confetti dots drifting upward.
    for (int i = 0; i < 12; ++i) {
        // Dots sit 110 pixels apart from x 300 to 1510, with sizes cycling 18, 24 and 30 and
        // colors taken from the tile colors. Odd-numbered dots are ellipses.
        Layer dot = box("Dot " + std::to_string(i + 1), 300 + i * 110, 1000, 18 + (i % 3) * 6, 18 + (i % 3) * 6,
                        tileColors[i % 4]);
        dot.kind = i % 2 ? LayerKind::ellipse : LayerKind::rectangle;
        dot.cornerRadius = 4;
        // Each dot rises from 1000 at 6 + 0.1·i s to 120 + (i % 4)·40 at 9 + 0.05·i s. For
        // example, dot i 3 leaves at 6.3 s and reaches y 240 at 9.15 s. All dots fade out between
        // 8.5 and 9.5 s.
        dot.keyframes = {
            key(AnimatableProperty::y, 6 + i * 0.1, KeyValue::number(1000), Easing::easeOut()),
            key(AnimatableProperty::y, 9 + i * 0.05, KeyValue::number(120 + (i % 4) * 40), Easing::easeOut()),
            key(AnimatableProperty::opacity, 8.5, KeyValue::number(1)),
            key(AnimatableProperty::opacity, 9.5, KeyValue::number(0))};
        dot.keyframes.push_back(key(AnimatableProperty::rotation, 6, KeyValue::number(0), Easing::linear()));
        dot.keyframes.push_back(
            key(AnimatableProperty::rotation, 9.5, KeyValue::number(i % 2 ? 180 : -180), Easing::linear()));
        scene.layers.push_back(dot);
    }

    // A hotspot the cursor hovers: the cursor turns into a pointer over it.
    Layer button = box("Button", 1380, 860, 220, 56, rgb(60, 120, 255), 28);
    // The hotspot covers x 1380–1600 and y 860–916, which is where the cursor ends at 6 s.
    button.kind = LayerKind::hotspot;
    button.cursorHoverOverride = CursorVariant::pointer;
    scene.layers.push_back(button);

    Layer cursor;
    cursor.kind = LayerKind::cursor;
    cursor.name = "Cursor";
    cursor.size = {48, 48};
    cursor.transform.x = 900;
    cursor.transform.y = 540;
    // The cursor moves from (900,540) at 1 s to (700,330) at 3 s, waits 0.5 s, and reaches
    // (1480,880) inside the button at 6 s. A radiate pulse follows at 6.3 s.
    cursor.keyframes = {key(AnimatableProperty::x, 1.0, KeyValue::number(900)),
                        key(AnimatableProperty::x, 3.0, KeyValue::number(700), Easing::easeInOut(), 0.5),
                        key(AnimatableProperty::x, 6.0, KeyValue::number(1480)),
                        key(AnimatableProperty::y, 1.0, KeyValue::number(540)),
                        key(AnimatableProperty::y, 3.0, KeyValue::number(330), Easing::easeInOut(), 0.5),
                        key(AnimatableProperty::y, 6.0, KeyValue::number(880))};
    cursor.pulses = {Pulse(6.3, {PulseEffect::radiate})};
    scene.layers.push_back(cursor);

    return scene;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Exits with 2 for wrong usage; 1 is kept for a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: knt_make_showcase <output.knt>\n");
        return 2;
    }
    TweenDocument document;
    // Replaces whatever scenes a new document starts with by the single showcase scene, then
    // selects it.
    document.scenes = {showcaseScene()};
    document.activeSceneIndex = 0;
    const std::vector<std::uint8_t> bytes = document.encodedData();
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Returns 1 if the stream failed on open or on write.
    return out ? 0 : 1;
}
