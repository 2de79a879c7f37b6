#pragma once

#include <iosfwd>
#include <string>

namespace knt {

// The headless export run: reads and decodes the document at inPath, exports all its scenes
// through the GPU path (no audio, no motion blur, full size) to outPath, and reports on `out` in
// lines beginning "[headless] ":
//   "[headless] loaded <n> scene(s) from <inPath>"   once the document is decoded,
//   "[headless] wrote <outPath> in <s>s"             (two decimals) when the movie is complete,
//   "[headless] export failed: <description>"        when reading, decoding or exporting fails;
// and on `diagnostics`, lines beginning "[headless] " that tell what the movie leaves out:
//   "[headless] skipped …"                           each part of the document that could not be
//                                                    read, and each video layer whose file cannot
//                                                    be found (its bookmark is tried, as the editor
//                                                    does) or decoded.
// A symbolic link at outPath is written through; an existing output that is not a regular file is
// refused and left as it is. Returns the process exit status: 0 after a written movie, 1 after a
// failure (nothing is written to outPath then). Needs a QGuiApplication for fonts; creates no window.
int runHeadlessExport(const std::string& inPath, const std::string& outPath, std::ostream& out,
                      std::ostream& diagnostics);

} // namespace knt
