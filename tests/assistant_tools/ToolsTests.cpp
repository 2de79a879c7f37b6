#include "assistant/PatchEngine.h"
#include "assistant/ToolCatalog.h"
#include "assistant/ToolExecutor.h"
#include "model/Document.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

namespace knt {
namespace {

AssistantJson J(const std::string& text)
{
    return AssistantJson::parse(text);
}

TEST(ToolTexts, ExactBytesAndSchemas)
{
    using namespace AssistantToolCatalog;
    EXPECT_EQ(getDocument().description.size(), 216u);
    EXPECT_EQ(applyPatch().description.size(), 333u);
    EXPECT_EQ(AssistantSchema::documentReference().size(), 5880u);
    const std::string& prompt = AssistantSchema::systemPrompt();
    ASSERT_EQ(prompt.size(), 7616u);
    EXPECT_EQ(prompt[1736], '#');
    EXPECT_EQ(
        QCryptographicHash::hash(QByteArray::fromStdString(prompt), QCryptographicHash::Sha256).toHex().toStdString(),
        "89f9aaadc663f542c4d8bb43b337733c9614085b218a7e368a4345dc04c92c3c");
    EXPECT_NE(prompt.find("a Linux motion-graphics editor"), std::string::npos);
    ASSERT_EQ(all().size(), 2u);
    EXPECT_EQ(all()[0].name, "get_document");
    EXPECT_EQ(all()[1].name, "apply_patch");
    EXPECT_EQ(getDocument().inputSchema, J(R"({"type":"object","properties":{}})"));
    EXPECT_EQ(
        applyPatch().inputSchema,
        J(R"({"type":"object","properties":{"operations":{"type":"array","items":{"type":"object"}}},"required":["operations"]})"));
}

TEST(PatchDecoding, OperationsAndTheirErrors)
{
    const std::string id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    auto op = decodePatchOperation(J(R"({"op":"delete_layer","layer_id":")" + id + "\"}"));
    EXPECT_EQ(op.kind, PatchOperation::Kind::deleteLayer);
    EXPECT_EQ(op.layerID.toString(), id);
    auto lower = decodePatchOperation(J(R"({"op":"delete_keyframe","layer_id":")" + id +
                                        R"(","keyframe_id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})"));
    EXPECT_EQ(lower.itemID.toString(), id);
    auto nullValue =
        decodePatchOperation(J(R"({"op":"set_property","layer_id":")" + id + R"(","property":"x","value":null})"));
    EXPECT_TRUE(nullValue.value.isNull());
    auto extra = decodePatchOperation(J(R"({"op":"set_scene_property","layer_id":"x","property":"fps","value":30})"));
    EXPECT_EQ(extra.kind, PatchOperation::Kind::setSceneProperty);
    EXPECT_EQ(decodePatchOperation(J(R"({"op":"add_layer","layer":7})")).kind, PatchOperation::Kind::addLayer);

    struct Bad {
        std::string json, message;
    };
    const Bad bad[] = {
        {R"({"op":"Delete_layer","layer_id":")" + id + "\"}", "Unknown op Delete_layer"},
        {R"({"op":"set_property","layer_id":")" + id + R"(","property":"x"})", "Missing key \"value\"."},
        {R"({"op":"delete_layer","layer_id":"{)" + id + "}\"}", "Key \"layer_id\" is not a UUID: {" + id + "}"},
        {R"({"layer_id":"x"})", "Missing key \"op\"."},
    };
    for (const Bad& b : bad) {
        try {
            decodePatchOperation(J(b.json));
            ADD_FAILURE() << b.json;
        } catch (const PatchDecodeError& e) {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
    }
    EXPECT_EQ(PatchError::sceneOutOfRange(3).errorDescription(), "Scene index 3 out of range");
    EXPECT_EQ(PatchError::layerNotFound(*Uuid::parse(id)).errorDescription(), "Layer " + id + " not found");
}

// Scene 1 duplicates scene 0 with the same ids; scene 1 is active. A group holds a group holding a
// text; an image layer sits at the top.
struct Fixture {
    TweenDocument doc;
    Uuid group, inner, text, image, rect;

