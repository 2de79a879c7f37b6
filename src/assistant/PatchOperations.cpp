/*
 * Turns one element of an apply_patch "operations" array into a PatchOperation, and builds the
 * PatchError values that explain a refused batch. The kOps table is the single mapping between
 * each Kind and its wire name, read in both directions: by opName when reporting and by the
 * decoder when parsing. The decoder first resolves "op", then reads only the keys that kind needs,
 * through helpers that throw PatchDecodeError naming the missing or ill-typed key. Keys a kind
 * does not use are ignored, and fields it does not set keep their defaults.
 */
#include "assistant/PatchOperations.h"

namespace knt {

namespace {

// One row of the name table; the pairing is used both to name a kind and to decode a name.
struct OpName {
    PatchOperation::Kind kind;
    const char* name;
};
constexpr OpName kOps[] = {
    {PatchOperation::Kind::setSceneProperty, "set_scene_property"},
    {PatchOperation::Kind::setProperty, "set_property"},
    {PatchOperation::Kind::addKeyframe, "add_keyframe"},
    {PatchOperation::Kind::deleteKeyframe, "delete_keyframe"},
    {PatchOperation::Kind::addPulse, "add_pulse"},
    {PatchOperation::Kind::deletePulse, "delete_pulse"},
    {PatchOperation::Kind::addLayer, "add_layer"},
    {PatchOperation::Kind::deleteLayer, "delete_layer"},
};

// Throws rather than returning an empty value, so every decoded field is present once decoding
// returns.
AssistantJson required(const AssistantJson& object, const char* key)
{
    auto value = object[key];
    if (!value)
        throw PatchDecodeError(std::string("Missing key \"") + key + "\".");
    return *value;
}

std::string requiredString(const AssistantJson& object, const char* key)
{
    auto text = required(object, key).string();
    if (!text)
        throw PatchDecodeError(std::string("Key \"") + key + "\" must be a string.");
    return *text;
}

// A string that does not parse fails with its own text, e.g. "abc" under layer_id gives: Key
// "layer_id" is not a UUID: abc.
Uuid requiredUuid(const AssistantJson& object, const char* key)
{
    const std::string text = requiredString(object, key);
    auto id = Uuid::parse(text);
    if (!id)
        throw PatchDecodeError(std::string("Key \"") + key + "\" is not a UUID: " + text);
    return *id;
}

} // namespace

const char* PatchOperation::opName(Kind kind)
{
    for (const OpName& op : kOps) {
        if (op.kind == kind)
            return op.name;
    }
    // Reached only for a kind with no row in kOps.
    return "";
}

PatchOperation decodePatchOperation(const AssistantJson& element)
{
    if (element.kind() != AssistantJson::Kind::object)
        throw PatchDecodeError("An operation must be an object.");
    const std::string op = requiredString(element, "op");
    PatchOperation out;
    bool known = false;
    // Matching is exact and case-sensitive, so "Delete_layer" finds no row and yields "Unknown op
    // Delete_layer".
    for (const OpName& entry : kOps) {
        if (op == entry.name) {
            out.kind = entry.kind;
            known = true;
            break;
        }
    }
    if (!known)
        throw PatchDecodeError("Unknown op " + op);
    using K = PatchOperation::Kind;
    // Each case reads only its own keys; for instance add_layer reads just "layer", and layerID
    // keeps its default.
    switch (out.kind) {
    case K::setSceneProperty:
        out.property = requiredString(element, "property");
        out.value = required(element, "value");
        break;
    case K::setProperty:
        out.layerID = requiredUuid(element, "layer_id");
        out.property = requiredString(element, "property");
        out.value = required(element, "value");
        break;
    case K::addKeyframe:
        out.layerID = requiredUuid(element, "layer_id");
        out.value = required(element, "keyframe");
        break;
    case K::deleteKeyframe:
        out.layerID = requiredUuid(element, "layer_id");
        out.itemID = requiredUuid(element, "keyframe_id");
        break;
    case K::addPulse:
        out.layerID = requiredUuid(element, "layer_id");
        out.value = required(element, "pulse");
        break;
    case K::deletePulse:
        out.layerID = requiredUuid(element, "layer_id");
        out.itemID = requiredUuid(element, "pulse_id");
        break;
    case K::addLayer:
        out.value = required(element, "layer");
        break;
    case K::deleteLayer:
        out.layerID = requiredUuid(element, "layer_id");
        break;
    }
    return out;
}

PatchError PatchError::layerNotFound(const Uuid& id)
{
    // The first text is what() and plainText() for the model; the second is the longer
    // errorDescription().
    return PatchError(Kind::layerNotFound, "layerNotFound(" + id.toString() + ")",
                      "Layer " + id.toString() + " not found");
}

PatchError PatchError::sceneOutOfRange(std::int64_t index)
{
    return PatchError(Kind::sceneOutOfRange, "sceneOutOfRange(" + std::to_string(index) + ")",
                      "Scene index " + std::to_string(index) + " out of range");
}

// Builds one text used for both forms, e.g. index 2, op "add_layer", what "duplicate id" gives "op
// 2 (add_layer): duplicate id".
PatchError PatchError::refused(std::size_t index, const char* op, const std::string& what)
{
    std::string text = "op " + std::to_string(index) + " (" + op + "): " + what;
    return PatchError(Kind::refused, text, text);
}

std::string PatchError::errorDescription() const
{
    return m_description;
}

} // namespace knt
