/*
 * Encodes keyframe values and keyframes as JSON, decodes them again, and hashes both. A KeyValue
 * is written as a one-key object named by its case. The case-name table, the Kind enum and the
 * variant share one index order, so kind() can index the name table directly. Keyframe::fromJson
 * reads the required property, time and value before recording anything in the caller's report;
 * id, easing and wait then fall back to a new Keyframe's defaults. The hashes combine the same
 * fields that the defaulted operator== compares.
 */
#include "model/Keyframe.h"

namespace knt {

namespace {

static_assert(entriesInDeclarationOrder<AnimatableProperty>());

// Indexed by KeyValue::Kind, which is the variant's alternative index, so all three orders must
// stay the same; e.g. Kind::size is 3 and names "size".
constexpr std::string_view kKeyValueCases[] = {"number", "color", "point", "size", "shadow", "cursor", "fontName"};

} // namespace

std::string_view caseName(KeyValue::Kind kind)
{
    return kKeyValueCases[static_cast<std::size_t>(kind)];
}

KeyValue::Kind valueKindFor(AnimatableProperty property)
{
    // Only color, shadow, cursor, fontName and number come from here, so no property animates a
    // point or size; e.g. stroke gives color, and opacity falls to number.
    switch (property) {
    case AnimatableProperty::fill:
    case AnimatableProperty::stroke:
    case AnimatableProperty::textColor:
        return KeyValue::Kind::color;
    case AnimatableProperty::shadow:
        return KeyValue::Kind::shadow;
    case AnimatableProperty::cursorVariant:
        return KeyValue::Kind::cursor;
    case AnimatableProperty::fontName:
        return KeyValue::Kind::fontName;
    default:
        return KeyValue::Kind::number;
    }
}

// ---- KeyValue --------------------------------------------------------------------------------

Json KeyValue::toJson() const
{
    Json payload;
    // Each branch dereferences the accessor of the case kind() reported, so the pointer it reads
    // is non-null.
    switch (kind()) {
    case Kind::number:
        payload = jsonNumber(*asNumber());
        break;
    case Kind::color:
        payload = asColor()->toJson();
        break;
    case Kind::point:
        payload = knt::toJson(*asPoint());
        break;
    case Kind::size:
        payload = knt::toJson(*asSize());
        break;
    case Kind::shadow:
        payload = enumToJson(*asShadow());
        break;
    case Kind::cursor:
        payload = enumToJson(*asCursor());
        break;
    case Kind::fontName:
        payload = *asFontName();
        break;
    }
    return oneCase(caseName(kind()), Json{{"_0", std::move(payload)}});
}

KeyValue KeyValue::fromJson(const Json& value)
{
    const OneCase oc = readOneCase(value, std::span<const std::string_view>(kKeyValueCases));
    // The payload must hold "_0", and requireKey fails before any case name is tested.
    const Json& v = requireKey(oc.payload, "_0");
    if (oc.name == "number")
        return number(readNumber(v));
    if (oc.name == "color")
        return color(ColorRGBA::fromJson(v));
    if (oc.name == "point")
        return point(pointFromJson(v));
    if (oc.name == "size")
        return size(sizeFromJson(v));
    if (oc.name == "shadow")
        return shadow(enumFromJson<ShadowPreset>(v));
    if (oc.name == "cursor")
        return cursor(enumFromJson<CursorVariant>(v));
    // Names are tested in table order; any name not matched above is read as a font name.
    return fontName(readString(v));
}

KeyValue KeyValue::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    // Decoding comes first, so a value that throws leaves report untouched.
    KeyValue v = fromJson(value);
    const std::string_view name = caseName(v.kind());
    reportKeysBesideCase(value, name, report, path);
    // The key exists, because fromJson just read this case from it.
    const Json& payload = *findKey(value, name);
    const std::string payloadPath = childPath(path, name);
    static const KnownKeys kPayload{"_0"};
    reportUnknownKeys(payload, kPayload, report, payloadPath);
    // A colour is read a second time only so that its own unknown keys are reported; the result is
    // dropped because v already holds the colour.
    if (v.kind() == Kind::color)
        ColorRGBA::fromJson(*findKey(payload, "_0"), report, childPath(payloadPath, "_0"));
    return v;
}

// ---- Keyframe --------------------------------------------------------------------------------

