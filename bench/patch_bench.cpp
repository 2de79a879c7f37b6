// The patch engine applies the assistant's batches on the GUI thread: a batch should cost time
// linear in its operations plus the scene once. Prints milliseconds per batch:
//   knt_patch_bench [runs]
// Goals: 16,000 add_layer operations well under a second; one set_property on 20,000 layers a
// few milliseconds; 2,000 to 16,000 delete_layer, id changes or keyframe edits on 20,000 full
// layers (tools/LargeDocument.h) each well under a second.

#include "LargeDocument.h"
#include "assistant/PatchEngine.h"
#include "assistant/PatchOperations.h"
#include "model/Document.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

knt::TweenDocument documentOf(int layers)
{
    knt::TweenDocument doc;
    doc.scenes.resize(1);
    for (int i = 0; i < layers; ++i) {
        knt::Layer layer;
        layer.name = "Layer " + std::to_string(i + 1);
        doc.scenes[0].layers.push_back(layer);
    }
    return doc;
}

knt::PatchOperation addLayer(int i)
{
    knt::PatchOperation op;
    op.kind = knt::PatchOperation::Kind::addLayer;
    knt::Json layer = knt::Json::object();
    layer["id"] = knt::Uuid::random().toString();
    layer["name"] = "Added " + std::to_string(i);
    layer["kind"] = "rectangle";
    op.value = knt::AssistantJson(layer);
    return op;
}

knt::PatchOperation setOpacity(const knt::Uuid& id, int i)
{
    knt::PatchOperation op;
    op.kind = knt::PatchOperation::Kind::setProperty;
    op.layerID = id;
    op.property = "opacity";
    op.value = knt::AssistantJson(knt::Json(0.2 + 0.0001 * (i % 1000)));
    return op;
}

knt::PatchOperation onLayer(knt::PatchOperation::Kind kind, const knt::Uuid& id)
{
    knt::PatchOperation op;
    op.kind = kind;
    op.layerID = id;
    return op;
}

knt::PatchOperation renameId(const knt::Uuid& id)
{
    knt::PatchOperation op = onLayer(knt::PatchOperation::Kind::setProperty, id);
    op.property = "id";
    op.value = knt::AssistantJson(knt::Json(knt::Uuid::random().toString()));
    return op;
}

knt::PatchOperation addKeyframe(const knt::Uuid& id, int i)
{
    knt::PatchOperation op = onLayer(knt::PatchOperation::Kind::addKeyframe, id);
    const knt::Keyframe k(knt::AnimatableProperty::y, 0.001 * i, knt::KeyValue::number(i));
    op.value = knt::AssistantJson(k.toJson());
    return op;
}

knt::PatchOperation deleteKeyframe(const knt::Layer& layer)
{
    knt::PatchOperation op = onLayer(knt::PatchOperation::Kind::deleteKeyframe, layer.id);
    op.itemID = layer.keyframes.front().id;
    return op;
}

// The best of `runs` batches, each on a fresh copy of `doc`.
double timeBatch(const knt::TweenDocument& doc, const std::vector<knt::PatchOperation>& batch, int runs)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        knt::TweenDocument copy = doc;
        const double t0 = nowMs();
        knt::applyPatchOperations(batch, copy);
        best = std::min(best, nowMs() - t0);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    for (int count : {1000, 16000}) {
        std::vector<knt::PatchOperation> batch;
        for (int i = 0; i < count; ++i)
            batch.push_back(addLayer(i));
        std::printf("%6d add_layer on an empty scene:      %9.1f ms\n", count, timeBatch(documentOf(0), batch, runs));
    }
    const knt::TweenDocument large = documentOf(20000);
    for (int count : {1, 500}) {
        std::vector<knt::PatchOperation> batch;
        for (int i = 0; i < count; ++i)
            batch.push_back(setOpacity(large.scenes[0].layers[std::size_t(i * 37 % 20000)].id, i));
        std::printf("%6d set_property on 20,000 layers:     %9.1f ms\n", count, timeBatch(large, batch, runs));
    }
    // Edits spread over a scene of 20,000 full layers (every 20,000 / count-th layer).
    const knt::TweenDocument full = knt::makeLargeDocument(20000);
    const std::vector<knt::Layer>& layers = full.scenes[0].layers;
    struct Kind {
        const char* name;
        std::function<knt::PatchOperation(const knt::Layer&)> make;
    };
    const Kind kinds[] = {
        {"delete_layer", [](const knt::Layer& l) { return onLayer(knt::PatchOperation::Kind::deleteLayer, l.id); }},
        {"set_property id", [](const knt::Layer& l) { return renameId(l.id); }},
        {"add_keyframe", [](const knt::Layer& l) { return addKeyframe(l.id, int(l.transform.x)); }},
        {"delete_keyframe", [](const knt::Layer& l) { return deleteKeyframe(l); }},
    };
    for (const Kind& kind : kinds) {
        for (int count : {2000, 16000}) {
            std::vector<knt::PatchOperation> batch;
            for (int i = 0; i < count; ++i)
                batch.push_back(kind.make(layers[std::size_t(i) * layers.size() / std::size_t(count)]));
            std::printf("%6d %-16s on 20,000 full layers: %9.1f ms\n", count, kind.name, timeBatch(full, batch, runs));
        }
    }
    // Many edits of one layer: each costs what it changes, not the layer's growing list.
    std::vector<knt::PatchOperation> oneLayer;
    for (int i = 0; i < 16000; ++i)
        oneLayer.push_back(addKeyframe(layers[7].id, i));
    std::printf("%6d add_keyframe on one layer of 20,000:   %9.1f ms\n", 16000, timeBatch(full, oneLayer, runs));
    return 0;
}
