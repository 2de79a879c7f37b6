#include "model/DocumentFile.h"

#include "model/Document.h"
#include "model/DocumentWrite.h"
#include "model/SceneOutline.h"
#include "model/Threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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

// ---- reading a file's layers on several threads -------------------------------------------------

namespace {

// Where the layer arrays of a document's scenes lie in its text.
struct LayerSpans {
    std::size_t scene = 0;                                     // index in the file's scene list
    std::size_t open = 0, close = 0;                           // the array's "[" and "]"
    std::vector<std::pair<std::size_t, std::size_t>> elements; // each element's [begin, end)
};

// A structural scanner for the few levels it reads (the top object, its scene list, each scene's
// keys): it only finds where things are and gives up on anything unusual; the JSON parser checks
// every byte afterwards.
class Scanner {
public:
    explicit Scanner(std::string_view text) : t_(text) { }

    bool scan(std::vector<LayerSpans>& out)
    {
        ws();
        if (!eat('{'))
            return false;
        bool sawScenes = false;
        ws();
        if (eat('}'))
            return rest();
        for (;;) {
            std::string_view key;
            if (!readKey(key))
                return false;
            if (key == "scenes") {
                if (sawScenes)
                    return false;
                sawScenes = true;
                if (!scenes(out))
                    return false;
            } else if (!skipValue()) {
                return false;
            }
            ws();
            if (eat(','))
                continue;
            if (eat('}'))
                return rest();
            return false;
        }
    }

private:
    bool scenes(std::vector<LayerSpans>& out)
    {
        ws();
        if (peek() != '[')
            return skipValue();
        ++p_;
        ws();
        if (eat(']'))
            return true;
        for (std::size_t index = 0;; ++index) {
            ws();
            if (peek() == '{') {
                if (!scene(index, out))
                    return false;
            } else if (!skipValue()) {
                return false;
            }
            ws();
            if (eat(','))
                continue;
            return eat(']');
        }
    }

    bool scene(std::size_t index, std::vector<LayerSpans>& out)
    {
        ++p_; // '{'
        bool sawLayers = false;
        ws();
        if (eat('}'))
            return true;
        for (;;) {
            std::string_view key;
            if (!readKey(key))
                return false;
            ws();
            if (key == "layers") {
                if (sawLayers)
                    return false;
                sawLayers = true;
                if (peek() == '[') {
                    LayerSpans spans;
                    spans.scene = index;
                    if (!layerArray(spans))
                        return false;
                    out.push_back(std::move(spans));
                } else if (!skipValue()) {
                    return false;
                }
            } else if (!skipValue()) {
                return false;
            }
            ws();
            if (eat(','))
                continue;
            return eat('}');
        }
    }

    bool layerArray(LayerSpans& spans)
    {
        spans.open = p_++;
        ws();
        if (peek() == ']') {
            spans.close = p_++;
            return true;
        }
        for (;;) {
            ws();
            const std::size_t begin = p_;
            if (!skipValue())
                return false;
            spans.elements.emplace_back(begin, p_);
            ws();
            if (eat(','))
                continue;
            if (peek() != ']')
                return false;
            spans.close = p_++;
            return true;
        }
    }

    // A key and its colon; a key spelt with escapes is left to the parser.
    bool readKey(std::string_view& key)
    {
        ws();
        if (!eat('"'))
            return false;
        const std::size_t begin = p_;
        while (p_ < t_.size() && t_[p_] != '"') {
            if (t_[p_] == '\\' || static_cast<unsigned char>(t_[p_]) < 0x20)
                return false;
            ++p_;
        }
        if (p_ >= t_.size())
            return false;
        key = t_.substr(begin, p_ - begin);
        ++p_;
        ws();
        return eat(':');
    }

    bool skipString()
    {
        ++p_; // '"'
        while (p_ < t_.size()) {
            const char c = t_[p_++];
            if (c == '"')
                return true;
            if (c == '\\')
                ++p_;
        }
        return false;
    }

