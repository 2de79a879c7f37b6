#include "document/Fixtures.h"

namespace knt::test {

namespace {

Layer layerOf(LayerKind kind, const std::string& name)
{
    Layer l;
    l.kind = kind;
    l.name = name;
    return l;
}

TimeSpan spanWithEffects(double start, double end)
{
    TimeSpan s(start, end);
    s.effects = {SpanEffect(SpanEffectKind::fadeIn, 0.3), SpanEffect(SpanEffectKind::slideOutBottom, 0.25)};
    s.zoomStart = ZoomTransition::fade;
    s.zoomEnd = ZoomTransition::none;
    return s;
}

} // namespace

std::vector<Keyframe> keyframesOfEveryValueType()
{
    return {
        Keyframe(AnimatableProperty::x, 0.0, KeyValue::number(10), Easing::linear()),
        Keyframe(AnimatableProperty::x, 1.5, KeyValue::number(-240.125), Easing::easeIn(), 0.25),
        Keyframe(AnimatableProperty::fill, 0.5, KeyValue::color({1, 0, 0, 1}), Easing::easeOut()),
        Keyframe(AnimatableProperty::fill, 2.0, KeyValue::color({0, 0.25, 1, 0.5}), Easing::easeInOut()),
        Keyframe(AnimatableProperty::width, 0.2, KeyValue::point({3, 4}), Easing::spring(100, 10)),
        Keyframe(AnimatableProperty::height, 0.7, KeyValue::size({640, 480}), Easing::cubic(0.42, 0, 0.58, 1)),
        Keyframe(AnimatableProperty::shadow, 1.0, KeyValue::shadow(ShadowPreset::medium), Easing::linear(), 0.5),
        Keyframe(AnimatableProperty::cursorVariant, 1.25, KeyValue::cursor(CursorVariant::ibeam)),
        Keyframe(AnimatableProperty::fontName, 3.0, KeyValue::fontName("Helvetica-Bold \u00E9")),
        Keyframe(AnimatableProperty::opacity, 4.0, KeyValue::number(0.000123456789)),
    };
}

std::vector<Layer> layersOfEveryKind()
{
    std::vector<Layer> out;

    Layer rect = layerOf(LayerKind::rectangle, "Blue Rectangle");
    rect.transform = Transform{12.5, -40, 15, 1.25, 0.75, 0, 1};
    rect.strokeWidth = 3;
    rect.strokeOutside = true;
    rect.perSideStroke = true;
    rect.strokeWidthTop = 1;
    rect.strokeWidthRight = 2;
    rect.strokeWidthBottom = 3;
    rect.strokeWidthLeft = 4;
    rect.cornerRadius = 18;
    rect.opacity = 0.8;
    rect.shadow = ShadowPreset::low;
    rect.keyframes = keyframesOfEveryValueType();
    rect.spans = {spanWithEffects(0, 2.5), TimeSpan(3, 4.75)};
    rect.pulses = {Pulse(1.0), Pulse(2.0, {PulseEffect::radiate}), Pulse(3.0, {PulseEffect::glow})};
    rect.cursorHoverOverride = CursorVariant::pointer;
    out.push_back(rect);

    Layer ellipse = layerOf(LayerKind::ellipse, "Ellipse");
    ellipse.fill = {0.1, 0.9, 0.3, 1};
    ellipse.isHidden = true;
    ellipse.nameFollowsShape = false;
    out.push_back(ellipse);

    Layer path = layerOf(LayerKind::path, "Path");
    path.path = {PathCommand::moveTo({0, 0}), PathCommand::lineTo({100, 0}),
                 PathCommand::curveTo({120, 10}, {130, 40}, {100, 100}), PathCommand::close()};
    out.push_back(path);

    Layer text = layerOf(LayerKind::text, "Hello \xF0\x9F\x91\x8B");
    text.text = "Hello \xF0\x9F\x91\x8B\nsecond line \"quoted\" \\ back";
    text.fontName = "Inter-Bold";
    text.fontSize = 48;
    text.textColor = {0.2, 0.2, 0.2, 1};
    text.textColorHarmonize = true;
    text.textAutoFit = false;
    text.textUserResized = true;
    text.textPadX = 8;
    text.textPadY = 4;
    text.textAlignment = TextAlignment::left;
    text.textVerticalAlignment = TextVerticalAlignment::bottom;
    text.textCursorBlinks = true;
    TimeSpan typing(0.5, 4);
    typing.effects = {SpanEffect(SpanEffectKind::typeOn, 1.2), SpanEffect(SpanEffectKind::deleteOff, 0.6)};
    typing.cursorBlinkRanges = {BlinkRange(0.5, 1.0), BlinkRange(3.5, 4)};
    text.spans = {typing};
    out.push_back(text);

    Layer image = layerOf(LayerKind::image, "Screenshot");
    image.imageData = makeSharedBytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0xFF, 0x10});
    image.blackKey = true;
    image.blackKeyInsetX = 2;
    image.blackKeyInsetY = 3;
    image.cropMode = CropMode::manual;
    image.cropRect = {0.1, 0.2, 0.5, 0.6};
    out.push_back(image);

    // Groups three levels deep.
    Layer inner = layerOf(LayerKind::group, "Inner");
    inner.groupLayout = GroupLayout::vertical;
    inner.groupGap = 12;
    inner.groupAlignment = GroupAlignment::end;
    Layer leaf = layerOf(LayerKind::rectangle, "Leaf");
    leaf.keyframes = {Keyframe(AnimatableProperty::groupGap, 0, KeyValue::number(4))};
    inner.children = {leaf};
    Layer middle = layerOf(LayerKind::group, "Middle");
    middle.groupLayout = GroupLayout::horizontal;
    middle.groupSizeMode = GroupSizeMode::fixed;
    middle.groupFixedLocked = false;
    middle.children = {inner, layerOf(LayerKind::ellipse, "Dot")};
    Layer outer = layerOf(LayerKind::group, "Outer");
    outer.children = {middle};
    outer.isLocked = true;
    out.push_back(outer);

    Layer cursor = layerOf(LayerKind::cursor, "Pointer");
    cursor.cursorVariant = CursorVariant::pointer;
    cursor.nameFollowsCursorVariant = false;
    cursor.pulses = {Pulse(0.75, {PulseEffect::scale, PulseEffect::glow, PulseEffect::radiate})};
    out.push_back(cursor);

    Layer line = layerOf(LayerKind::line, "Red Line");
    line.stroke = {1, 0, 0, 1};
    line.strokeWidth = 2;
    line.linePoints = {{0, 0}, {50.5, 20}, {100, -3}};
    line.lineArrowEnd = true;
    line.lineCurved = true;
    TimeSpan draw(0, 3);
    draw.effects = {SpanEffect(SpanEffectKind::drawOn, 0.8, true), SpanEffect(SpanEffectKind::eraseOff)};
    line.spans = {draw};
    out.push_back(line);

    Layer wave = layerOf(LayerKind::line, "Green Wave");
    wave.lineShape = LineShape::wave;
    wave.lineArcBend = 0.2;
    wave.lineArcReversed = true;
    wave.lineWaveFrequency = 5;
    wave.lineWaveAmplitude = 0.9;
    out.push_back(wave);

    Layer gradient = layerOf(LayerKind::gradientField, "Gradient Field 1");
    gradient.gradientWarpSpeed = 2.5;
    gradient.gradientPulseAmount = 0.1;
    out.push_back(gradient);

    out.push_back(layerOf(LayerKind::hotspot, "Hot Spot 1"));

    Layer video = layerOf(LayerKind::video, "Demo.mov");
    video.videoURL = "/Users/someone/Movies/Demo clip.mov";
    video.videoDuration = 12.345;
    video.videoClip = VideoClip(0.5, 4.5, 1.25, VideoEndBehavior::loop);
    video.videoClip.sourceTrimLength = 2.5;
    video.videoBookmark = makeSharedBytes({1, 2, 3, 4, 5});
    video.cropMode = CropMode::automatic;
    out.push_back(video);

    Layer zoom = layerOf(LayerKind::zoom, "Zoom 1");
    zoom.zoomType = ZoomType::pictureInPicture;
    Layer rendition = layerOf(LayerKind::rectangle, "Rendition");
    rendition.pipRendition = true;
    zoom.children = {rendition};
    TimeSpan zoomSpan(1, 2);
    zoomSpan.zoomStart = ZoomTransition::none;
    zoomSpan.zoomEnd = ZoomTransition::fade;
    zoom.spans = {zoomSpan};
    out.push_back(zoom);

    return out;
}

TweenScene richScene()
{
    TweenScene scene;
    scene.name = "Intro";
    scene.width = 1280;
    scene.height = 720;
    scene.fps = 30;
    scene.duration = 6.5;
    scene.endPause = 1.25;
    scene.background = {0.05, 0.05, 0.1, 1};
    scene.layers = layersOfEveryKind();
    scene.transition = SceneTransition{SceneTransitionKind::push, 0.75};
    return scene;
}

TweenDocument richDocument()
{
    TweenDocument doc;
    doc.scenes = {richScene(), TweenScene{}};
    doc.scenes[1].layers = {Layer{}};
    doc.activeSceneIndex = 1;
    DocumentAudio audio;
    audio.urlString = "/Users/someone/Music/Bed track.m4a";
    audio.bookmark = makeSharedBytes({0xDE, 0xAD, 0xBE, 0xEF});
    audio.volume = 0.65;
    audio.displayName = "Bed track.m4a";
    doc.audio = audio;
    return doc;
}

} // namespace knt::test
