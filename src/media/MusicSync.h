#pragma once

// Finding the music bed's file: its bookmark first, its stored path second. A file found through
// the bookmark somewhere else (or a stale bookmark) repairs the stored path and bookmark.

#include "model/Document.h"

#include <functional>
#include <optional>
#include <string>

class QObject;

namespace knt {

class EditContext;

struct MusicLookup {
    std::optional<std::string> file;       // the file to play; none: unload
    std::optional<DocumentAudio> repaired; // the music bed with a new path and bookmark, when moved
};

MusicLookup lookUpMusic(const DocumentAudio& audio, const std::string& documentFolder = {});

// A resolver for the editor's music controller: looks the file up and writes repairs back to the
// document without an undo step, after the current event (so the write never runs inside a sync).
// `context` bounds the life of the queued write.
std::function<std::optional<std::string>(const DocumentAudio&)>
makeMusicResolver(EditContext& ctx, QObject* context, std::function<std::string()> documentFolder = {});

} // namespace knt