    Fixture()
    {
        TweenScene scene;
        scene.duration = 10;
        Layer textLayer;
        textLayer.kind = LayerKind::text;
        textLayer.name = "Title";
        textLayer.keyframes = {Keyframe(AnimatableProperty::opacity, 0, KeyValue::number(0)),
                               Keyframe(AnimatableProperty::opacity, 1, KeyValue::number(1)),
                               Keyframe(AnimatableProperty::x, 0, KeyValue::number(10))};
        text = textLayer.id;
        Layer innerGroup;
        innerGroup.kind = LayerKind::group;
        innerGroup.children = {textLayer};
        inner = innerGroup.id;
        Layer outer;
        outer.kind = LayerKind::group;
        outer.children = {innerGroup};
        group = outer.id;
        Layer img;
        img.kind = LayerKind::image;
        img.imageData = makeSharedBytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
        image = img.id;
        Layer r;
        rect = r.id;
        scene.layers = {outer, img, r};
        TweenScene copy = scene;
        copy.id = Uuid::random();
        doc.scenes = {scene, copy};
        doc.activeSceneIndex = 1;
    }
    std::string sceneJson(int i) const { return dumpSorted(doc.scenes[i].toJson()); }
};

PatchOperation parseOp(const std::string& json)
{
    return decodePatchOperation(J(json));
}

std::string idOf(const Uuid& id)
{
    return id.toString();
}

TEST(PatchEngineTests, EditsTheActiveSceneOnly)
{
    Fixture f;
    const std::string scene0 = f.sceneJson(0);
    const std::string lowerText = QString::fromStdString(idOf(f.text)).toLower().toStdString();
    const std::vector<PatchOperation> ops{
        parseOp(R"({"op":"set_property","layer_id":")" + lowerText + R"(","property":"opacity","value":0.5})"),
        parseOp(R"({"op":"add_keyframe","layer_id":")" + idOf(f.text) +
                R"(","keyframe":{"property":"x","time":2,"value":{"number":{"_0":5}}}})"),
        parseOp(R"({"op":"add_keyframe","layer_id":")" + idOf(f.text) +
                R"(","keyframe":{"property":"x","time":3,"value":{"number":{"_0":6}}}})"),
        parseOp(R"({"op":"delete_keyframe","layer_id":")" + idOf(f.text) +
                R"(","keyframe_id":"00000000-0000-4000-8000-000000000000"})"),
        parseOp(R"({"op":"delete_layer","layer_id":")" + idOf(f.rect) + "\"}"),
        parseOp(R"({"op":"add_layer","layer":{"kind":"ellipse","name":"Dot"}})"),
        parseOp(R"({"op":"set_scene_property","property":"fps","value":30})"),
    };
    EXPECT_EQ(applyPatchOperations(ops, f.doc), 7);
    EXPECT_EQ(f.sceneJson(0), scene0);
    const TweenScene& s = f.doc.scenes[1];
    const Layer& text = s.layers[0].children[0].children[0];
    EXPECT_EQ(text.opacity, 0.5);
    ASSERT_EQ(text.keyframes.size(), 5u);
    EXPECT_EQ(text.keyframes[3].time, 2);
    EXPECT_EQ(text.keyframes[4].time, 3);
    ASSERT_EQ(s.layers.size(), 3u);
    EXPECT_EQ(s.layers.back().name, "Dot");
    EXPECT_EQ(s.fps, 30);

    f.doc.activeSceneIndex = 5;
    const std::string before = dumpSorted(f.doc.scenes[1].toJson());
    try {
        applyPatchOperations({parseOp(R"({"op":"delete_layer","layer_id":")" + idOf(f.image) + "\"}")}, f.doc);
        ADD_FAILURE();
    } catch (const PatchError& e) {
        EXPECT_EQ(e.plainText(), "sceneOutOfRange(5)");
    }
    EXPECT_EQ(dumpSorted(f.doc.scenes[1].toJson()), before);
}

