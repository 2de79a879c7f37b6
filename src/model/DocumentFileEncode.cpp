// Encoding a document file: the text of the whole file built a layer at a time (long layer arrays
// coded on several threads), in pieces handed to a writer as soon as they are coded, without ever
// holding a JSON tree of the whole document.

#include "model/DocumentFile.h"

#include "model/Document.h"
#include "model/DocumentWrite.h"
#include "model/SceneOutline.h"
#include "model/Threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

namespace knt {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The file's text in parts, in order: short texts (the document around its layers) gather in
// one part; a long layer array is split into runs of layers, each a part of its own, coded later
// (on several threads) by codeParts.
struct Part {
    std::string text;
    const std::vector<Layer>* layers = nullptr; // a run of layers to code, [from, to) of this array
    std::size_t from = 0, to = 0;
    std::string path;
    int pad = 0;
    DocumentFileMeasure measure; // of the run, when measured
};
struct Pieces {
    std::vector<Part> list{Part()};
    std::string& last() { return list.back().text; }
};

void append(Pieces& out, std::string_view text)
{
    out.last().append(text);
}

void appendPad(Pieces& out, int pad)
{
    out.last().append(std::size_t(pad), ' ');
}

// Appends pretty-printed text that was produced at indentation 0, as if it had been produced
// `pad` spaces deeper: every line after the first moves right. Line breaks occur only between
// tokens (strings carry theirs escaped), so this is exact.
void appendIndented(Pieces& out, const std::string& text, int pad)
{
    std::size_t from = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', from);
        if (nl == std::string::npos) {
            append(out, std::string_view(text).substr(from));
            return;
        }
        append(out, std::string_view(text).substr(from, nl + 1 - from));
        appendPad(out, pad);
        from = nl + 1;
    }
}

std::string dumpPretty(const Json& value)
{
    try {
        return value.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception& e) {
        throw EncodeError(std::string("Unable to encode JSON: ") + e.what());
    }
}

// Writes pretty-printed JSON straight into one text, at any depth of indentation: a value
// written at indentation `pad` reads exactly as dump(2) of it with every line after the first
// moved `pad` spaces right, without the extra text and copy that moving it afterwards takes.
class PrettyWriter {
public:
    explicit PrettyWriter(std::string& text)
        : text_(text)
        , serializer_(nlohmann::detail::output_adapter<char, std::string>(text), ' ', Json::error_handler_t::strict)
    { }

    void write(const Json& value, int pad)
    {
        try {
            serializer_.dump(value, true, false, 2, static_cast<unsigned int>(pad));
        } catch (const Json::exception& e) {
            throw EncodeError(std::string("Unable to encode JSON: ") + e.what());
        }
    }
    // As dump() without indentation writes it.
    void writeCompact(const Json& value)
    {
        try {
            serializer_.dump(value, false, false, 0);
        } catch (const Json::exception& e) {
            throw EncodeError(std::string("Unable to encode JSON: ") + e.what());
        }
    }
    void pad(int count) { text_.append(std::size_t(count), ' '); }
    void append(std::string_view text) { text_.append(text); }

private:
    std::string& text_;
    nlohmann::detail::serializer<Json> serializer_;
};

// Codes [0, count) in slices of about equal length, on several threads once there are `parallelFrom`
// or more: `code(text, k, from, to)` appends the text of [from, to), slice k. The texts come back in
// order; the first error in that order is the one thrown.
std::vector<std::string>
codeInSlices(std::size_t count, std::size_t parallelFrom,
             const std::function<void(std::string&, std::size_t, std::size_t, std::size_t)>& code)
{
    const std::size_t threads = count < parallelFrom ? 1 : sliceThreads();
    std::vector<std::string> slices(threads);
    const std::size_t per = (count + threads - 1) / threads;
    runOnThreads(threads,
                 [&](std::size_t k) { code(slices[k], k, std::min(k * per, count), std::min((k + 1) * per, count)); });
    return slices;
}

// Layers [from, to) of a layer array, each followed by its separator, appended to `text`. When
// `measure` is given, the text appended goes through it too: the layers written straight from the
// model as they were counted while written, the others fed to it.
void appendLayerRange(std::string& text, const std::vector<Layer>& layers, std::size_t from, std::size_t to,
                      const std::string& path, int pad, DocumentFileMeasure* measure)
{
    PrettyWriter writer(text);
    constexpr std::size_t kSample = 16; // layers written before the rest of the range is sized up
    const std::size_t start = text.size();
    std::size_t fed = start; // the text up to here went through the measure
    for (std::size_t i = from; i < to; ++i) {
        if (i == from + kSample && to - from > 2 * kSample) {
            const std::size_t each = (text.size() - start) / kSample;
            text.reserve(text.size() + (to - i) * each + (to - i) * each / 8);
            adviseLargeBlock(text.data(), text.capacity());
        }
        writer.pad(pad + 2);
        // Straight from the layer; through its JSON tree where only that words the text or the
        // error exactly.
        const std::size_t at = text.size();
        DocumentFileSize counts;
        if (appendLayerText(text, layers[i], pad + 2, measure ? &counts : nullptr)) {
            if (measure) {
                measure->feed(std::string_view(text).substr(fed, at - fed));
                measure->addElement(text.size() - at, counts);
                fed = text.size();
            }
        } else {
            const Json layer = layers[i].toJson();
            ensureFinite(layer, childPath(path, i));
            writer.write(layer, pad + 2);
        }
        writer.append(i + 1 < layers.size() ? ",\n" : "\n");
    }
    if (measure)
        measure->feed(std::string_view(text).substr(fed));
}