    // Any value: containers by their brackets (strings skipped), scalars up to a delimiter.
    bool skipValue()
    {
        ws();
        if (p_ >= t_.size())
            return false;
        const char c = t_[p_];
        if (c == '"')
            return skipString();
        if (c == '{' || c == '[') {
            std::size_t depth = 0;
            while (p_ < t_.size()) {
                const char d = t_[p_];
                if (d == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++p_;
                if (d == '{' || d == '[') {
                    ++depth;
                } else if (d == '}' || d == ']') {
                    if (--depth == 0)
                        return true;
                }
            }
            return false;
        }
        const std::size_t begin = p_;
        while (p_ < t_.size() && t_[p_] != ',' && t_[p_] != '}' && t_[p_] != ']' && !isSpace(t_[p_]))
            ++p_;
        return p_ > begin;
    }

    bool rest()
    {
        ws();
        return p_ == t_.size();
    }
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    void ws()
    {
        while (p_ < t_.size() && isSpace(t_[p_]))
            ++p_;
    }
    char peek() const { return p_ < t_.size() ? t_[p_] : '\0'; }
    bool eat(char c)
    {
        if (peek() != c)
            return false;
        ++p_;
        return true;
    }

    std::string_view t_;
    std::size_t p_ = 0;
};

// The layers of one slice of a scene's array, read as the one-pass reading reads them.
struct LayerSlice {
    std::vector<Layer> layers;
    DecodeReport report;
    std::unordered_set<Uuid> seenIds;
    std::exception_ptr nestingError;       // reading stops at the first; it ends the whole reading
    bool notJson = false;                  // an element the parser refuses: the text is read in one pass
    std::vector<std::string> repeatedKeys; // paths of keys an object of an element holds twice
};

void readSlice(std::string_view text, const LayerSpans& spans, std::size_t from, std::size_t to,
               const std::string& arrayPath, LayerSlice& slice)
{
    // An element sits four containers deep in the file (document, scene list, scene, layer array).
    constexpr std::size_t kElementDepth = kMaxJsonDepth - 4;
    reserveLarge(slice.layers, to - from);
    for (std::size_t i = from; i < to; ++i) {
        const auto [begin, end] = spans.elements[i];
        Json element;
        std::vector<std::string> repeated;
        try {
            element = parseJson(text.substr(begin, end - begin), kElementDepth, &repeated);
        } catch (const DecodeError&) {
            slice.notJson = true;
            return;
        }
        const std::string p = childPath(arrayPath, i);
        for (const std::string& key : repeated)
            slice.repeatedKeys.push_back(p + key);
        try {
            slice.layers.push_back(Layer::fromJson(element, slice.report, p, 0, &slice.seenIds));
        } catch (const NestingTooDeepError&) {
            slice.nestingError = std::current_exception();
            return;
        } catch (const DecodeError& e) {
            slice.report.add(p, std::string("dropped: ") + e.what());
        }
    }
}

void appendReport(DecodeReport& to, DecodeReport& from)
{
    for (DecodeIssue& issue : from.issues)
        to.add(std::move(issue.path), std::move(issue.reason));
    to.unlisted += from.unlisted;
    to.renewedIds += from.renewedIds;
}

} // namespace

std::optional<DecodedDocument> decodeDocumentLayersInParallel(std::string_view text)
{
    std::vector<LayerSpans> arrays;
    if (!Scanner(text).scan(arrays))
        return std::nullopt;
    std::size_t total = 0;
    for (const LayerSpans& a : arrays)
        total += a.elements.size();
    if (total < kLayersReadInParallelFrom)
        return std::nullopt;

    // The text with every scanned layer array emptied: the document's small remainder.
    std::string outline;
    outline.reserve(text.size() / 64 + 4096);
    std::size_t at = 0;
    for (const LayerSpans& a : arrays) {
        outline.append(text.substr(at, a.open + 1 - at));
        at = a.close;
    }
    outline.append(text.substr(at));
    Json root;
    std::vector<std::string> repeatedKeys;
    try {
        root = parseJson(outline, kMaxJsonDepth, &repeatedKeys);
    } catch (const DecodeError&) {
        return std::nullopt;
    }

    // Every array is cut into slices of about the same number of layers, read by the threads.
    const std::size_t threads = sliceThreads();
    struct Job {
        std::size_t array, from, to;
    };
    std::vector<Job> jobs;
    const std::size_t per = std::max<std::size_t>(256, (total + threads - 1) / threads);
    for (std::size_t a = 0; a < arrays.size(); ++a)
        for (std::size_t from = 0; from < arrays[a].elements.size(); from += per)
            jobs.push_back({a, from, std::min(from + per, arrays[a].elements.size())});
    std::vector<LayerSlice> slices(jobs.size());
    std::vector<std::string> paths(arrays.size());
    for (std::size_t a = 0; a < arrays.size(); ++a)
        paths[a] = childPath(childPath("/scenes", arrays[a].scene), "layers");
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t j; (j = next.fetch_add(1)) < jobs.size();)
            readSlice(text, arrays[jobs[j].array], jobs[j].from, jobs[j].to, paths[jobs[j].array], slices[j]);
    };
    runOnThreads(std::max<std::size_t>(1, std::min(threads, jobs.size())), [&](std::size_t) { work(); });

    for (const LayerSlice& slice : slices)
        if (slice.notJson)
            return std::nullopt;

    // Each scene's layers: its slices in order. An id two slices both hold would have been renamed
    // by the one-pass reading (the later one): such a scene's array is read again in one pass.
    std::vector<TweenScene::LayerSource> sources;
    std::vector<std::vector<std::size_t>> slicesOf(arrays.size());
    for (std::size_t j = 0; j < jobs.size(); ++j)
        slicesOf[jobs[j].array].push_back(j);
    for (std::size_t a = 0; a < arrays.size(); ++a) {
        if (sources.size() <= arrays[a].scene)
            sources.resize(arrays[a].scene + 1);
        sources[arrays[a].scene] = [&, a](DecodeReport& report) {
            const std::vector<std::size_t>& own = slicesOf[a];
            bool disjoint = true;
            if (own.size() > 1) {
                std::size_t ids = 0;
                for (std::size_t j : own)
                    ids += slices[j].seenIds.size();
                std::unordered_set<Uuid> all;
                all.reserve(ids);
                for (std::size_t j : own) {
                    for (const Uuid& id : slices[j].seenIds)
                        all.insert(id);
                    if (slices[j].nestingError)
                        break;
                }
                disjoint = all.size() == ids;
            }
            std::vector<Layer> layers;
            if (!disjoint) {
                for (std::size_t j : own) // read again: the slices' copies go first
                    std::vector<Layer>().swap(slices[j].layers);
                LayerSlice whole;
                readSlice(text, arrays[a], 0, arrays[a].elements.size(), paths[a], whole);
                appendReport(report, whole.report);
                if (whole.nestingError)
                    std::rethrow_exception(whole.nestingError);
                return std::move(whole.layers);
            }
            reserveLarge(layers, arrays[a].elements.size());
            for (std::size_t j : own) {
                appendReport(report, slices[j].report);
                if (slices[j].nestingError)
                    std::rethrow_exception(slices[j].nestingError);
                for (Layer& layer : slices[j].layers)
                    layers.push_back(std::move(layer));
                std::vector<Layer>().swap(slices[j].layers);
            }
            return layers;
        };
    }
    for (LayerSlice& slice : slices)
        repeatedKeys.insert(repeatedKeys.end(), slice.repeatedKeys.begin(), slice.repeatedKeys.end());
    DecodedDocument out;
    out.document = TweenDocument::fromJson(root, out.report, out.defaultSceneOnly, &sources);
    for (std::string& key : repeatedKeys)
        out.report.add(std::move(key), std::string(kRepeatedKeyReason));
    return out;
}