TEST(PatchEngineTests, RefusedBatchesLeaveTheDocumentAlone)
{
    const std::string bigNesting = [] {
        std::string layer = R"({"kind":"rectangle"})";
        for (int i = 0; i < 70; ++i)
            layer = R"({"kind":"group","children":[)" + layer + "]}";
        return layer;
    }();
    struct Case {
        std::string name;
        std::function<std::string(const Fixture&)> op;
        std::string expect; // a part of the refusal
    };
    const std::vector<Case> cases{
        {"keyframe without time",
         [](const Fixture& f) {
             return R"({"op":"add_keyframe","layer_id":")" + idOf(f.text) +
                 R"(","keyframe":{"property":"x","value":{"number":{"_0":5}}}})";
         },
         "op 1 (add_keyframe): /layers/0/children/0/children/0/keyframes"},
        {"one bad keyframe",
         [](const Fixture& f) {
             return R"({"op":"set_property","layer_id":")" + idOf(f.text) +
                 R"(","property":"keyframes","value":[{"x":1}]})";
         },
         "op 1 (set_property)"},
        {"unreadable opacity",
         [](const Fixture& f) {
             return R"({"op":"set_property","layer_id":")" + idOf(f.text) + R"(","property":"opacity","value":"half"})";
         },
         "opacity"},
        {"typo",
         [](const Fixture& f) {
             return R"({"op":"set_property","layer_id":")" + idOf(f.text) + R"(","property":"opactiy","value":1})";
         },
         "unknown layer property \"opactiy\""},
        {"scene typo",
         [](const Fixture&) { return std::string(R"({"op":"set_scene_property","property":"frameRate","value":30})"); },
         "unknown scene property \"frameRate\""},
        {"layer 7", [](const Fixture&) { return std::string(R"({"op":"add_layer","layer":7})"); },
         "a layer must be an object"},
        {"reused id",
         [](const Fixture& f) {
             return R"({"op":"add_layer","layer":{"id":")" + idOf(f.image) + R"(","kind":"rectangle"}})";
         },
         "already used"},
        {"scene id",
         [](const Fixture&) { return std::string(R"({"op":"set_scene_property","property":"id","value":"x"})"); },
         "cannot be changed"},
        {"negative duration",
         [](const Fixture&) { return std::string(R"({"op":"set_scene_property","property":"duration","value":-1})"); },
         "duration must be above 0"},
        {"fps 0",
         [](const Fixture&) { return std::string(R"({"op":"set_scene_property","property":"fps","value":0})"); },
         "fps must be at least 1"},
        {"deep nesting", [&](const Fixture&) { return R"({"op":"add_layer","layer":)" + bigNesting + "}"; },
         "op 1 (add_layer)"},
        {"missing layer",
         [](const Fixture&) {
             return std::string(
                 R"({"op":"set_property","layer_id":"00000000-0000-4000-8000-000000000001","property":"x","value":1})");
         },
         "layerNotFound(00000000-0000-4000-8000-000000000001)"},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string before = dumpSorted(f.doc.scenes[1].toJson());
        const std::vector<PatchOperation> ops{
            parseOp(R"({"op":"set_property","layer_id":")" + idOf(f.rect) + R"(","property":"opacity","value":0.7})"),
            parseOp(c.op(f))};
        try {
            applyPatchOperations(ops, f.doc);
            ADD_FAILURE() << c.name;
        } catch (const PatchError& e) {
            EXPECT_NE(e.plainText().find(c.expect), std::string::npos) << c.name << ": " << e.plainText();
        }
        EXPECT_EQ(dumpSorted(f.doc.scenes[1].toJson()), before) << c.name;
    }
}