// Layers in a run coded as one part: several runs per thread, so that the threads stay busy while
// the first runs are written, and none waits long for a slow one.
std::size_t layersPerRun(std::size_t count)
{
    if (count < kLayersWrittenInParallelFrom)
        return count;
    return std::clamp<std::size_t>(count / (8 * 4), 256, 4096);
}

void appendLayers(Pieces& out, const std::vector<Layer>& layers, const std::string& path, int pad)
{
    if (layers.empty()) {
        append(out, "[]");
        return;
    }
    append(out, "[\n");
    // Each layer's text depends on nothing but the layer: runs of them are coded apart.
    const std::size_t run = layersPerRun(layers.size());
    for (std::size_t from = 0; from < layers.size(); from += run) {
        Part part;
        part.layers = &layers;
        part.from = from;
        part.to = std::min(layers.size(), from + run);
        part.path = path;
        part.pad = pad;
        out.list.push_back(std::move(part));
    }
    out.list.emplace_back();
    appendPad(out, pad);
    append(out, "]");
}

// A scene object of the document tree whose "layers" array was left empty: written as dump()
// would write it, with the scene's real layers in that array.
void appendScene(Pieces& out, const Json& scene, const TweenScene& source, const std::string& path, int pad)
{
    append(out, "{\n");
    std::size_t n = 0;
    for (auto it = scene.begin(); it != scene.end(); ++it, ++n) {
        appendPad(out, pad + 2);
        append(out, dumpPretty(Json(it.key())));
        append(out, ": ");
        if (it.key() == "layers")
            appendLayers(out, source.layers, childPath(path, "layers"), pad + 2);
        else
            appendIndented(out, dumpPretty(it.value()), pad + 2);
        append(out, n + 1 < scene.size() ? ",\n" : "\n");
    }
    appendPad(out, pad);
    append(out, "}");
}

// Codes the runs of layers of `parts` (on several threads when there are many layers) and hands
// every part to `write` with its offset in the file, in no set order and from any of the threads,
// as soon as it and every part before it are coded: a thread writes whatever is placed before it
// codes more, and every thread writes once nothing is left to code. The first error in the file's
// order (of the coding or of `write`) is thrown once every thread has stopped; parts after it are
// not handed on.
void codeParts(std::vector<Part>& parts, DocumentFileSize* size,
               const std::function<void(std::size_t, std::uint64_t, std::string&)>& write)
{
    std::size_t layers = 0;
    for (const Part& part : parts)
        layers += part.to - part.from;
    const std::size_t threads = layers < kLayersWrittenInParallelFrom ? 1 : sliceThreads();
    std::vector<std::exception_ptr> errors(parts.size());
    std::atomic<std::size_t> next{0}; // the next part to code
    std::mutex mutex;
    std::condition_variable changed;
    // Under `mutex`:
    std::vector<char> coded(parts.size(), 0);
    std::size_t placed = 0;   // parts before this one have their offset
    std::uint64_t offset = 0; // where the part at `placed` begins
    std::deque<std::pair<std::size_t, std::uint64_t>> placedUnwritten;
    std::size_t written = 0;
    bool stop = false;
    DocumentFileMeasure measure; // the parts before `placed`

    const auto fail = [&](std::size_t k) {
        const std::lock_guard lock(mutex);
        errors[k] = std::current_exception();
        stop = true;
        changed.notify_all();
    };
    const auto work = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            if (stop)
                return;
            if (!placedUnwritten.empty()) {
                const auto [k, at] = placedUnwritten.front();
                placedUnwritten.pop_front();
                lock.unlock();
                try {
                    write(k, at, parts[k].text);
                } catch (...) {
                    fail(k);
                }
                std::string().swap(parts[k].text);
                lock.lock();
                if (++written == parts.size())
                    changed.notify_all();
                continue;
            }
            if (next.load() < parts.size()) {
                lock.unlock();
                const std::size_t j = next.fetch_add(1);
                if (j < parts.size()) {
                    Part& part = parts[j];
                    try {
                        if (part.layers) {
                            if (size)
                                part.measure = DocumentFileMeasure::insideSceneLayerArray();
                            appendLayerRange(part.text, *part.layers, part.from, part.to, part.path, part.pad,
                                             size ? &part.measure : nullptr);
                        }
                    } catch (...) {
                        fail(j);
                        return;
                    }
                }
                lock.lock();
                if (j < parts.size()) {
                    coded[j] = 1;
                    // Every part now coded with all parts before it gets its offset, in order.
                    const std::size_t before = placedUnwritten.size();
                    while (placed < parts.size() && coded[placed]) {
                        const Part& at = parts[placed];
                        if (size && at.layers) {
                            measure.skip(at.text.size());
                            measure.add(at.measure);
                        } else if (size) {
                            measure.feed(at.text);
                        }
                        placedUnwritten.emplace_back(placed, offset);
                        offset += at.text.size();
                        ++placed;
                    }
                    if (placedUnwritten.size() > before + 1)
                        changed.notify_all();
                }
                continue;
            }
            if (written == parts.size())
                return;
            changed.wait(lock);
        }
    };
    runOnThreads(threads, [&](std::size_t) { work(); });
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
    if (size)
        *size = measure.result();
}

