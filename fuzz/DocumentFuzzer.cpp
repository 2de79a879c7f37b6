// Feeds arbitrary bytes to the document reader and checks its promises on what it accepts:
// encoding the result either succeeds or fails with EncodeError, and a document that encoded
// reads back to a document that encodes to the very same bytes.

#include "model/Document.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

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