void adviseLargeBlock(const void* data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (!data || bytes < 4 * kHugePage)
        return;
    // Only the whole huge pages inside the block: the advice never reaches memory the block does
    // not own.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// ---- sizing a file up ---------------------------------------------------------------------------

namespace {

// A layer lives in the document and once more in the undo history (shared by its steps), with what
// it holds on the heap. Any other object in a list (a keyframe, a span) becomes an element of a list
// of the layer, twice too, and so do a list's numbers and pairs (small) and the text of a long
// string; objects and arrays that are the values of keys are held inside their layer (a colour, a
// transform, a size, the list itself).
constexpr std::uint64_t kPerLayer = 2 * sizeof(Layer) + 256;
constexpr std::uint64_t kPerListed = 2 * 160;
constexpr std::uint64_t kPerListedSmall = 2 * 16;
constexpr std::uint64_t kPerStringByte = 2;
// While a text is parsed, each object or array of its JSON tree costs its node and map, and the text
// becomes strings and numbers of about three times its size.
constexpr std::uint64_t kPerNode = 160;
constexpr std::uint64_t kTreePerByte = 3;

std::uint64_t modelMemory(const DocumentFileSize& size)
{
    const std::uint64_t others = size.listed - std::min(size.listed, size.layers);
    return std::uint64_t(size.layers) * kPerLayer + others * kPerListed +
        std::uint64_t(size.listedSmall) * kPerListedSmall + std::uint64_t(size.longStrings) * kPerStringByte;
}

} // namespace

std::uint64_t DocumentFileSize::estimatedMemory(bool textMapped) const
{
    if (elements < kLayersReadInParallelFrom)
        return estimatedMemoryInOnePass(textMapped);
    // The layer arrays are read a layer at a time: the trees of the layers being read, and the tree
    // of the rest of the text (copied out without the arrays first).
    const std::uint64_t model = modelMemory(*this);
    const std::uint64_t outlineBytes = bytes - std::min(bytes, elementBytes);
    const std::uint64_t outlineNodes = layers + items - std::min(layers + items, elementNodes);
    const std::uint64_t outline = outlineBytes * (1 + kTreePerByte) + outlineNodes * kPerNode;
    return model + outline + largestTrees + (textMapped ? 0 : std::uint64_t(bytes));
}

std::uint64_t DocumentFileSize::estimatedMemoryInOnePass(bool textMapped) const
{
    const std::uint64_t model = modelMemory(*this);
    const std::uint64_t tree = std::uint64_t(bytes) * kTreePerByte + std::uint64_t(layers + items) * kPerNode;
    return model + tree + (textMapped ? 0 : std::uint64_t(bytes));
}

DocumentFileMeasure::DocumentFileMeasure()
{
    stack_.reserve(64);
}

DocumentFileMeasure DocumentFileMeasure::insideSceneLayerArray()
{
    DocumentFileMeasure measure;
    measure.stack_ = {{true, false, false, false},
                      {false, false, true, false},
                      {true, false, false, true},
                      {false, true, false, false}};
    measure.readArrayDepth_ = measure.stack_.size();
    return measure;
}

void DocumentFileMeasure::skip(std::size_t bytes)
{
    at_ += bytes;
    size_.bytes = std::size_t(at_);
}

void DocumentFileMeasure::noteKey()
{
    std::string_view key = key_;
    std::string unescaped;
    if (keyEscaped_) {
        // Keys spelt with escapes read as what they spell.
        try {
            unescaped = Json::parse("\"" + key_ + "\"").get<std::string>();
            key = unescaped;
        } catch (const Json::exception&) {
        }
    }
    layerKey_ = key == "layers" || key == "children";
    scenesKey_ = key == "scenes";
    expectKey_ = false;
}

void DocumentFileMeasure::startValue(std::uint64_t at)
{
    if (sawValue_)
        return;
    sawValue_ = true;
    elementStart_ = at;
    elementNodesAtStart_ = size_.layers + size_.items;
}

void DocumentFileMeasure::noteValue(bool object)
{
    if (!stack_.empty() && !stack_.back().object && !stack_.back().holdsValue) {
        stack_.back().holdsValue = true;
        ++(object ? size_.listed : size_.listedSmall);
    }
}

void DocumentFileMeasure::endElement(std::uint64_t end, DocumentFileSize& size, std::uint64_t* largest) const
{
    if (!sawValue_)
        return;
    // From the element's first character to its last: the space around it is no part of its tree.
    const std::uint64_t bytes = end > elementStart_ ? end - elementStart_ : 0;
    const std::size_t nodes = size.layers + size.items - elementNodesAtStart_;
    ++size.elements;
    size.elementBytes += bytes;
    size.elementNodes += nodes;
    addTree(bytes * kTreePerByte + std::uint64_t(nodes) * kPerNode, largest);
}

void DocumentFileMeasure::addTree(std::uint64_t tree, std::uint64_t* largest)
{
    // The trees of the largest elements: the most that the reading threads can hold at once.
    std::uint64_t* least = std::min_element(largest, largest + kLargest);
    if (tree > *least)
        *least = tree;
}

namespace {

constexpr auto kStructural = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("\"{}[],"))
        table[c] = true;
    return table;
}();
constexpr auto kStringEnd = [] {
    std::array<bool, 256> table{};
    table[static_cast<unsigned char>('"')] = true;
    table[static_cast<unsigned char>('\\')] = true;
    return table;
}();

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

} // namespace

