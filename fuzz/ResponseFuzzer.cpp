// Feeds arbitrary replies to the Messages API reader: the first two bytes choose the HTTP status,
// the rest is the body. A reply it accepts goes into the conversation's history, so it must encode
// into the next request; an error must describe itself.

#include "assistant/AssistantWire.h"
#include "model/Json.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // Mostly 2xx, so the body reader gets most of the time; the rest spans 100…599.
    const int pick = data[0] | (data[1] << 8);
    const int status = (pick % 4 != 0) ? 200 + (pick / 4) % 8 : 100 + (pick / 4) % 500;
    const QByteArray body(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));

    const knt::AssistantResult result = knt::decodeResponse(status, body);
    if (const auto* response = std::get_if<knt::AssistantResponse>(&result)) {
        if (status < 200 || status > 299) {
            std::fprintf(stderr, "status %d read as a reply\n", status);
            std::abort();
        }
        knt::AssistantMessage message;
        message.role = knt::AssistantMessage::Role::assistant;
        message.content = response->content;
        try {
            (void)knt::buildRequestBody({message}, {}, "system", "model", 1024);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "an accepted reply does not encode into the next request: %s\n", e.what());
            std::abort();
        }
    }
    return 0;
}
