#include "model/TimedItems.h"

#include "model/Layer.h"

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

static_assert(entriesInDeclarationOrder<SpanEffectKind>());
static_assert(entriesInDeclarationOrder<PulseEffect>());
static_assert(entriesInDeclarationOrder<VideoEndBehavior>());

} // namespace

// ---- SpanEffectKind --------------------------------------------------------------------------

bool isIntro(SpanEffectKind kind)
{
    switch (kind) {
    case SpanEffectKind::fadeIn:
    case SpanEffectKind::popIn:
    case SpanEffectKind::bounceIn:
    case SpanEffectKind::slideInLeft:
    case SpanEffectKind::slideInRight:
    case SpanEffectKind::slideInTop:
    case SpanEffectKind::slideInBottom:
    case SpanEffectKind::typeOn:
    case SpanEffectKind::blinkingCursorStart:
    case SpanEffectKind::drawOn:
        return true;
    default:
        return false;
    }
}

bool appliesTo(SpanEffectKind kind, LayerKind layerKind)
{
    switch (kind) {
    case SpanEffectKind::typeOn:
    case SpanEffectKind::deleteOff:
        return layerKind == LayerKind::text;
    case SpanEffectKind::drawOn:
    case SpanEffectKind::eraseOff:
        return layerKind == LayerKind::line;
    case SpanEffectKind::blinkingCursorStart:
    case SpanEffectKind::blinkingCursorEnd:
        return false;
    default:
        return true;
    }
}

// ---- SpanEffect ------------------------------------------------------------------------------

Json SpanEffect::toJson() const
{
    Json o = Json::object();
    o["id"] = id.toString();
    o["kind"] = enumToJson(kind);
    o["duration"] = jsonNumber(duration);
    o["reversed"] = reversed;
    return o;
}

SpanEffect SpanEffect::fromJson(const Json& value)
{
    DecodeReport ignored;
    return fromJson(value, ignored, "");
}

SpanEffect SpanEffect::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    readObject(value);
    SpanEffect e;
    try {
        e.kind = enumFromJson<SpanEffectKind>(requireKey(value, "kind"));
    } catch (const DecodeError& err) {
        throw DecodeError(std::string("Key \"kind\": ") + err.what());
    }
    e.duration = requireNumber(value, "duration");
    static const KnownKeys kKeys{"id", "kind", "duration", "reversed"};
    reportUnknownKeys(value, kKeys, report, path);
    readId(value, e.id, report, path);
    readField(value, "reversed", e.reversed, readBool, report, path);
    return e;
}

// ---- BlinkRange ------------------------------------------------------------------------------

Json BlinkRange::toJson() const
{
    Json o = Json::object();
    o["id"] = id.toString();
    o["start"] = jsonNumber(start);
    o["end"] = jsonNumber(end);
    return o;
}

BlinkRange BlinkRange::fromJson(const Json& value)
{
    DecodeReport ignored;
    return fromJson(value, ignored, "");
}

BlinkRange BlinkRange::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    readObject(value);
    BlinkRange b;
    b.start = requireNumber(value, "start");
    b.end = requireNumber(value, "end");
    static const KnownKeys kKeys{"id", "start", "end"};
    reportUnknownKeys(value, kKeys, report, path);
    readId(value, b.id, report, path);
    return b;
}

// ---- TimeSpan --------------------------------------------------------------------------------

Json TimeSpan::toJson() const
{
    Json o = Json::object();
    o["id"] = id.toString();
    o["start"] = jsonNumber(start);
    o["end"] = jsonNumber(end);
    Json fx = Json::array();
    for (const auto& e : effects)
        fx.push_back(e.toJson());
    o["effects"] = std::move(fx);
    o["zoomStart"] = enumToJson(zoomStart);
    o["zoomEnd"] = enumToJson(zoomEnd);
    Json br = Json::array();
    for (const auto& b : cursorBlinkRanges)
        br.push_back(b.toJson());
    o["cursorBlinkRanges"] = std::move(br);
    return o;
}

TimeSpan TimeSpan::fromJson(const Json& value)
{
    DecodeReport ignored;
    return fromJson(value, ignored, "");
}

