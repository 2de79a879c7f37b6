#include "model/Layer.h"

#include <algorithm>
#include <tuple>

namespace knt {

bool sameBytes(const SharedBytes& a, const SharedBytes& b)
{
    if (!a || !b)
        return !a && !b;
    return a == b || *a == *b;
}

namespace {

SharedBytes readBytes(const Json& v)
{
    auto bytes = base64Decode(readString(v));
    if (!bytes)
        throw DecodeError("Not a valid Base64 string.");
    return makeSharedBytes(std::move(*bytes));
}

Json bytesToJson(const SharedBytes& b)
{
    return Json(base64Encode(std::span<const std::uint8_t>(b->data(), b->size())));
}

template <class T, class ElementReader>
auto arrayReader(DecodeReport& report, const std::string& path, std::string_view key, ElementReader element)
{
    return [&report, p = childPath(path, key), element](const Json& v) {
        return readArrayTolerant<T>(v, element, report, p);
    };
}

// The saved fields other than bytes, for equality.
auto savedTie(const Layer& l)
{
    return std::tie(
        l.id, l.name, l.kind, l.transform, l.fill, l.stroke, l.strokeWidth, l.strokeOutside, l.perSideStroke,
        l.strokeWidthTop, l.strokeWidthRight, l.strokeWidthBottom, l.strokeWidthLeft, l.opacity, l.size, l.cornerRadius,
        l.path, l.blackKey, l.blackKeyInsetX, l.blackKeyInsetY, l.cropMode, l.cropRect, l.gradientWarpSpeed,
        l.gradientPulseAmount, l.videoURL, l.videoDuration, l.videoClip, l.cursorVariant, l.nameFollowsCursorVariant,
        l.nameFollowsText, l.nameFollowsLineShape, l.nameFollowsShape, l.text, l.fontSize, l.fontName, l.textColor,
        l.textAutoFit, l.textColorHarmonize, l.textUserResized, l.textPadX, l.textPadY, l.textAlignment,
        l.textVerticalAlignment, l.shadow, l.isHidden, l.isLocked, l.zoomType, l.pipRendition, l.keyframes,
        l.groupLayout, l.groupGap, l.groupSizeMode, l.groupFixedLocked, l.groupAlignment, l.cursorHoverOverride,
        l.spans, l.pulses, l.lineShape, l.lineArcBend, l.lineArcReversed, l.lineWaveFrequency, l.lineWaveAmplitude,
        l.linePoints, l.lineArrowStart, l.lineArrowEnd, l.lineCurved, l.textCursorBlinks);
}

auto evaluationTie(const Layer& l)
{
    return std::tie(l.lineDrawProgress, l.lineDrawReversed, l.textCursorVisible, l.textTypeOnVisible);
}

bool childrenEqual(const std::vector<Layer>& a, const std::vector<Layer>& b, bool saved);

bool layersEqual(const Layer& l, const Layer& r, bool savedOnly)
{
    if (savedTie(l) != savedTie(r))
        return false;
    if (!sameBytes(l.imageData, r.imageData) || !sameBytes(l.videoBookmark, r.videoBookmark))
        return false;
    if (!savedOnly && evaluationTie(l) != evaluationTie(r))
        return false;
    return childrenEqual(l.children, r.children, savedOnly);
}

bool childrenEqual(const std::vector<Layer>& a, const std::vector<Layer>& b, bool savedOnly)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!layersEqual(a[i], b[i], savedOnly))
            return false;
    return true;
}