Keyframe::Keyframe(AnimatableProperty property, double time, KeyValue value, Easing easing, double wait, Uuid id)
    : id(id), property(property), time(time), value(std::move(value)), easing(easing), wait(wait)
{ }

Json Keyframe::toJson() const
{
    Json o = Json::object();
    o["id"] = id.toString();
    o["property"] = std::string(toRaw(property));
    o["time"] = jsonNumber(time);
    o["value"] = value.toJson();
    o["easing"] = easing.toJson();
    o["wait"] = jsonNumber(wait);
    return o;
}

Keyframe Keyframe::fromJson(const Json& value)
{
    // Findings that don't throw are collected here and discarded.
    DecodeReport ignored;
    return fromJson(value, ignored, "");
}

Keyframe Keyframe::fromJson(const Json& value, DecodeReport& report, const std::string& path)
{
    readObject(value);
    // Required parts first, so that a failing keyframe records nothing of its own.
    Keyframe k;
    try {
        // Errors are rethrown with the key name prefixed so the message says which key failed;
        // value gets the same treatment.
        k.property = enumFromJson<AnimatableProperty>(requireKey(value, "property"));
    } catch (const DecodeError& e) {
        throw DecodeError(std::string("Key \"property\": ") + e.what());
    }
    k.time = requireNumber(value, "time");
    DecodeReport ofValue; // kept once the keyframe reads
    try {
        k.value = KeyValue::fromJson(requireKey(value, "value"), ofValue, childPath(path, "value"));
    } catch (const DecodeError& e) {
        throw DecodeError(std::string("Key \"value\": ") + e.what());
    }
    static const KnownKeys kKeyframeKeys{"id", "property", "time", "value", "easing", "wait"};
    // Reached only after property, time and value have read; unknown keys are listed first, then
    // the value's own findings.
    reportUnknownKeys(value, kKeyframeKeys, report, path);
    report.append(std::move(ofValue));
    // k still holds a new Keyframe's random id, easeInOut and 0, which stay when these keys are
    // missing or unreadable.
    readId(value, k.id, report, path);
    readField(
        value, "easing", k.easing,
        [&](const Json& v) { return Easing::fromJson(v, report, childPath(path, "easing")); }, report, path);
    readField(value, "wait", k.wait, readNumber, report, path);
    return k;
}

} // namespace knt

std::size_t std::hash<knt::KeyValue>::operator()(const knt::KeyValue& v) const noexcept
{
    // Seeded with the alternative index, so equal payload bits in different cases, such as the
    // same enum value as shadow or as cursor, hash apart.
    std::size_t h = v.value.index();
    std::visit(
        [&h](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // The remaining alternatives, ShadowPreset and CursorVariant, hash by their underlying
            // value.
            if constexpr (std::is_same_v<T, double>)
                knt::hashCombine(h, knt::hashDouble(x));
            else if constexpr (std::is_same_v<T, knt::ColorRGBA>)
                knt::hashCombine(h, std::hash<knt::ColorRGBA>{}(x));
            else if constexpr (std::is_same_v<T, knt::Point>) {
                knt::hashCombine(h, knt::hashDouble(x.x));
                knt::hashCombine(h, knt::hashDouble(x.y));
            } else if constexpr (std::is_same_v<T, knt::Size>) {
                knt::hashCombine(h, knt::hashDouble(x.width));
                knt::hashCombine(h, knt::hashDouble(x.height));
            } else if constexpr (std::is_same_v<T, std::string>)
                knt::hashCombine(h, std::hash<std::string>{}(x));
            else
                knt::hashCombine(h, static_cast<std::size_t>(x));
        },
        v.value);
    return h;
}

std::size_t std::hash<knt::Keyframe>::operator()(const knt::Keyframe& k) const noexcept
{
    // Covers all six members the defaulted operator== compares, so equal keyframes hash equal;
    // property enters through its raw name.
    std::size_t h = std::hash<knt::Uuid>{}(k.id);
    knt::hashCombine(h, std::hash<std::string_view>{}(knt::toRaw(k.property)));
    knt::hashCombine(h, knt::hashDouble(k.time));
    knt::hashCombine(h, std::hash<knt::KeyValue>{}(k.value));
    knt::hashCombine(h, std::hash<knt::Easing>{}(k.easing));
    knt::hashCombine(h, knt::hashDouble(k.wait));
    return h;
}