// The parts of the document's file, the layers not yet coded.
std::vector<Part> documentParts(const TweenDocument& document)
{
    // The document without its layers: small, and coded by the same toJson as ever.
    TweenDocument outline;
    outline.version = document.version;
    outline.activeSceneIndex = document.activeSceneIndex;
    outline.audio = document.audio;
    outline.scenes.clear();
    outline.scenes.reserve(document.scenes.size());
    for (const TweenScene& scene : document.scenes)
        outline.scenes.push_back(sceneWithoutLayers(scene));
    const Json top = outline.toJson();
    ensureFinite(top);

    Pieces out;
    out.last().reserve(4096);
    out.last().append(TweenDocument::fileMagic.begin(), TweenDocument::fileMagic.end());
    append(out, "{\n");
    std::size_t n = 0;
    for (auto it = top.begin(); it != top.end(); ++it, ++n) {
        append(out, "  ");
        append(out, dumpPretty(Json(it.key())));
        append(out, ": ");
        if (it.key() == "scenes" && it->is_array() && it->size() == document.scenes.size() && !it->empty()) {
            append(out, "[\n");
            for (std::size_t s = 0; s < it->size(); ++s) {
                append(out, "    ");
                appendScene(out, (*it)[s], document.scenes[s], childPath("/scenes", s), 4);
                append(out, s + 1 < it->size() ? ",\n" : "\n");
            }
            append(out, "  ]");
        } else {
            appendIndented(out, dumpPretty(it.value()), 2);
        }
        append(out, n + 1 < top.size() ? ",\n" : "\n");
    }
    append(out, "}");
    return std::move(out.list);
}

} // namespace

std::string encodeLayerArrayCompact(const std::vector<Layer>& layers)
{
    if (layers.empty())
        return "[]";
    std::vector<std::string> slices =
        codeInSlices(layers.size(), 256, [&](std::string& text, std::size_t, std::size_t from, std::size_t to) {
            PrettyWriter writer(text);
            for (std::size_t i = from; i < to; ++i) {
                if (i > 0)
                    writer.append(",");
                writer.writeCompact(layers[i].toJson());
            }
        });
    std::size_t total = 2;
    for (const std::string& slice : slices)
        total += slice.size();
    std::string out;
    out.reserve(total);
    adviseLargeBlock(out.data(), out.capacity());
    out.push_back('[');
    for (std::string& slice : slices) {
        out.append(slice);
        std::string().swap(slice);
    }
    out.push_back(']');
    return out;
}

std::vector<std::string> encodeDocumentFilePieces(const TweenDocument& document, DocumentFileSize* size)
{
    std::vector<Part> parts = documentParts(document);
    std::vector<std::string> pieces(parts.size());
    codeParts(parts, size, [&](std::size_t k, std::uint64_t, std::string& text) { pieces[k] = std::move(text); });
    std::erase_if(pieces, [](const std::string& piece) { return piece.empty(); });
    return pieces;
}

void encodeDocumentFileTo(const TweenDocument& document, const DocumentFileWriter& write, DocumentFileSize* size)
{
    std::vector<Part> parts = documentParts(document);
    codeParts(parts, size, [&](std::size_t, std::uint64_t offset, std::string& text) {
        if (!text.empty())
            write(offset, text);
    });
}

std::vector<std::uint8_t> encodeDocumentFile(const TweenDocument& document)
{
    std::vector<std::string> pieces = encodeDocumentFilePieces(document);
    std::size_t total = 0;
    for (const std::string& piece : pieces)
        total += piece.size();
    Bytes out;
    reserveLarge(out, total);
    for (std::string& piece : pieces) {
        // Inserted as bytes from bytes: one copy, without zero-filling the room first.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
        out.insert(out.end(), bytes, bytes + piece.size());
        std::string().swap(piece); // each piece goes as soon as it is copied
    }
    return out;
}

} // namespace knt