TimeSpan TimeSpan::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    readObject(value);
    TimeSpan s;
    s.start = requireNumber(value, "start");
    s.end = requireNumber(value, "end");
    static const KnownKeys kKeys{
        "id", "start", "end", "effects", "zoomStart", "zoomEnd", "cursorBlinkRanges", "cursorBlinkDuration"};
    reportUnknownKeys(value, kKeys, report, path);
    readId(value, s.id, report, path);

    readField(
        value, "effects", s.effects,
        [&](const Json& v) {
            return readArrayTolerant<SpanEffect>(
                v, [&](const Json& e, const std::string& p) { return SpanEffect::fromJson(e, report, p); }, report,
                childPath(path, "effects"));
        },
        report, path);
    readField(value, "zoomStart", s.zoomStart, enumFromJson<ZoomTransition>, report, path);
    readField(value, "zoomEnd", s.zoomEnd, enumFromJson<ZoomTransition>, report, path);

    // Blink ranges, with the older "cursorBlinkDuration" as the fallback.
    bool haveRanges = false;
    if (const Json* br = findKey(value, "cursorBlinkRanges"); br && !br->is_null()) {
        if (br->is_array()) {
            s.cursorBlinkRanges = readArrayTolerant<BlinkRange>(
                *br, [&](const Json& e, const std::string& p) { return BlinkRange::fromJson(e, report, p); }, report,
                childPath(path, "cursorBlinkRanges"));
            // An empty array is used as it is; a non-empty one none of whose elements could be read
            // falls back like an absent key.
            haveRanges = br->empty() || !s.cursorBlinkRanges.empty();
        } else {
            report.add(childPath(path, "cursorBlinkRanges"), "Expected an array.");
        }
    }
    if (!haveRanges) {
        s.cursorBlinkRanges.clear();
        if (auto d = optionalNumber(value, "cursorBlinkDuration"); d && *d > 0)
            s.cursorBlinkRanges.push_back(BlinkRange(std::max(s.start, s.end - *d), s.end));
    }
    return s;
}

void normalizeSpanEffects(std::vector<TimeSpan>& spans)
{
    for (auto& span : spans) {
        double cap = std::max(span.end - span.start, 0.0);
        cap = std::max(cap, 0.05);
        for (auto& e : span.effects)
            if (e.duration > cap)
                e.duration = cap;
    }
}

void normalizeSpanEffects(Layer& layer)
{
    normalizeSpanEffects(layer.spans);
}

// ---- Pulse ----------------------------------------------------------------------------------

bool Pulse::plays(PulseEffect effect) const
{
    if (effects.empty())
        return effect == PulseEffect::scale || effect == PulseEffect::glow;
    return effects.contains(effect);
}

Json Pulse::toJson() const
{
    Json o = Json::object();
    o["id"] = id.toString();
    o["time"] = jsonNumber(time);
    std::vector<std::string> raws;
    for (auto e : effects)
        raws.emplace_back(toRaw(e));
    std::sort(raws.begin(), raws.end());
    o["effects"] = raws;
    return o;
}

Pulse Pulse::fromJson(const Json& value)
{
    DecodeReport ignored;
    return fromJson(value, ignored, "");
}

Pulse Pulse::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    readObject(value);
    Pulse p;
    p.time = requireNumber(value, "time");
    static const KnownKeys kKeys{"id", "time", "effects"};
    reportUnknownKeys(value, kKeys, report, path);
    readId(value, p.id, report, path);

    const PulseEffectSet fallback{PulseEffect::scale, PulseEffect::glow};
    p.effects = fallback;
    const Json* fx = findKey(value, "effects");
    if (!fx || fx->is_null())
        return p;
    const bool allStrings =
        fx->is_array() && std::all_of(fx->begin(), fx->end(), [](const Json& e) { return e.is_string(); });
    if (!allStrings) {
        report.add(childPath(path, "effects"), "Expected an array of strings; the pulse plays scale and glow.");
        return p;
    }
    PulseEffectSet set;
    for (std::size_t i = 0; i < fx->size(); ++i) {
        const std::string s = (*fx)[i].get<std::string>();
        if (auto e = fromRaw<PulseEffect>(s)) {
            set.insert(*e);
        } else if (s == "scaleGlow") {
            set.insert(PulseEffect::scale);
            set.insert(PulseEffect::glow);
        } else {
            report.add(childPath(childPath(path, "effects"), i), "Unknown pulse effect \"" + s + "\" skipped.");
        }
    }
    p.effects = set.empty() ? fallback : set;
    return p;
}

// ---- VideoClip ------------------------------------------------------------------------------

double VideoClip::sourceTime(double t, double videoDuration) const
{
    const double local = t - sceneStart;
    const double plain = sourceStart + local;
    if (endBehavior == VideoEndBehavior::end || videoDuration <= 0)
        return plain;
    const double available = std::max(videoDuration - sourceStart, 0.0);
    const double length = sourceTrimLength ? *sourceTrimLength : std::max(sceneEnd - sceneStart, 0.0);
    if (length < 0)
        return plain;
    const double section = std::min(length, available);
    if (section <= 0 || local < section)
        return plain;
    if (endBehavior == VideoEndBehavior::loop)
        return sourceStart + std::fmod(local - section, section);
    return sourceStart + section - 0.001; // freezeFrame
}