void DocumentFileMeasure::feed(std::string_view piece)
{
    constexpr std::size_t kLongestKey = 80;    // longer keys are none the measure looks for
    constexpr std::uint64_t kShortString = 15; // held inside the string itself
    const char* const base = piece.data();
    const char* p = base;
    const char* const end = base + piece.size();
    const auto pos = [&](const char* q) { return at_ + std::uint64_t(q - base); };
    while (p < end) {
        if (inString_) {
            if (escapeNext_) {
                if (keyString_ && key_.size() < kLongestKey)
                    key_.push_back(*p);
                escapeNext_ = false;
                ++p;
                continue;
            }
            const char* q = p;
            while (q < end && !kStringEnd[static_cast<unsigned char>(*q)])
                ++q;
            if (keyString_ && key_.size() < kLongestKey)
                key_.append(p, std::min<std::size_t>(std::size_t(q - p), kLongestKey));
            p = q;
            if (p == end)
                break;
            if (*p == '\\') {
                if (keyString_) {
                    keyEscaped_ = true;
                    key_.push_back('\\');
                }
                escapeNext_ = true;
                ++p;
                continue;
            }
            ++p; // the closing quote
            inString_ = false;
            if (stringAtReadLevel_)
                elementEnd_ = pos(p);
            if (!keyString_ && pos(p) - stringStart_ > kShortString + 2)
                size_.longStrings += std::size_t(pos(p) - stringStart_ - 2);
            if (keyString_) {
                keyString_ = false;
                if (key_.size() >= kLongestKey)
                    key_.clear();
                noteKey();
            }
            continue;
        }
        const bool atReadLevel = readArrayDepth_ != 0 && stack_.size() == readArrayDepth_;
        if (!kStructural[static_cast<unsigned char>(*p)]) {
            // Space, numbers and words run up to the next structural character in one sweep.
            const char* q = p;
            while (q < end && !kStructural[static_cast<unsigned char>(*q)])
                ++q;
            if (!stack_.empty() && !stack_.back().object && !stack_.back().holdsValue &&
                std::find_if_not(p, q, isSpace) != q)
                noteValue(false);
            if (atReadLevel) {
                const char* first = std::find_if_not(p, q, isSpace);
                if (first != q) {
                    startValue(pos(first));
                    const char* last = q;
                    while (isSpace(last[-1]))
                        --last;
                    elementEnd_ = pos(last);
                }
            }
            p = q;
            continue;
        }
        const char c = *p++;
        switch (c) {
        case '"':
            if (atReadLevel)
                startValue(pos(p - 1));
            noteValue(false);
            stringAtReadLevel_ = atReadLevel;
            stringStart_ = pos(p - 1);
            inString_ = true;
            keyString_ = !stack_.empty() && stack_.back().object && expectKey_;
            if (keyString_) {
                key_.clear();
                keyEscaped_ = false;
            }
            break;
        case '{': {
            if (atReadLevel)
                startValue(pos(p - 1));
            noteValue(true);
            if (!stack_.empty() && !stack_.back().object && stack_.back().layerArray)
                ++size_.layers;
            else
                ++size_.items;
            const bool scene = !stack_.empty() && stack_.back().sceneList;
            stack_.push_back({true, false, false, scene});
            expectKey_ = true;
            break;
        }
        case '[': {
            if (atReadLevel)
                startValue(pos(p - 1));
            noteValue(false);
            ++size_.items;
            const bool inObject = !stack_.empty() && stack_.back().object;
            const bool layerArray = inObject && layerKey_;
            const bool sceneList = inObject && scenesKey_ && stack_.size() == 1;
            const bool readArray = layerArray && stack_.back().scene && readArrayDepth_ == 0;
            stack_.push_back({false, layerArray, sceneList, false});
            layerKey_ = false;
            scenesKey_ = false;
            if (readArray) {
                readArrayDepth_ = stack_.size();
                sawValue_ = false;
            }
            break;
        }
        case '}':
        case ']':
            if (atReadLevel) {
                endElement(elementEnd_, size_, largest_);
                sawValue_ = false;
                readArrayDepth_ = 0;
            }
            if (!stack_.empty())
                stack_.pop_back();
            if (readArrayDepth_ != 0 && stack_.size() == readArrayDepth_)
                elementEnd_ = pos(p);
            expectKey_ = false;
            break;
        case ',':
            if (atReadLevel) {
                endElement(elementEnd_, size_, largest_);
                sawValue_ = false;
            }
            if (!stack_.empty() && !stack_.back().object)
                stack_.back().holdsValue = false;
            expectKey_ = !stack_.empty() && stack_.back().object;
            break;
        default:
            break;
        }
    }
    at_ += piece.size();
    size_.bytes = std::size_t(at_);
}

