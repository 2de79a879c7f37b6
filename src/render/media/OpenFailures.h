#pragma once

// Files that failed to open, remembered by path, size and modification time. A video without its
// index, or a file that is no movie at all, fails the same way every time: painting and export ask
// for its frames again and again, and each attempt would run the demuxer (and fill the log) anew.
// The memory answers for a file until it changes (another size or modification time). Thread-safe;
// bounded.

#include <optional>
#include <string>
#include <string_view>

namespace knt::media {

// What failed: the container (any use of the file) or its video track.
enum class OpenStage { container, video };

// The size and modification time of a file; none when it cannot be read.
struct FileStamp {
    long long size = 0;
    long long mtimeSeconds = 0;
    long long mtimeNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> fileStamp(const std::string& path);

// The error remembered for the file as it is now; none when it did not fail, has changed since, or
// cannot be read.
std::optional<std::string> rememberedOpenFailure(const std::string& path, OpenStage stage);
// Remembers a failure of the file as it was when the attempt began (`stamp`, taken before opening,
// so a file still being written when it failed is tried again once it is complete).
void rememberOpenFailure(const std::string& path, OpenStage stage, const FileStamp& stamp, const std::string& error);
// The file opened: any failure remembered for it is dropped.
void forgetOpenFailure(const std::string& path, OpenStage stage);
// Drops everything remembered (tests).
void forgetAllOpenFailures();

inline constexpr std::size_t kMaxRememberedOpenFailures = 256;

} // namespace knt::media
