#pragma once

// The layer record and its JSON coding.
// LayerKind (Layer.Kind) lives in Enums.h and is available through this header.

#include "model/Color.h"
#include "model/Enums.h"
#include "model/Geometry.h"
#include "model/Json.h"
#include "model/Keyframe.h"
#include "model/TimedItems.h"
#include "model/Uuid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace knt {

// Embedded bytes (image data, bookmarks): shared and immutable, so copying a layer is cheap.
// nullptr means absent (not the same as an empty byte string).
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

inline SharedBytes makeSharedBytes(std::vector<std::uint8_t> bytes)
{
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// Content equality of two optional byte strings (both absent, or both present and equal).
bool sameBytes(const SharedBytes& a, const SharedBytes& b);

struct Layer {
    using Kind = LayerKind;

    Uuid id = Uuid::random();                                                    // 1
    std::string name = "Layer";                                                  // 2
    LayerKind kind = LayerKind::rectangle;                                       // 3
    Transform transform;                                                         // 4
    ColorRGBA fill{0.2, 0.5, 1, 1};                                              // 5
    ColorRGBA stroke{0, 0, 0, 1};                                                // 6
    double strokeWidth = 0;                                                      // 7
    bool strokeOutside = false;                                                  // 8
    bool perSideStroke = false;                                                  // 9
    double strokeWidthTop = 0;                                                   // 10
    double strokeWidthRight = 0;                                                 // 11
    double strokeWidthBottom = 0;                                                // 12
    double strokeWidthLeft = 0;                                                  // 13
    double opacity = 1;                                                          // 14
    Size size{200, 200};                                                         // 15
    double cornerRadius = 0;                                                     // 16
    std::vector<PathCommand> path;                                               // 17
    SharedBytes imageData;                                                       // 18 (absent)
    bool blackKey = false;                                                       // 19
    double blackKeyInsetX = 0;                                                   // 20
    double blackKeyInsetY = 0;                                                   // 21
    CropMode cropMode = CropMode::none;                                          // 22
    Rect cropRect{0, 0, 1, 1};                                                   // 23
    double gradientWarpSpeed = 1;                                                // 24
    double gradientPulseAmount = 0.5;                                            // 25
    std::string videoURL;                                                        // 26
    double videoDuration = 0;                                                    // 27
    VideoClip videoClip;                                                         // 28 (its own new id)
    SharedBytes videoBookmark;                                                   // 29 (absent)
    CursorVariant cursorVariant = CursorVariant::arrow;                          // 30
    bool nameFollowsCursorVariant = true;                                        // 31
    bool nameFollowsText = true;                                                 // 32
    bool nameFollowsLineShape = true;                                            // 33
    bool nameFollowsShape = true;                                                // 34
    std::string text = "Text";                                                   // 35
    double fontSize = 32;                                                        // 36
    std::string fontName;                                                        // 37
    ColorRGBA textColor{0, 0, 0, 1};                                             // 38
    bool textAutoFit = true;                                                     // 39
    bool textColorHarmonize = false;                                             // 40
    bool textUserResized = false;                                                // 41
    double textPadX = 0;                                                         // 42
    double textPadY = 0;                                                         // 43
    TextAlignment textAlignment = TextAlignment::center;                         // 44
    TextVerticalAlignment textVerticalAlignment = TextVerticalAlignment::center; // 45
    ShadowPreset shadow = ShadowPreset::none;                                    // 46
    bool isHidden = false;                                                       // 47
    bool isLocked = false;                                                       // 48
    ZoomType zoomType = ZoomType::fullScreen;                                    // 49
    bool pipRendition = false;                                                   // 50
    std::vector<Layer> children;                                                 // 51
    std::vector<Keyframe> keyframes;                                             // 52
    GroupLayout groupLayout = GroupLayout::freeform;                             // 53
    double groupGap = 8;                                                         // 54
    GroupSizeMode groupSizeMode = GroupSizeMode::dynamic;                        // 55
    bool groupFixedLocked = true;                                                // 56
    GroupAlignment groupAlignment = GroupAlignment::start;                       // 57
    std::optional<CursorVariant> cursorHoverOverride;                            // 58
    std::vector<TimeSpan> spans;                                                 // 59
    std::vector<Pulse> pulses;                                                   // 60
    LineShape lineShape = LineShape::freeform;                                   // 61
    double lineArcBend = 0.5;                                                    // 62
    bool lineArcReversed = false;                                                // 63
    double lineWaveFrequency = 3;                                                // 64
    double lineWaveAmplitude = 0.6;                                              // 65
    std::vector<Point> linePoints;                                               // 66
    bool lineArrowStart = false;                                                 // 67
    bool lineArrowEnd = false;                                                   // 68
    bool lineCurved = false;                                                     // 69
    // Evaluation state (fields 70–73): written only by span-effect evaluation, never saved or read.
    double lineDrawProgress = 1;                   // 70
    bool lineDrawReversed = false;                 // 71
    bool textCursorVisible = true;                 // 72
    std::optional<std::int64_t> textTypeOnVisible; // 73
    bool textCursorBlinks = false;                 // 74

    // Reads a layer tolerantly: fails (DecodeError) only when `value` is
    // not an object, or (NestingTooDeepError) when children nest deeper than kMaxLayerDepth below
    // `depth`. Present-but-unreadable fields fall back and are recorded in `report`; an unreadable
    // element of keyframes, spans, pulses, path, linePoints or children is dropped and recorded, the
    // other elements are kept. `path` is the JSON-pointer-like location of `value` ("" for a root).
    // `depth` is this layer's nesting level (0 for a scene's top-level layer).
    static Layer fromJson(const Json& value, DecodeReport& report, const std::string& path = "");
    // `seenIds` (optional) holds the ids of the layers read so far in the same scene: a layer whose id
    // is among them gets a fresh one, recorded in the report, so ids stay unique within a scene.
    static Layer fromJson(const Json& value, DecodeReport& report, const std::string& path, int depth,
                          std::unordered_set<Uuid>* seenIds = nullptr);

    // The 70 saved keys (imageData, videoBookmark, cursorHoverOverride only when present); never the
    // evaluation state. Throws EncodeError on a non-finite number or on children nested deeper than
    // kMaxLayerDepth.
    Json toJson() const;

    // The JSON keys Layer::toJson writes, in the file format's order (70 keys).
    static const std::vector<std::string_view>& codingKeys();
};

// The nesting level of the deepest layer in `layers` (0 when none holds children, -1 when empty).
// The writer accepts levels up to kMaxLayerDepth; edits keep every scene within it.
int deepestLayerLevel(const std::vector<Layer>& layers);
// True when the layers nest deeper than the writer accepts.
inline bool nestsTooDeep(const std::vector<Layer>& layers)
{
    return deepestLayerLevel(layers) > kMaxLayerDepth;
}

// Field-by-field equality of all 74 fields (bytes by content). The document never compares
// layers; offered for tests and change detection.
bool operator==(const Layer& l, const Layer& r);
// Equality of the 70 saved fields only (evaluation state ignored).
bool sameSavedFields(const Layer& l, const Layer& r);

} // namespace knt
