#pragma once

// Writing a document file a layer at a time, and sizing a file up before it is read.

#include <cstddef>
#include <cstdint>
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
// so an EncodeError comes before a byte is written.
std::vector<std::string> encodeDocumentFilePieces(const TweenDocument& document);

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

// What a file would cost once read, found by one pass over its bytes without building anything.
struct DocumentFileSize {
    std::size_t layers = 0; // layer objects: elements of "layers" and "children" arrays
    std::size_t items = 0;  // every other JSON object and array (keyframes, spans, colours, …)
    std::size_t bytes = 0;  // the file's length
    // Memory the editor needs for it: the document, the undo history's copy of its layers and, while
    // reading, the JSON tree of the text.
    std::uint64_t estimatedMemory() const;
};
DocumentFileSize measureDocumentFile(std::string_view data);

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

// The memory the editor allows one document: a file that would need more is refused before it is
// read.
inline constexpr std::uint64_t kMaxDocumentMemory = std::uint64_t(4) << 30; // 4 GB
// The message naming the limit, for a file that would need `needed` bytes.
std::string documentTooLargeMessage(std::uint64_t needed);

} // namespace knt
