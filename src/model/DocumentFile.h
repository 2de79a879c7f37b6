#pragma once

// Writing a document file a layer at a time, and sizing a file up before it is read.

#include "model/Json.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace knt {

struct TweenDocument;
struct DecodedDocument;
struct Layer;

// The whole file, byte for byte what encoding the document's JSON tree at once gives ("KNT", NUL,
// pretty-printed JSON with sorted keys), built one layer at a time: no JSON tree of the whole
// document is ever held. Throws EncodeError as TweenDocument::encodedData() documents.
std::vector<std::uint8_t> encodeDocumentFile(const TweenDocument& document);
// The same bytes in pieces, in order, for writing one after the other without joining them first
// (a document of a million layers is gigabytes of text). Everything is coded before it returns,
// so an EncodeError comes before a byte is written. When `size` is given, it receives what
// measureDocumentFile would find in the joined pieces, measured while they are coded.
struct DocumentFileSize;
std::vector<std::string> encodeDocumentFilePieces(const TweenDocument& document, DocumentFileSize* size = nullptr);

// The same bytes handed to `write` in pieces as they are coded, each with its offset in the file:
// the pieces cover the file without gaps or overlaps, come in no set order and may come from
// several threads at once (`write` must allow that), each as soon as everything before it in the
// file is coded, so writing overlaps the coding. An EncodeError (or what `write` throws) comes
// once the coding has stopped, with the pieces before it handed on already: the writer must be
// able to throw them away (a save file that is not committed). `size` as above, once it returns.
using DocumentFileWriter = std::function<void(std::uint64_t offset, std::string_view piece)>;
void encodeDocumentFileTo(const TweenDocument& document, const DocumentFileWriter& write,
                          DocumentFileSize* size = nullptr);

// The text of a JSON array of the layers' toJson(), as dump() writes it without indentation, the
// layers of a long list coded on several threads. Throws EncodeError (a non-finite number, a text
// that is no UTF-8).
std::string encodeLayerArrayCompact(const std::vector<Layer>& layers);

// Reads a document's JSON text (without the magic) as TweenDocument::decode does, the layers of a
// long layer array parsed and read on several threads, one layer's JSON tree at a time: no tree of
// the whole document is built. The result equals the one-pass reading, report included. Nothing
// when the text is not of the usual shape (or not valid JSON, or holds too few layers to gain):
// the caller reads it in one pass then, which also words any error.
std::optional<DecodedDocument> decodeDocumentLayersInParallel(std::string_view text);

// The memory the editor allows one document: a file that would need more is refused before it is
// read, and a document whose file would need more is not saved.
inline constexpr std::uint64_t kMaxDocumentMemory = std::uint64_t(4) << 30; // 4 GB
// A file longer than this is no document; a sanity bound, far past any file of a document that fits
// kMaxDocumentMemory (the memory estimate is the real guard). Saving refuses to write a longer one.
inline constexpr std::uint64_t kMaxDocumentFileBytes = std::uint64_t(16) << 30; // 16 GB

// Writing fewer layers than this goes on one thread.
inline constexpr std::size_t kLayersWrittenInParallelFrom = 1024;

// Reading with fewer layers than this in the scenes' layer arrays goes in one pass over one JSON tree.
inline constexpr std::size_t kLayersReadInParallelFrom = 2048;

// What a file would cost once read, found by one pass over its bytes without building anything.
struct DocumentFileSize {
    std::size_t layers = 0;         // layer objects: elements of "layers" and "children" arrays
    std::size_t items = 0;          // every other JSON object and array (keyframes, spans, colours, …)
    std::size_t bytes = 0;          // the file's length
    std::size_t listed = 0;         // objects that are elements of an array, the layers included
    std::size_t listedSmall = 0;    // other elements of arrays: numbers, strings, pairs of numbers
    std::size_t longStrings = 0;    // the text of string values too long to be held inside their string
    std::size_t elements = 0;       // elements of the scenes' own layer arrays (the layers read one at a time)
    std::size_t elementBytes = 0;   // the text of those elements
    std::size_t elementNodes = 0;   // the layers and items inside them
    std::uint64_t largestTrees = 0; // the JSON trees of the largest elements, as many as are read at once
    // Memory the editor needs to read the file the way it will be read: the document, the undo
    // history's copy of its layers and, while reading, the JSON trees (of the text around the layer
    // arrays and of the layers being read, or of the whole text when it is read in one pass). The
    // text itself counts unless `textMapped` (a mapped file's pages are the system's file cache,
    // which it can drop and read again, not memory the editor holds).
    std::uint64_t estimatedMemory(bool textMapped = false) const;
    // The same for the reading in one pass over one JSON tree of the whole text, whatever the layers.
    std::uint64_t estimatedMemoryInOnePass(bool textMapped = false) const;
};
DocumentFileSize measureDocumentFile(std::string_view data);

