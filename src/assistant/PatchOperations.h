#pragma once

// The eight edits the model may send through apply_patch, and the errors of applying them.

#include "assistant/AssistantJson.h"
#include "model/Uuid.h"

#include <stdexcept>
#include <string>

namespace knt {

struct PatchOperation {
    enum class Kind {
        setSceneProperty,
        setProperty,
        addKeyframe,
        deleteKeyframe,
        addPulse,
        deletePulse,
        addLayer,
        deleteLayer
    };
    Kind kind = Kind::setSceneProperty;
    Uuid layerID;         // layer-addressed cases
    std::string property; // the two set cases
    AssistantJson value;  // set cases: the value; add cases: the keyframe, pulse or layer
    Uuid itemID;          // deleteKeyframe, deletePulse

    // "set_scene_property", …, "delete_layer".
    static const char* opName(Kind kind);
    const char* opName() const { return opName(kind); }
};

// A malformed operation; what() names the key ("Missing key \"value\".", "Unknown op Delete_layer").
class PatchDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one element of "operations". Identifiers must be canonical UUIDs (either letter case).
PatchOperation decodePatchOperation(const AssistantJson& element);

// Why a batch was not applied.
class PatchError : public std::runtime_error {
public:
    enum class Kind { layerNotFound, sceneOutOfRange, refused };

    static PatchError layerNotFound(const Uuid& id);
    static PatchError sceneOutOfRange(std::int64_t index);
    // An operation that would lose data, break the document or change nothing while counting as
    // done: "op <k> (<op>): <what>".
    static PatchError refused(std::size_t index, const char* op, const std::string& what);

    Kind kind() const { return m_kind; }
    // "Layer <UUID> not found", "Scene index 3 out of range", or the refusal.
    std::string errorDescription() const;
    // What the model reads: "layerNotFound(<UUID>)", "sceneOutOfRange(3)", or the refusal.
    std::string plainText() const { return what(); }

private:
    PatchError(Kind kind, std::string plain, std::string description)
        : std::runtime_error(std::move(plain)), m_kind(kind), m_description(std::move(description))
    { }
    Kind m_kind;
    std::string m_description;
};

} // namespace knt
