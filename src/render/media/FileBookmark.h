#pragma once

// File bookmarks: what a document remembers of a linked movie or sound file, so that it is found
// again after it was moved or renamed. The editor and the headless export resolve them alike.

#include "model/Layer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace knt {

// What a bookmark remembers of a linked file: where it was and which file it was.
struct FileBookmark {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtime = 0; // seconds since the epoch

    // Compact JSON bytes, as documents store them.
    SharedBytes encode() const;
    // Null for bytes that are not a bookmark of ours.
    static std::optional<FileBookmark> decode(const SharedBytes& bytes);
};

namespace media {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
};

// Identity of a local regular file; null for anything else (missing, folder, FIFO, device).
std::optional<FileIdentity> regularFileIdentity(const std::string& path);

// Bookmark bytes for a file; null when it cannot be read.
SharedBytes makeBookmark(const std::string& path);

// The file a bookmark points to now: its recorded path when the same file is still there, else a
// file with the same identity (or the same name and size) in its old folder or in `searchFolder`
// (the document's folder). Null when none exists. `wasStale` tells the caller to store the found
// path and a fresh bookmark (the file moved, or differs from `storedPath`).
std::optional<std::string> resolveBookmark(const SharedBytes& bytes, const std::string& storedPath, bool& wasStale,
                                           const std::string& searchFolder = {});

// A video layer whose linked file is missing: a video with a path and no regular file there.
bool isMissingVideo(const Layer& layer);

// Rewrites the paths of missing videos (children included) whose bookmarks find them, with fresh
// bookmarks where they were stale; true when any layer changed.
bool relinkVideosViaBookmarks(std::vector<Layer>& layers, const std::string& documentFolder = {});

} // namespace media
} // namespace knt
