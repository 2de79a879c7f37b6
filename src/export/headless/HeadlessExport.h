#pragma once

#include <iosfwd>
#include <string>

namespace knt {

// The headless export run: reads and decodes the document at inPath, exports all its scenes
// through the GPU path (no audio, no motion blur, full size) to outPath, and reports on `out` in
// lines beginning "[headless] ":
//   "[headless] loaded <n> scene(s) from <inPath>"   once the document is decoded,
//   "[headless] wrote <outPath> in <s>s"             (two decimals) when the movie is complete;
// and on `diagnostics`:
//   "[headless] export failed: <description>"        when reading, decoding or exporting fails,
//   "[headless] skipped …"                           for each part of the document that could not be
//                                                    read, and each video layer whose file cannot be
//                                                    (missing, a folder, a device, a pipe), which the
//                                                    movie leaves out.
// Returns the process exit status: 0 after a written movie, 1 after a failure (nothing is written
// to outPath then). Needs a QGuiApplication for fonts; creates no window.
int runHeadlessExport(const std::string& inPath, const std::string& outPath, std::ostream& out,
                      std::ostream& diagnostics);

} // namespace knt
