/*
 * Builds the small document that the patch fuzzer edits and that the patch seeds address. Fixed
 * ids for its layers, one keyframe and one pulse are spliced into a JSON text, and
 * patchFixtureDocument reads that text through the editor's own document reader. The seeds written
 * by make_fuzz_seeds and the fuzzer's starting document both come from here, so an id changed here
 * changes which layer, keyframe or pulse each seed targets.
 */
#pragma once

// The small document that the patch fuzzer edits, with fixed ids so that seeds can address its
// layers, keyframes and pulses.

#include "model/Document.h"
#include "model/Json.h"

#include <string>

namespace knt::fuzz {

inline constexpr const char* kCardID = "A1000000-0000-4000-8000-000000000001";
inline constexpr const char* kTitleID = "A1000000-0000-4000-8000-000000000002";
inline constexpr const char* kGroupID = "A1000000-0000-4000-8000-000000000003";
inline constexpr const char* kDotID = "A1000000-0000-4000-8000-000000000004";
inline constexpr const char* kPointerID = "A1000000-0000-4000-8000-000000000005";
inline constexpr const char* kCardKeyframeID = "B1000000-0000-4000-8000-000000000001";
inline constexpr const char* kTitlePulseID = "C1000000-0000-4000-8000-000000000001";

inline std::string patchFixtureJson()
{
    // Version 2, one 1280 by 720 scene at 30 fps lasting 4 seconds. Card, Title, Group and Pointer
    // are top-level layers, and Dot is nested inside Group. The scene and span ids are written
    // inline, since no seed addresses them.
    return std::string(R"({"activeSceneIndex":0,"version":2,"scenes":[{
  "id":"D1000000-0000-4000-8000-000000000001","name":"Fixture","width":1280,"height":720,"fps":30,
  "duration":4,"endPause":0,"background":{"r":1,"g":1,"b":1,"a":1},
  "layers":[
    {"id":")") +
        kCardID + R"(","kind":"rectangle","name":"Card","cornerRadius":12,
     "keyframes":[{"id":")" +
        kCardKeyframeID + R"(","property":"x","time":1,"value":{"number":{"_0":200}},
                   "easing":{"easeInOut":{}},"wait":0}],
     "spans":[{"id":"E1000000-0000-4000-8000-000000000001","start":0,"end":4,"effects":[],
               "cursorBlinkRanges":[],"zoomStart":"zoom","zoomEnd":"zoom"}]},
    {"id":")" +
        kTitleID + R"(","kind":"text","name":"Title","text":"Hello",
     "pulses":[{"id":")" +
        kTitlePulseID + R"(","time":2,"effects":["scale"]}]},
    {"id":")" +
        kGroupID + R"(","kind":"group","name":"Group","children":[
       {"id":")" +
        kDotID + R"(","kind":"ellipse","name":"Dot"}]},
    {"id":")" +
        kPointerID + R"(","kind":"cursor","name":"Pointer"}
  ]}]})";
}

// The fixture read as the editor reads a file; throws if the model no longer reads it cleanly.
inline TweenDocument patchFixtureDocument()
{
    const std::string text = patchFixtureJson();
    // Any issue in the reading report is thrown, so a fixture that the reader no longer takes
    // unchanged fails at the first call, before it can seed anything.
    DecodedDocument decoded = TweenDocument::decode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!decoded.report.empty())
        throw DecodeError("patch fixture: " + decoded.report.toString());
    return std::move(decoded.document);
}

} // namespace knt::fuzz