DocumentFileSize DocumentFileMeasure::result() const
{
    DocumentFileSize size = size_;
    std::uint64_t largest[kLargest];
    std::copy(largest_, largest_ + kLargest, largest);
    if (readArrayDepth_ != 0) {
        // Cut short inside a layer array: an element still open runs to the end.
        const bool open = inString_ || stack_.size() > readArrayDepth_;
        endElement(open ? at_ : elementEnd_, size, largest);
    }
    size.largestTrees = 0;
    for (std::uint64_t tree : largest)
        size.largestTrees += tree;
    return size;
}

void DocumentFileMeasure::addElement(std::size_t bytes, const DocumentFileSize& counts)
{
    startValue(at_);
    if (!stack_.empty() && !stack_.back().object)
        stack_.back().holdsValue = true;
    size_.layers += counts.layers;
    size_.items += counts.items;
    size_.listed += counts.listed;
    size_.listedSmall += counts.listedSmall;
    size_.longStrings += counts.longStrings;
    at_ += bytes;
    elementEnd_ = at_;
    size_.bytes = std::size_t(at_);
    // Past the element's closing bracket: no key or string is open.
    expectKey_ = layerKey_ = scenesKey_ = false;
}

void DocumentFileMeasure::add(const DocumentFileMeasure& other)
{
    const DocumentFileSize theirs = other.result();
    size_.layers += theirs.layers;
    size_.items += theirs.items;
    size_.elements += theirs.elements;
    size_.elementBytes += theirs.elementBytes;
    size_.elementNodes += theirs.elementNodes;
    size_.listed += theirs.listed;
    size_.listedSmall += theirs.listedSmall;
    size_.longStrings += theirs.longStrings;
    // Their largest trees, one by one (their sum alone would not say which are the largest).
    std::uint64_t largest[kLargest];
    std::copy(other.largest_, other.largest_ + kLargest, largest);
    if (other.readArrayDepth_ != 0) {
        DocumentFileSize scratch = other.size_;
        const bool open = other.inString_ || other.stack_.size() > other.readArrayDepth_;
        other.endElement(open ? other.at_ : other.elementEnd_, scratch, largest);
    }
    for (std::uint64_t tree : largest)
        addTree(tree, largest_);
}