// Deletes, id changes and replaced children move layers within one batch: every later operation
// still finds its layer, and the batch ends as its operations applied one at a time.
TEST(PatchEngineTests, ABatchEndsAsItsOperationsOneByOne)
{
    TweenDocument doc;
    TweenScene& scene = doc.scenes.front();
    std::vector<Uuid> top, kids;
    for (int i = 0; i < 5; ++i) {
        Layer layer;
        layer.name = "Top " + std::to_string(i);
        if (i == 2) {
            layer.kind = LayerKind::group;
            for (int c = 0; c < 4; ++c) {
                Layer child;
                child.name = "Child " + std::to_string(c);
                child.keyframes = {Keyframe(AnimatableProperty::x, 0, KeyValue::number(c))};
                kids.push_back(child.id);
                layer.children.push_back(child);
            }
        }
        top.push_back(layer.id);
        scene.layers.push_back(layer);
    }
    const std::string renamed = "4A2B8C6D-0000-4000-8000-00000000000A";
    const std::string fresh = "4A2B8C6D-0000-4000-8000-00000000000B";
    auto on = [](const Uuid& id, const std::string& rest) {
        return parseOp(R"({"op":")" + rest.substr(0, rest.find('|')) + R"(","layer_id":")" + idOf(id) + "\"" +
                       rest.substr(rest.find('|') + 1) + "}");
    };
    const std::vector<PatchOperation> ops{
        on(kids[0], "delete_layer|"),
        on(kids[2], R"(set_property|,"property":"opacity","value":0.25)"),
        on(top[0], "delete_layer|"),
        on(top[3], R"(set_property|,"property":"id","value":")" + renamed + "\""),
        parseOp(R"({"op":"set_property","layer_id":")" + renamed + R"(","property":"opacity","value":0.5})"),
        on(kids[3], R"(add_keyframe|,"keyframe":{"property":"y","time":1,"value":{"number":{"_0":2}}})"),
        on(kids[3], R"(delete_keyframe|,"keyframe_id":")" + idOf(scene.layers[2].children[3].keyframes[0].id) + "\""),
        on(top[2], R"(set_property|,"property":"children","value":[{"id":")" + fresh + R"(","name":"New"}])"),
        parseOp(R"({"op":"set_property","layer_id":")" + fresh + R"(","property":"opacity","value":0.75})"),
        parseOp(R"({"op":"add_layer","layer":{"id":")" + idOf(top[0]) + R"(","name":"Back again"}})"),
        on(top[4], "delete_layer|"),
        on(top[1], R"(set_property|,"property":"name","value":"Still here")"),
    };
    const TweenDocument original = doc;
    TweenDocument oneByOne = doc;
    for (const PatchOperation& op : ops)
        applyPatchOperations({op}, oneByOne);
    ASSERT_EQ(applyPatchOperations(ops, doc), int(ops.size()));
    // (Layers added without a video clip get one of a new id each time they are read.)
    const auto withoutClips = [](const TweenScene& s) {
        TweenScene copy = s;
        const std::function<void(std::vector<Layer>&)> clear = [&](std::vector<Layer>& layers) {
            for (Layer& layer : layers) {
                layer.videoClip.id = Uuid();
                clear(layer.children);
            }
        };
        clear(copy.layers);
        return dumpSorted(copy.toJson());
    };
    EXPECT_EQ(withoutClips(doc.scenes[0]), withoutClips(oneByOne.scenes[0]));
    const std::vector<Layer>& layers = doc.scenes[0].layers;
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[1].children.front().opacity, 0.75);
    EXPECT_EQ(layers[2].opacity, 0.5);
    EXPECT_EQ(layers[3].name, "Back again");

    // Ids gone with their layers are not found; a refusal names the layer's place as it is then.
    for (const auto& [batch, expect] : std::vector<std::pair<std::vector<PatchOperation>, std::string>>{
             {{on(top[2], "delete_layer|"), on(kids[1], R"(set_property|,"property":"opacity","value":1)")},
              "layerNotFound(" + idOf(kids[1]) + ")"},
             {{on(top[1], R"(set_property|,"property":"id","value":")" + fresh + "\""),
               on(top[1], R"(set_property|,"property":"opacity","value":1)")},
              "layerNotFound(" + idOf(top[1]) + ")"},
             {{on(top[0], "delete_layer|"), on(top[1], "delete_layer|"),
               on(top[2], R"(set_property|,"property":"opacity","value":"half")")},
              "op 2 (set_property): /layers/0/opacity"},
             {{on(kids[0], "delete_layer|"), on(kids[3], R"(add_keyframe|,"keyframe":{"property":"y"})")},
              "op 1 (add_keyframe): /layers/2/children/2/keyframes/1: dropped:"},
         }) {
        TweenDocument copy = original;
        const std::string before = dumpSorted(copy.scenes[0].toJson());
        try {
            applyPatchOperations(batch, copy);
            ADD_FAILURE() << expect;
        } catch (const PatchError& e) {
            EXPECT_NE(e.plainText().find(expect), std::string::npos) << e.plainText();
        }
        EXPECT_EQ(dumpSorted(copy.scenes[0].toJson()), before);
    }
}

