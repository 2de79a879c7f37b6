// Feeds arbitrary bytes to the document reader and checks its promises on what it accepts:
// encoding the result either succeeds or fails with EncodeError; the file written holds every value
// the input held under a key the reader knows, unless the reading report lists it (nothing is lost
// without a word) or a rule for files of earlier versions moved it (an old text layer's fill is its
// text colour, an old blinking-caret effect is the caret's switch); and a document that encoded
// reads back to a document that encodes to the very same bytes.

#include "model/Document.h"
#include "model/Json.h"
#include "model/Uuid.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void failOracle(const std::string& path, const std::string& what, const knt::DecodeReport& report)
{
    std::fprintf(stderr, "the written file does not hold what was read at %s: %s\nreport:\n%s\n", path.c_str(),
                 what.c_str(), report.toString().c_str());
    std::abort();
}

// Input and output agree on every key the reader knows, modulo what the report lists.
class Oracle {
public:
    explicit Oracle(const knt::DecodeReport& report) : m_report(report)
    {
        for (const knt::DecodeIssue& issue : report.issues)
            m_listed.insert(issue.path);
    }

    void compareDocument(const knt::Json& in, const knt::Json& out)
    {
        if (!in.is_object() || !out.is_object())
            return;
        for (auto it = in.begin(); it != in.end(); ++it) {
            const std::string path = knt::childPath("", it.key());
            if (covered(path) || it->is_null())
                continue;
            if (it.key() == "scene") {
                // The single-scene form is read into the scene list (and listed when the list was read).
                if (out.contains("scenes") && out["scenes"].is_array() && !out["scenes"].empty())
                    compare(*it, out["scenes"][0], path, true);
                continue;
            }
            if (it.key() == "activeSceneIndex" && !sceneListReadWhole(in))
                continue; // follows the active scene past dropped ones; not read without a list
            const auto there = out.find(it.key());
            if (there == out.end())
                failOracle(path, "missing and not listed", m_report);
            compare(*it, *there, path, true);
        }
    }

private:
    // The report lists `path` or a path above it.
    bool covered(const std::string& path) const
    {
        std::string p = path;
        for (;;) {
            if (m_listed.count(p))
                return true;
            const auto slash = p.rfind('/');
            if (slash == std::string::npos || slash == 0)
                return false;
            p.erase(slash);
        }
    }

    // The report lists an element of the array at `path` (the elements after it moved up).
    bool elementListed(const std::string& path) const
    {
        for (auto it = m_listed.lower_bound(path + "/"); it != m_listed.end(); ++it) {
            if (it->compare(0, path.size() + 1, path + "/") != 0)
                break;
            const std::string rest = it->substr(path.size() + 1);
            if (!rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos)
                return true;
        }
        return false;
    }

    bool sceneListReadWhole(const knt::Json& in) const
    {
        const auto scenes = in.find("scenes");
        return scenes != in.end() && scenes->is_array() && !scenes->empty() && !covered("/scenes") &&
            !elementListed("/scenes");
    }

    // Objects whose unknown keys the reader lists: the document, scenes, layers and keyframes.
    static bool listsUnknownKeys(const std::string& path)
    {
        static const std::regex levels(
            R"(/scenes/\d+|/scene|(/scenes/\d+|/scene)(/(layers|children)/\d+)+(/keyframes/\d+)?)");
        return std::regex_match(path, levels);
    }

    static bool isLayer(const std::string& path)
    {
        static const std::regex layer(R"((/scenes/\d+|/scene)(/(layers|children)/\d+)+)");
        return std::regex_match(path, layer);
    }

    // A text layer from before text colours had a key of their own: its fill is its text colour, and
    // it is written there (the fill is then clear).
    static bool fillIsTextColour(const knt::Json& in, const knt::Json& out, const std::string& path)
    {
        const auto kind = out.find("kind");
        return !in.contains("textColor") && kind != out.end() && *kind == "text" && isLayer(path);
    }

    // A layer from before the caret's blinking had a key of its own: its blinking-caret effects
    // became the switch and left their spans. The layer as read, without them.
    std::optional<knt::Json> withoutBlinkingCarets(const knt::Json& in, const std::string& path) const
    {
        const auto blinks = in.find("textCursorBlinks");
        if (blinks != in.end() && !blinks->is_null() && !covered(knt::childPath(path, "textCursorBlinks")))
            return std::nullopt;
        const auto spans = in.find("spans");
        if (spans == in.end() || !spans->is_array())
            return std::nullopt;
        knt::Json stripped = in;
        bool any = false;
        for (knt::Json& span : stripped["spans"]) {
            if (!span.is_object() || !span.contains("effects") || !span["effects"].is_array())
                continue;
            knt::Json& effects = span["effects"];
            const auto blinking = [](const knt::Json& e) {
                return e.is_object() && e.contains("kind") &&
                    (e["kind"] == "blinkingCursorStart" || e["kind"] == "blinkingCursorEnd");
            };
            const auto kept = std::remove_if(effects.begin(), effects.end(), blinking);
            any = any || kept != effects.end();
            effects.erase(kept, effects.end());
        }
        return any ? std::optional<knt::Json>(std::move(stripped)) : std::nullopt;
    }

    static bool sameUuid(const std::string& a, const std::string& b)
    {
        const auto x = knt::Uuid::parse(a), y = knt::Uuid::parse(b);
        return x && y && *x == *y;
    }