Json VideoClip::toJson() const
{
    Json o = Json::object();
    o["id"] = id.toString();
    o["sceneStart"] = jsonNumber(sceneStart);
    o["sceneEnd"] = jsonNumber(sceneEnd);
    o["sourceStart"] = jsonNumber(sourceStart);
    o["endBehavior"] = enumToJson(endBehavior);
    if (sourceTrimLength)
        o["sourceTrimLength"] = jsonNumber(*sourceTrimLength);
    return o;
}

VideoClip VideoClip::fromJson(const Json& value)
{
    DecodeReport ignored;
    return fromJson(value, ignored, "");
}

VideoClip VideoClip::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    readObject(value);
    VideoClip c;
    static const KnownKeys kKeys{"id", "sceneStart", "sceneEnd", "sourceStart", "endBehavior", "sourceTrimLength"};
    reportUnknownKeys(value, kKeys, report, path);
    readId(value, c.id, report, path);
    readField(value, "sceneStart", c.sceneStart, readNumber, report, path);
    readField(value, "sceneEnd", c.sceneEnd, readNumber, report, path);
    readField(value, "sourceStart", c.sourceStart, readNumber, report, path);
    readField(value, "endBehavior", c.endBehavior, enumFromJson<VideoEndBehavior>, report, path);
    readField(
        value, "sourceTrimLength", c.sourceTrimLength,
        [](const Json& v) { return std::optional<double>(readNumber(v)); }, report, path);
    return c;
}

// ---- TimelineItemRef --------------------------------------------------------------------------

bool operator==(const TimelineItemRef& l, const TimelineItemRef& r)
{
    if (l.kind != r.kind || l.layerID != r.layerID)
        return false;
    return l.kind == TimelineItemRef::Kind::videoClip || l.itemID == r.itemID;
}

} // namespace knt

std::size_t std::hash<knt::TimelineItemRef>::operator()(const knt::TimelineItemRef& r) const noexcept
{
    std::size_t h = std::hash<int>{}(static_cast<int>(r.kind));
    knt::hashCombine(h, std::hash<knt::Uuid>{}(r.layerID));
    if (r.kind != knt::TimelineItemRef::Kind::videoClip)
        knt::hashCombine(h, std::hash<knt::Uuid>{}(r.itemID));
    return h;
}

std::size_t std::hash<knt::SpanEffect>::operator()(const knt::SpanEffect& e) const noexcept
{
    std::size_t h = std::hash<knt::Uuid>{}(e.id);
    knt::hashCombine(h, static_cast<std::size_t>(e.kind));
    knt::hashCombine(h, knt::hashDouble(e.duration));
    knt::hashCombine(h, e.reversed ? 1u : 0u);
    return h;
}

std::size_t std::hash<knt::BlinkRange>::operator()(const knt::BlinkRange& b) const noexcept
{
    std::size_t h = std::hash<knt::Uuid>{}(b.id);
    knt::hashCombine(h, knt::hashDouble(b.start));
    knt::hashCombine(h, knt::hashDouble(b.end));
    return h;
}

std::size_t std::hash<knt::TimeSpan>::operator()(const knt::TimeSpan& s) const noexcept
{
    std::size_t h = std::hash<knt::Uuid>{}(s.id);
    knt::hashCombine(h, knt::hashDouble(s.start));
    knt::hashCombine(h, knt::hashDouble(s.end));
    for (const auto& e : s.effects)
        knt::hashCombine(h, std::hash<knt::SpanEffect>{}(e));
    knt::hashCombine(h, static_cast<std::size_t>(s.zoomStart));
    knt::hashCombine(h, static_cast<std::size_t>(s.zoomEnd));
    for (const auto& b : s.cursorBlinkRanges)
        knt::hashCombine(h, std::hash<knt::BlinkRange>{}(b));
    return h;
}

std::size_t std::hash<knt::Pulse>::operator()(const knt::Pulse& p) const noexcept
{
    std::size_t h = std::hash<knt::Uuid>{}(p.id);
    knt::hashCombine(h, knt::hashDouble(p.time));
    std::size_t bits = 0;
    for (auto e : p.effects)
        bits |= std::size_t(1) << static_cast<int>(e);
    knt::hashCombine(h, bits);
    return h;
}

std::size_t std::hash<knt::VideoClip>::operator()(const knt::VideoClip& c) const noexcept
{
    std::size_t h = std::hash<knt::Uuid>{}(c.id);
    for (double v : {c.sceneStart, c.sceneEnd, c.sourceStart})
        knt::hashCombine(h, knt::hashDouble(v));
    knt::hashCombine(h, static_cast<std::size_t>(c.endBehavior));
    knt::hashCombine(h, c.sourceTrimLength ? knt::hashDouble(*c.sourceTrimLength) : std::size_t(0x5bd1e995));
    return h;
}