Json layerToJson(const Layer& l, int depth)
{
    if (depth > kMaxLayerDepth)
        throw EncodeError("Layers nest deeper than " + std::to_string(kMaxLayerDepth) + " levels.");
    Json o = Json::object();
    o["id"] = l.id.toString();
    o["name"] = l.name;
    o["kind"] = enumToJson(l.kind);
    o["transform"] = l.transform.toJson();
    o["fill"] = l.fill.toJson();
    o["stroke"] = l.stroke.toJson();
    o["strokeWidth"] = jsonNumber(l.strokeWidth);
    o["strokeOutside"] = l.strokeOutside;
    o["opacity"] = jsonNumber(l.opacity);
    o["perSideStroke"] = l.perSideStroke;
    o["strokeWidthTop"] = jsonNumber(l.strokeWidthTop);
    o["strokeWidthRight"] = jsonNumber(l.strokeWidthRight);
    o["strokeWidthBottom"] = jsonNumber(l.strokeWidthBottom);
    o["strokeWidthLeft"] = jsonNumber(l.strokeWidthLeft);
    o["size"] = toJson(l.size);
    o["cornerRadius"] = jsonNumber(l.cornerRadius);
    Json path = Json::array();
    for (const auto& c : l.path)
        path.push_back(c.toJson());
    o["path"] = std::move(path);
    if (l.imageData)
        o["imageData"] = bytesToJson(l.imageData);
    o["cursorVariant"] = enumToJson(l.cursorVariant);
    o["videoURL"] = l.videoURL;
    o["videoDuration"] = jsonNumber(l.videoDuration);
    o["videoClip"] = l.videoClip.toJson();
    if (l.videoBookmark)
        o["videoBookmark"] = bytesToJson(l.videoBookmark);
    o["text"] = l.text;
    o["fontSize"] = jsonNumber(l.fontSize);
    o["fontName"] = l.fontName;
    o["textColor"] = l.textColor.toJson();
    o["textColorHarmonize"] = l.textColorHarmonize;
    o["textAutoFit"] = l.textAutoFit;
    o["textUserResized"] = l.textUserResized;
    o["textPadX"] = jsonNumber(l.textPadX);
    o["textPadY"] = jsonNumber(l.textPadY);
    o["textAlignment"] = enumToJson(l.textAlignment);
    o["textVerticalAlignment"] = enumToJson(l.textVerticalAlignment);
    o["shadow"] = enumToJson(l.shadow);
    o["isHidden"] = l.isHidden;
    o["isLocked"] = l.isLocked;
    Json children = Json::array();
    for (const auto& c : l.children)
        children.push_back(layerToJson(c, depth + 1));
    o["children"] = std::move(children);
    Json keyframes = Json::array();
    for (const auto& k : l.keyframes)
        keyframes.push_back(k.toJson());
    o["keyframes"] = std::move(keyframes);
    o["zoomType"] = enumToJson(l.zoomType);
    o["pipRendition"] = l.pipRendition;
    o["groupLayout"] = enumToJson(l.groupLayout);
    o["groupGap"] = jsonNumber(l.groupGap);
    o["groupAlignment"] = enumToJson(l.groupAlignment);
    o["groupSizeMode"] = enumToJson(l.groupSizeMode);
    o["groupFixedLocked"] = l.groupFixedLocked;
    if (l.cursorHoverOverride)
        o["cursorHoverOverride"] = enumToJson(*l.cursorHoverOverride);
    Json spans = Json::array();
    for (const auto& s : l.spans)
        spans.push_back(s.toJson());
    o["spans"] = std::move(spans);
    Json pulses = Json::array();
    for (const auto& p : l.pulses)
        pulses.push_back(p.toJson());
    o["pulses"] = std::move(pulses);
    o["nameFollowsCursorVariant"] = l.nameFollowsCursorVariant;
    o["nameFollowsText"] = l.nameFollowsText;
    o["nameFollowsLineShape"] = l.nameFollowsLineShape;
    o["nameFollowsShape"] = l.nameFollowsShape;
    o["textCursorBlinks"] = l.textCursorBlinks;
    Json points = Json::array();
    for (const auto& p : l.linePoints)
        points.push_back(toJson(p));
    o["linePoints"] = std::move(points);
    o["lineArrowStart"] = l.lineArrowStart;
    o["lineArrowEnd"] = l.lineArrowEnd;
    o["lineCurved"] = l.lineCurved;
    o["lineShape"] = enumToJson(l.lineShape);
    o["lineArcBend"] = jsonNumber(l.lineArcBend);
    o["lineArcReversed"] = l.lineArcReversed;
    o["lineWaveFrequency"] = jsonNumber(l.lineWaveFrequency);
    o["lineWaveAmplitude"] = jsonNumber(l.lineWaveAmplitude);
    o["blackKey"] = l.blackKey;
    o["blackKeyInsetX"] = jsonNumber(l.blackKeyInsetX);
    o["blackKeyInsetY"] = jsonNumber(l.blackKeyInsetY);
    o["cropMode"] = enumToJson(l.cropMode);
    o["cropRect"] = toJson(l.cropRect);
    o["gradientWarpSpeed"] = jsonNumber(l.gradientWarpSpeed);
    o["gradientPulseAmount"] = jsonNumber(l.gradientPulseAmount);
    return o;
}

} // namespace

