// Decoding a long document file in parallel: the scenes' layer arrays are found in the text and
// their layers parsed and read on several threads, one layer's JSON tree at a time, with the same
// result (report included) as the reading in one pass.

#include "model/DocumentFile.h"

#include "model/Document.h"
#include "model/Threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <unordered_set>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace knt {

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
                report.append(std::move(whole.report));
                if (whole.nestingError)
                    std::rethrow_exception(whole.nestingError);
                return std::move(whole.layers);
            }
            reserveLarge(layers, arrays[a].elements.size());
            for (std::size_t j : own) {
                report.append(std::move(slices[j].report));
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

} // namespace knt
