// Writes a large document for trying and measuring how the editor scales with the number of layers.
//
// Usage: knt_make_large_document <output.knt> <layers> [full|minimal]
//
// full (the default): one 1920×1080 scene of <layers> top-level layers written with every key:
//   rectangles, ellipses and texts (one in ten, half of them fitted to their text), each with x
//   and opacity keyframes, a visibility span with an intro effect and a pulse; every hundredth
//   layer a group of three.
// minimal: one scene of <layers> layers of only an id, a name and an opacity, as small as a layer
//   can be written; the file is streamed, so a million layers take seconds and little memory.

#include "LargeDocument.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace knt;

namespace {

int writeFull(const char* path, int count)
{
    const TweenDocument doc = makeLargeDocument(count);
    const std::vector<std::uint8_t> bytes = doc.encodedData();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? 0 : 1;
}

int writeMinimal(const char* path, int count)
{
    std::FILE* out = std::fopen(path, "wb");
    if (!out)
        return 1;
    std::fwrite("KNT", 1, 4, out); // the magic: "KNT" and its terminating zero byte
    const TweenScene header;
    std::fprintf(out,
                 "{\n  \"activeSceneIndex\" : 0,\n  \"scenes\" : [\n    {\n      \"background\" : "
                 "{\"a\" : 1, \"b\" : 1, \"g\" : 1, \"r\" : 1},\n      \"duration\" : 5,\n      \"endPause\" : 0,\n"
                 "      \"fps\" : 60,\n      \"height\" : 1080,\n      \"id\" : \"%s\",\n      \"layers\" : [\n",
                 header.id.toString().c_str());
    for (int i = 0; i < count; ++i) {
        std::fprintf(out, "        {\"id\" : \"%s\", \"name\" : \"Layer %d\", \"opacity\" : %g}%s\n",
                     Uuid::random().toString().c_str(), i + 1, 0.5 + (i % 5) * 0.1, i + 1 < count ? "," : "");
    }
    std::fprintf(out, "      ],\n      \"width\" : 1920\n    }\n  ],\n  \"version\" : 2\n}\n");
    return std::fclose(out) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output.knt> <layers> [full|minimal]\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const std::string form = argc > 3 ? argv[3] : "full";
    if (count < 0 || (form != "full" && form != "minimal")) {
        std::fprintf(stderr, "usage: %s <output.knt> <layers> [full|minimal]\n", argv[0]);
        return 2;
    }
    const int status = form == "full" ? writeFull(argv[1], count) : writeMinimal(argv[1], count);
    if (status != 0)
        std::fprintf(stderr, "could not write %s\n", argv[1]);
    return status;
}
