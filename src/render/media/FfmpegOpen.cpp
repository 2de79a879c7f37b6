#include "render/media/FfmpegOpen.h"

#include "model/Text.h"
#include "render/media/OpenFailures.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace knt::media {

namespace {

std::string percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexDigitValue(text[i + 1]);
            int lo = hexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool hasScheme(std::string_view text)
{
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// Demuxers that read further paths or URLs named inside the file (playlists, manifests, file
// lists, numbered image sequences, session descriptions).
constexpr std::array<std::string_view, 12> kRefusedDemuxers = {"hls",  "applehttp", "concat", "ffconcat",
                                                               "dash", "image2",    "tee",    "imf",
                                                               "sdp",  "rtsp",      "rtp",    "webm_dash_manifest"};

bool isRefusedDemuxer(std::string_view names)
{
    // Demuxer names can be lists ("mov,mp4,m4a,…"); compare each entry.
    std::size_t start = 0;
    while (start <= names.size()) {
        std::size_t end = names.find(',', start);
        if (end == std::string_view::npos)
            end = names.size();
        const std::string_view name = names.substr(start, end - start);
        for (std::string_view refused : kRefusedDemuxers)
            if (name == refused)
                return true;
        start = end + 1;
    }
    return false;
}

// Every demuxer FFmpeg offers except the refused ones. Handed to FFmpeg as its format whitelist, so a
// refused demuxer is turned down right after probing, before it reads anything named in the file.
const std::string& allowedDemuxers()
{
    static const std::string list = [] {
        std::string out;
        void* state = nullptr;
        while (const AVInputFormat* format = av_demuxer_iterate(&state)) {
            if (!format->name || isRefusedDemuxer(format->name))
                continue;
            if (!out.empty())
                out.push_back(',');
            out += format->name;
        }
        return out;
    }();
    return list;
}

} // namespace

std::string localPathFromReference(const std::string& reference)
{
    constexpr std::string_view fileScheme = "file://";
    std::string_view text(reference);
    if (text.substr(0, fileScheme.size()) == fileScheme) {
        std::string_view rest = text.substr(fileScheme.size());
        // "file://localhost/path" and "file:///path" both name a local path.
        if (rest.substr(0, 9) == "localhost")
            rest.remove_prefix(9);
        if (rest.empty() || rest.front() != '/')
            return {};
        return percentDecoded(rest);
    }
    if (hasScheme(text))
        return {};
    return reference;
}

AVFormatContext* openLocalInput(const std::string& reference, std::string* error)
{
    auto fail = [&](const std::string& message) -> AVFormatContext* {
        if (error)
            *error = message;
        return nullptr;
    };

    const std::string path = localPathFromReference(reference);
    if (path.empty())
        return fail("Not a local file: " + reference);

    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return fail("File not found: " + path);
    if (!S_ISREG(info.st_mode))
        return fail("Not a regular file: " + path);
    // A file that failed before and has not changed since fails again without FFmpeg.
    if (auto remembered = rememberedOpenFailure(path, OpenStage::container))
        return fail(*remembered);
    const FileStamp stamp{static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                          static_cast<long long>(info.st_mtim.tv_nsec)};
    auto failAndRemember = [&](const std::string& message) {
        rememberOpenFailure(path, OpenStage::container, stamp, message);
        return fail(message);
    };

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        av_dict_free(&options);
        return fail("Out of memory opening " + path);
    }
    context->protocol_whitelist = av_strdup("file");
    context->format_whitelist = av_strdup(allowedDemuxers().c_str());
    // FFmpeg treats a bare path with a colon as a protocol; the explicit "file:" prefix keeps it a path.
    const std::string url = "file:" + path;
    int result = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        // Errors of the system (no memory, too many open files, no permission) may pass; what the
        // demuxer says about the data stays until the file changes.
        const std::string message = "Couldn't open " + path + ": " + text;
        return result > -4096 ? fail(message) : failAndRemember(message);
    }
    const std::string_view demuxer = context->iformat && context->iformat->name ? context->iformat->name : "";
    if (isRefusedDemuxer(demuxer)) {
        avformat_close_input(&context);
        return failAndRemember("Unsupported container for " + path);
    }
    forgetOpenFailure(path, OpenStage::container);
    return context;
}

} // namespace knt::media