TEST(PatchEngineTests, ShowcaseScenesRoundTripClean)
{
    QFile file(test::sourceDir() + "/examples/showcase.knt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    auto decoded = TweenDocument::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    for (const TweenScene& scene : decoded.document.scenes) {
        DecodeReport report;
        const TweenScene again = TweenScene::fromJson(scene.toJson(), report);
        EXPECT_TRUE(report.empty()) << report.toString();
        EXPECT_EQ(dumpSorted(again.toJson()), dumpSorted(scene.toJson()));
    }
}

TEST(ToolExecutorTests, CallsAndResults)
{
    Fixture f;
    int applyCalls = 0;
    AssistantToolContext ctx;
    ctx.readActiveSceneJSON = [&] {
        Json envelope{{"active_scene_index", 1}, {"scene", f.doc.scenes[1].toJson()}};
        envelope["scene"]["layers"][0]["children"][0]["imageData"] = "";
        return envelope.dump();
    };
    ctx.applyPatch = [&](const std::vector<PatchOperation>& ops) {
        ++applyCalls;
        TweenDocument copy = f.doc;
        const int n = applyPatchOperations(ops, copy);
        f.doc = copy;
        return n;
    };
    const AssistantToolExecutor executor(ctx);
    EXPECT_EQ(executor.execute("Get_document", J("{}")), (ToolResult{"unknown tool: Get_document", true}));
    EXPECT_EQ(executor.execute("apply_patch", J(R"({"operations":[]})")),
              (ToolResult{"applied 0 operation(s)", false}));
    EXPECT_EQ(applyCalls, 1);
    EXPECT_EQ(executor.execute("apply_patch", J(R"({"operations":{}})")),
              (ToolResult{"apply_patch: missing 'operations' array", true}));
    EXPECT_EQ(executor.execute("apply_patch", J("{}")).content, "apply_patch: missing 'operations' array");
    const std::string good =
        R"({"op":"set_property","layer_id":")" + idOf(f.rect) + R"(","property":"opacity","value":1})";
    const auto unknown =
        executor.execute("apply_patch", J(R"({"operations":[)" + good + "," + good + R"(,{"op":"fly"}]})"));
    EXPECT_EQ(unknown, (ToolResult{"op 2: Unknown op fly", true}));
    EXPECT_EQ(applyCalls, 1);
    EXPECT_EQ(executor.execute("apply_patch", J(R"({"operations":[)" + good + "," + good + "," + good + "]}")),
              (ToolResult{"applied 3 operation(s)", false}));
    const std::string missing = "00000000-0000-4000-8000-0000000000AB";
    EXPECT_EQ(
        executor.execute("apply_patch", J(R"({"operations":[{"op":"delete_layer","layer_id":")" + missing + "\"}]}")),
        (ToolResult{"apply failed: layerNotFound(" + missing + ")", true}));

    const ToolResult doc = executor.execute("get_document", J("null"));
    EXPECT_FALSE(doc.isError);
    const Json read = Json::parse(doc.content);
    EXPECT_EQ(read["scene"]["layers"][1]["imageData"], "<image bytes: 12 chars omitted>");
    EXPECT_EQ(read["scene"]["layers"][0]["children"][0]["imageData"], "");
    EXPECT_LT(doc.content.find("\"active_scene_index\""), doc.content.find("\"scene\"")); // keys sorted

    AssistantToolContext noScene;
    noScene.readActiveSceneJSON = [] { return std::string(R"({"error":"no active scene","total_scenes":0})"); };
    EXPECT_FALSE(AssistantToolExecutor(noScene).execute("get_document", J("{}")).isError);
    Json bookmark{{"videoBookmark", "QUJD"}, {"list", Json::array({Json{{"videoBookmark", ""}}})}};
    const Json stripped = stripMediaBlobs(bookmark);
    EXPECT_EQ(stripped["videoBookmark"], "<bookmark omitted>");
    EXPECT_EQ(stripped["list"][0]["videoBookmark"], "");
}

} // namespace
} // namespace knt