bool operator==(const Layer& l, const Layer& r)
{
    return layersEqual(l, r, false);
}

bool sameSavedFields(const Layer& l, const Layer& r)
{
    return layersEqual(l, r, true);
}

const std::vector<std::string_view>& Layer::codingKeys()
{
    static const std::vector<std::string_view> keys{"id",
                                                    "name",
                                                    "kind",
                                                    "transform",
                                                    "fill",
                                                    "stroke",
                                                    "strokeWidth",
                                                    "strokeOutside",
                                                    "opacity",
                                                    "perSideStroke",
                                                    "strokeWidthTop",
                                                    "strokeWidthRight",
                                                    "strokeWidthBottom",
                                                    "strokeWidthLeft",
                                                    "size",
                                                    "cornerRadius",
                                                    "path",
                                                    "imageData",
                                                    "cursorVariant",
                                                    "videoURL",
                                                    "videoDuration",
                                                    "videoClip",
                                                    "videoBookmark",
                                                    "text",
                                                    "fontSize",
                                                    "fontName",
                                                    "textColor",
                                                    "textColorHarmonize",
                                                    "textAutoFit",
                                                    "textUserResized",
                                                    "textPadX",
                                                    "textPadY",
                                                    "textAlignment",
                                                    "textVerticalAlignment",
                                                    "shadow",
                                                    "isHidden",
                                                    "isLocked",
                                                    "children",
                                                    "keyframes",
                                                    "zoomType",
                                                    "pipRendition",
                                                    "groupLayout",
                                                    "groupGap",
                                                    "groupAlignment",
                                                    "groupSizeMode",
                                                    "groupFixedLocked",
                                                    "cursorHoverOverride",
                                                    "spans",
                                                    "pulses",
                                                    "nameFollowsCursorVariant",
                                                    "nameFollowsText",
                                                    "nameFollowsLineShape",
                                                    "nameFollowsShape",
                                                    "textCursorBlinks",
                                                    "linePoints",
                                                    "lineArrowStart",
                                                    "lineArrowEnd",
                                                    "lineCurved",
                                                    "lineShape",
                                                    "lineArcBend",
                                                    "lineArcReversed",
                                                    "lineWaveFrequency",
                                                    "lineWaveAmplitude",
                                                    "blackKey",
                                                    "blackKeyInsetX",
                                                    "blackKeyInsetY",
                                                    "cropMode",
                                                    "cropRect",
                                                    "gradientWarpSpeed",
                                                    "gradientPulseAmount"};
    return keys;
}

int deepestLayerLevel(const std::vector<Layer>& layers)
{
    int deepest = -1;
    for (const Layer& layer : layers)
        deepest = std::max(deepest, 1 + deepestLayerLevel(layer.children));
    return deepest;
}

Json Layer::toJson() const
{
    return layerToJson(*this, 0);
}

Layer Layer::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    return fromJson(value, report, path, 0);
}