// measureDocumentFile over a text given in pieces, in order: the same result as for the joined text,
// wherever the pieces are cut.
class DocumentFileMeasure {
public:
    DocumentFileMeasure();
    // A measure that starts inside a scene's own layer array, between two of its elements: for a run
    // of whole layer elements (with their separators) measured on its own.
    static DocumentFileMeasure insideSceneLayerArray();
    void feed(std::string_view piece);
    // Moves past `bytes` that are measured elsewhere (a run of whole layer elements, see add()).
    void skip(std::size_t bytes);
    // Counts in what `other` measured, except its bytes (skip() counted them).
    void add(const DocumentFileMeasure& other);
    // Moves past one whole element of a scene's own layer array (no space around it) that was
    // counted as it was written: what feeding its `bytes` would find, given what they hold
    // (`counts`: their layers, items, listed, listedSmall and longStrings, the element included).
    // Only between two elements of that array.
    void addElement(std::size_t bytes, const DocumentFileSize& counts);
    DocumentFileSize result() const;

private:
    struct Frame {
        bool object;
        bool layerArray;         // an array under "layers" or "children"
        bool sceneList;          // the top object's "scenes"
        bool scene;              // an object in it
        bool holdsValue = false; // an array whose element at hand has begun
    };
    static constexpr std::size_t kLargest = 8; // the layer elements read at once, at most
    void startValue(std::uint64_t at);
    void noteValue(bool object); // a value begins (in an array: one element more)
    void endElement(std::uint64_t end, DocumentFileSize& size, std::uint64_t* largest) const;
    static void addTree(std::uint64_t tree, std::uint64_t* largest);
    void noteKey();

    DocumentFileSize size_;
    std::vector<Frame> stack_;
    std::uint64_t at_ = 0; // bytes fed so far
    bool expectKey_ = false;
    bool layerKey_ = false;  // the last key read was "layers" or "children"
    bool scenesKey_ = false; // … was "scenes"
    bool inString_ = false;
    bool escapeNext_ = false;
    bool keyString_ = false;
    bool keyEscaped_ = false;
    bool stringAtReadLevel_ = false;
    std::uint64_t stringStart_ = 0;
    std::string key_;
    std::size_t readArrayDepth_ = 0; // the stack's size inside a scene's layer array; 0 outside
    bool sawValue_ = false;          // the element at hand has begun
    std::uint64_t elementStart_ = 0; // its first character
    std::uint64_t elementEnd_ = 0;   // one past its last character so far
    std::size_t elementNodesAtStart_ = 0;
    std::uint64_t largest_[kLargest] = {};
};

// What the reader takes into account, and where a test lowers it.
struct DocumentReadLimits {
    std::uint64_t memory = kMaxDocumentMemory;
    std::uint64_t fileBytes = kMaxDocumentFileBytes;
    bool textMapped = false; // the text read is a mapped file's pages
};

// Why the reader refuses a file of this size, worded for the user; empty when it reads it.
std::string documentReadRefusal(const DocumentFileSize& size, const DocumentReadLimits& limits = {});

// Why a document whose file measures `size` is not saved: a file the reader (under `limits`) would
// refuse, worded for the user; empty when it would read it.
std::string documentSaveRefusal(const DocumentFileSize& size, const DocumentReadLimits& limits = {});

// TweenDocument::decode (which reads with the default limits) under the given limits: a text they
// refuse (documentReadRefusal) throws DocumentTooLargeError before anything is built, and so does
// one the reading must take in one pass over one JSON tree when that tree would pass the memory
// limit (a long text with a fault the reading a layer at a time leaves to the one pass).
DecodedDocument decodeDocumentFile(std::string_view data, const DocumentReadLimits& limits);

// Asks the system to back the pages of a large block that is about to be filled (a list of
// thousands of layers, a file's text) with huge pages where it can: filling it then takes a
// fraction of the page faults. Advice only; small blocks and other systems are left alone.
void adviseLargeBlock(const void* data, std::size_t bytes);
template <class T>
void reserveLarge(std::vector<T>& list, std::size_t count)
{
    list.reserve(count);
    adviseLargeBlock(list.data(), list.capacity() * sizeof(T));
}

// The message naming the limit, for a file that would need `needed` bytes.
std::string documentTooLargeMessage(std::uint64_t needed, std::uint64_t limit = kMaxDocumentMemory);

// A file refused before it is read because it would need more memory than the limit.
class DocumentTooLargeError : public DecodeError {
public:
    using DecodeError::DecodeError;
};

} // namespace knt