DocumentFileSize measureDocumentFile(std::string_view data)
{
    DocumentFileMeasure measure;
    measure.feed(data);
    return measure.result();
}

std::string documentReadRefusal(const DocumentFileSize& size, const DocumentReadLimits& limits)
{
    if (size.bytes > limits.fileBytes)
        return "The file is too large to be a document.";
    const std::uint64_t needed = size.estimatedMemory(limits.textMapped);
    if (needed > limits.memory)
        return documentTooLargeMessage(needed, limits.memory);
    return std::string();
}

namespace {

std::string sizeText(std::uint64_t bytes)
{
    char text[32];
    const double gb = double(bytes) / double(std::uint64_t(1) << 30);
    if (gb >= 1)
        std::snprintf(text, sizeof text, gb < 10 ? "%.1f GB" : "%.0f GB", gb);
    else
        std::snprintf(text, sizeof text, "%.0f MB", double(bytes) / double(std::uint64_t(1) << 20));
    return text;
}

} // namespace

std::string documentSaveRefusal(const DocumentFileSize& size, const DocumentReadLimits& limits)
{
    const char* advice = " Remove some layers, or move some scenes into another document.";
    if (size.bytes > limits.fileBytes)
        return "The document is too large to save: its file would be " + sizeText(size.bytes) +
            " long, more than the " + sizeText(limits.fileBytes) + " Kinetrope opens." + advice;
    const std::uint64_t needed = size.estimatedMemory(limits.textMapped);
    if (needed > limits.memory)
        return "The document is too large to save: opening its file again would need about " + sizeText(needed) +
            " of memory, more than the " + sizeText(limits.memory) + " Kinetrope allows one document." + advice;
    return std::string();
}

std::string documentTooLargeMessage(std::uint64_t needed, std::uint64_t limit)
{
    return "The document is too large to open: it would need about " + sizeText(needed) + " of memory, more than the " +
        sizeText(limit) + " Kinetrope allows one document.";
}

} // namespace knt