Layer Layer::fromJson(const Json& value, DecodeReport& report, const std::string& path, int depth,
                      std::unordered_set<Uuid>* seenIds)
{
    if (depth > kMaxLayerDepth)
        throw NestingTooDeepError("Layers nest deeper than " + std::to_string(kMaxLayerDepth) + " levels at " +
                                  (path.empty() ? std::string("/") : path) + ".");
    readObject(value);
    const std::string& P = path;
    DecodeReport& R = report;
    Layer l; // a new layer: every fallback, the evaluation state, a fresh id and clip id
    static const KnownKeys kLayerKeys(codingKeys());
    reportUnknownKeys(value, kLayerKeys, R, P);

    readId(value, l.id, R, P);
    if (seenIds) {
        if (!seenIds->insert(l.id).second) {
            do {
                l.id = Uuid::random();
            } while (!seenIds->insert(l.id).second);
            R.addRenewedId(childPath(P, "id"), "Repeats the id of another layer in this scene; a new id was given.");
        }
    }
    readField(value, "name", l.name, readString, R, P);
    readField(value, "kind", l.kind, enumFromJson<LayerKind>, R, P);
    readField(value, "transform", l.transform, Transform::fromJson, R, P);
    readField(value, "fill", l.fill, ColorRGBA::fromJson, R, P);
    readField(value, "stroke", l.stroke, ColorRGBA::fromJson, R, P);
    readField(value, "strokeWidth", l.strokeWidth, readNumber, R, P);
    readField(value, "strokeOutside", l.strokeOutside, readBool, R, P);
    readField(value, "opacity", l.opacity, readNumber, R, P);
    readField(value, "perSideStroke", l.perSideStroke, readBool, R, P);
    readField(value, "strokeWidthTop", l.strokeWidthTop, readNumber, R, P);
    readField(value, "strokeWidthRight", l.strokeWidthRight, readNumber, R, P);
    readField(value, "strokeWidthBottom", l.strokeWidthBottom, readNumber, R, P);
    readField(value, "strokeWidthLeft", l.strokeWidthLeft, readNumber, R, P);
    readField(value, "size", l.size, sizeFromJson, R, P);
    readField(value, "cornerRadius", l.cornerRadius, readNumber, R, P);
    readField(value, "path", l.path,
              arrayReader<PathCommand>(R, P, "path",
                                       [](const Json& v, const std::string&) { return PathCommand::fromJson(v); }),
              R, P);
    readField(value, "imageData", l.imageData, readBytes, R, P);
    readField(value, "cursorVariant", l.cursorVariant, enumFromJson<CursorVariant>, R, P);
    readField(value, "videoURL", l.videoURL, readString, R, P);
    readField(value, "videoDuration", l.videoDuration, readNumber, R, P);
    readField(
        value, "videoClip", l.videoClip,
        [&](const Json& v) { return VideoClip::fromJson(v, R, childPath(P, "videoClip")); }, R, P);
    readField(value, "videoBookmark", l.videoBookmark, readBytes, R, P);
    readField(value, "text", l.text, readString, R, P);
    readField(value, "fontSize", l.fontSize, readNumber, R, P);
    readField(value, "fontName", l.fontName, readString, R, P);
    readField(value, "textColor", l.textColor, ColorRGBA::fromJson, R, P);
    readField(value, "textColorHarmonize", l.textColorHarmonize, readBool, R, P);
    readField(value, "textAutoFit", l.textAutoFit, readBool, R, P);
    // Fallback true (a new layer has false): files from before this key were sized by hand.
    l.textUserResized = true;
    readField(value, "textUserResized", l.textUserResized, readBool, R, P);
    readField(value, "textPadX", l.textPadX, readNumber, R, P);
    readField(value, "textPadY", l.textPadY, readNumber, R, P);
    readField(value, "textAlignment", l.textAlignment, enumFromJson<TextAlignment>, R, P);
    readField(value, "textVerticalAlignment", l.textVerticalAlignment, enumFromJson<TextVerticalAlignment>, R, P);
    readField(value, "shadow", l.shadow, enumFromJson<ShadowPreset>, R, P);
    readField(value, "isHidden", l.isHidden, readBool, R, P);
    readField(value, "isLocked", l.isLocked, readBool, R, P);
    readField(value, "children", l.children,
              arrayReader<Layer>(R, P, "children",
                                 [&R, depth, seenIds](const Json& v, const std::string& p) {
                                     return Layer::fromJson(v, R, p, depth + 1, seenIds);
                                 }),
              R, P);
    readField(value, "keyframes", l.keyframes,
              arrayReader<Keyframe>(R, P, "keyframes",
                                    [&R](const Json& v, const std::string& p) { return Keyframe::fromJson(v, R, p); }),
              R, P);
    readField(value, "zoomType", l.zoomType, enumFromJson<ZoomType>, R, P);
    readField(value, "pipRendition", l.pipRendition, readBool, R, P);
    readField(value, "groupLayout", l.groupLayout, enumFromJson<GroupLayout>, R, P);
    readField(value, "groupGap", l.groupGap, readNumber, R, P);
    readField(value, "groupAlignment", l.groupAlignment, enumFromJson<GroupAlignment>, R, P);
    readField(value, "groupSizeMode", l.groupSizeMode, enumFromJson<GroupSizeMode>, R, P);
    readField(value, "groupFixedLocked", l.groupFixedLocked, readBool, R, P);
    readField(
        value, "cursorHoverOverride", l.cursorHoverOverride,
        [](const Json& v) { return std::optional<CursorVariant>(enumFromJson<CursorVariant>(v)); }, R, P);
    readField(value, "spans", l.spans,
              arrayReader<TimeSpan>(R, P, "spans",
                                    [&R](const Json& v, const std::string& p) { return TimeSpan::fromJson(v, R, p); }),
              R, P);
    readField(value, "pulses", l.pulses,
              arrayReader<Pulse>(R, P, "pulses",
                                 [&R](const Json& v, const std::string& p) { return Pulse::fromJson(v, R, p); }),
              R, P);
    readField(value, "nameFollowsCursorVariant", l.nameFollowsCursorVariant, readBool, R, P);
    readField(value, "nameFollowsText", l.nameFollowsText, readBool, R, P);
    readField(value, "nameFollowsLineShape", l.nameFollowsLineShape, readBool, R, P);
    readField(value, "nameFollowsShape", l.nameFollowsShape, readBool, R, P);
    const bool haveCursorBlinks = readField(value, "textCursorBlinks", l.textCursorBlinks, readBool, R, P);
    readField(
        value, "linePoints", l.linePoints,
        arrayReader<Point>(R, P, "linePoints", [](const Json& v, const std::string&) { return pointFromJson(v); }), R,
        P);
    readField(value, "lineArrowStart", l.lineArrowStart, readBool, R, P);
    readField(value, "lineArrowEnd", l.lineArrowEnd, readBool, R, P);
    readField(value, "lineCurved", l.lineCurved, readBool, R, P);
    readField(value, "lineShape", l.lineShape, enumFromJson<LineShape>, R, P);
    readField(value, "lineArcBend", l.lineArcBend, readNumber, R, P);
    readField(value, "lineArcReversed", l.lineArcReversed, readBool, R, P);
    readField(value, "lineWaveFrequency", l.lineWaveFrequency, readNumber, R, P);
    readField(value, "lineWaveAmplitude", l.lineWaveAmplitude, readNumber, R, P);
    readField(value, "blackKey", l.blackKey, readBool, R, P);
    readField(value, "blackKeyInsetX", l.blackKeyInsetX, readNumber, R, P);
    readField(value, "blackKeyInsetY", l.blackKeyInsetY, readNumber, R, P);
    readField(value, "cropMode", l.cropMode, enumFromJson<CropMode>, R, P);
    readField(value, "cropRect", l.cropRect, rectFromJson, R, P);
    readField(value, "gradientWarpSpeed", l.gradientWarpSpeed, readNumber, R, P);
    readField(value, "gradientPulseAmount", l.gradientPulseAmount, readNumber, R, P);

    // Legacy crop rule: no "cropMode" key at all → auto when the black key is on.
    if (!value.contains("cropMode"))
        l.cropMode = l.blackKey ? CropMode::automatic : CropMode::none;

    // Legacy text-colour rule: no "textColor" key on a text layer → the fill was the text colour.
    if (!value.contains("textColor")) {
        if (l.kind == LayerKind::text) {
            l.textColor = l.fill;
            l.fill = ColorRGBA::clear();
        } else {
            l.textColor = ColorRGBA::black();
        }
    }

    // Legacy blinking-caret rule: no readable "textCursorBlinks" → blinking-cursor span effects
    // become the switch and are removed.
    if (!haveCursorBlinks) {
        auto isBlink = [](const SpanEffect& e) {
            return e.kind == SpanEffectKind::blinkingCursorStart || e.kind == SpanEffectKind::blinkingCursorEnd;
        };
        bool found = false;
        for (const auto& s : l.spans)
            found = found || std::any_of(s.effects.begin(), s.effects.end(), isBlink);
        l.textCursorBlinks = found;
        if (found)
            for (auto& s : l.spans)
                std::erase_if(s.effects, isBlink);
    }
    return l;
}

} // namespace knt
