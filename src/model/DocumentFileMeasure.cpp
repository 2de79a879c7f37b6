// Measuring a document file before it is read: one pass over its bytes counts what reading it would
// build, so that a file the editor cannot hold is refused (or a document that would give one is not
// saved) before any memory is spent on it.

#include "model/DocumentFile.h"

#include "model/Document.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace knt {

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