    void compare(const knt::Json& in, const knt::Json& out, const std::string& path, bool top)
    {
        (void)top;
        if (covered(path) || in.is_null())
            return;
        if (in.is_object()) {
            if (!out.is_object())
                failOracle(path, "an object became " + std::string(out.type_name()), m_report);
            if (isLayer(path))
                if (const std::optional<knt::Json> stripped = withoutBlinkingCarets(in, path)) {
                    compare(*stripped, out, path, top);
                    return;
                }
            const bool lists = listsUnknownKeys(path);
            const bool legacyText = fillIsTextColour(in, out, path);
            for (auto it = in.begin(); it != in.end(); ++it) {
                const std::string child = knt::childPath(path, it.key());
                const auto there = out.find(legacyText && it.key() == "fill" ? "textColor" : it.key());
                if (there == out.end()) {
                    if (lists && !covered(child) && !it->is_null())
                        failOracle(child, "dropped and not listed", m_report);
                    continue; // a key the reader does not know, below the levels it lists them at
                }
                compare(*it, *there, child, false);
            }
        } else if (in.is_array()) {
            if (!out.is_array())
                failOracle(path, "an array became " + std::string(out.type_name()), m_report);
            if (elementListed(path))
                return;
            if (in.empty())
                return; // an empty list the reader fills with its defaults (a pulse's effects)
            static const std::regex effectSet(R"(.*/pulses/\d+/effects)");
            if (std::regex_match(path, effectSet)) {
                // A set: repeats collapse, "scaleGlow" stands for both.
                const auto holds = [&](const std::string& name) {
                    return std::find(out.begin(), out.end(), knt::Json(name)) != out.end();
                };
                for (const knt::Json& effect : in) {
                    const std::string name = effect.get<std::string>();
                    if (name == "scaleGlow" ? !(holds("scale") && holds("glow")) : !holds(name))
                        failOracle(path, "the effect " + name + " was not written", m_report);
                }
                return;
            }
            if (in.size() != out.size())
                failOracle(path,
                           "array of " + std::to_string(in.size()) + " elements written with " +
                               std::to_string(out.size()),
                           m_report);
            for (std::size_t i = 0; i < in.size(); ++i)
                compare(in[i], out[i], knt::childPath(path, i), false);
        } else if (in.is_number()) {
            if (!out.is_number() || in.get<double>() != out.get<double>())
                failOracle(path, in.dump() + " written as " + out.dump(), m_report);
        } else if (in.is_string()) {
            if (!out.is_string())
                failOracle(path, "a string became " + std::string(out.type_name()), m_report);
            const std::string a = in.get<std::string>(), b = out.get<std::string>();
            if (a != b && !sameUuid(a, b))
                failOracle(path, in.dump() + " written as " + out.dump(), m_report);
        } else if (in != out) {
            failOracle(path, in.dump() + " written as " + out.dump(), m_report);
        }
    }

    const knt::DecodeReport& m_report;
    std::set<std::string> m_listed;
};

// The JSON text of a document file (after the magic, when it has one).
std::string_view jsonText(std::span<const std::uint8_t> data)
{
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const auto& magic = knt::TweenDocument::fileMagic;
    if (text.size() >= magic.size() && std::equal(magic.begin(), magic.end(), text.begin(), [](std::uint8_t m, char c) {
            return m == static_cast<std::uint8_t>(c);
        }))
        text.remove_prefix(magic.size());
    return text;
}

[[noreturn]] void failRoundTrip(const std::vector<std::uint8_t>& first, const std::vector<std::uint8_t>& second)
{
    std::fprintf(stderr, "round trip changed the file (%zu -> %zu bytes)\n", first.size(), second.size());
    std::size_t i = 0;
    while (i < first.size() && i < second.size() && first[i] == second[i])
        ++i;
    std::fprintf(stderr, "first difference at byte %zu\n", i);
    std::fwrite(first.data(), 1, first.size(), stderr);
    std::fputs("\n----\n", stderr);
    std::fwrite(second.data(), 1, second.size(), stderr);
    std::fputs("\n", stderr);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    knt::DecodedDocument decoded;
    try {
        decoded = knt::TweenDocument::decode(std::span<const std::uint8_t>(data, size));
    } catch (const knt::DecodeError&) {
        return 0; // refused with a clear error: fine
    }

    std::vector<std::uint8_t> first;
    try {
        first = decoded.document.encodedData();
    } catch (const knt::EncodeError&) {
        return 0; // refused to write (e.g. a non-finite number): fine
    }

    // What was read is what is written, key by known key, unless listed.
    if (decoded.report.unlisted == 0) {
        try {
            const knt::Json in = knt::parseJson(jsonText(std::span<const std::uint8_t>(data, size)));
            const knt::Json out = knt::parseJson(jsonText(first));
            Oracle(decoded.report).compareDocument(in, out);
        } catch (const knt::DecodeError&) {
            // The reader read it, so the parser does too: only a refused input lands here.
        }
    }

    knt::DecodedDocument again;
    try {
        again = knt::TweenDocument::decode(std::span<const std::uint8_t>(first));
    } catch (const knt::DecodeError& error) {
        std::fprintf(stderr, "a written document does not read back: %s\n", error.what());
        std::abort();
    }
    if (!again.report.empty()) {
        std::fprintf(stderr, "a written document reads back with issues:\n%s\n", again.report.toString().c_str());
        std::abort();
    }
    const std::vector<std::uint8_t> second = again.document.encodedData();
    if (second != first)
        failRoundTrip(first, second);
    return 0;
}
