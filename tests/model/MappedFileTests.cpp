#include "model/MappedFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <unistd.h>

using namespace knt;

namespace {

// A folder of its own, removed with everything in it.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "knt-mapped-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
};

std::string writeFile(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.file("doc.knt");
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace

TEST(MappedFile, ReadsTheFileAndGuardsOneAtATime)
{
    TempDir dir;
    const std::string text(3 * 4096 + 17, 'x');
    const std::string path = writeFile(dir, text);
    {
        const MappedFile file(path);
        ASSERT_TRUE(file.mapped());
        EXPECT_EQ(file.text(), text);
        EXPECT_FALSE(file.changed());
        // A second reading while the first is guarded reads the ordinary way.
        const MappedFile second(path);
        EXPECT_FALSE(second.mapped());
    }
    const MappedFile again(path);
    EXPECT_TRUE(again.mapped());
    EXPECT_FALSE(MappedFile(dir.file("missing.knt")).mapped());
    EXPECT_FALSE(MappedFile(dir.path.string()).mapped());
}

TEST(MappedFile, AFileShrunkWhileReadReadsZerosAndSaysSo)
{
    TempDir dir;
    const std::string path = writeFile(dir, std::string(4 * 4096, 'k'));
    const MappedFile file(path);
    ASSERT_TRUE(file.mapped());
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    // The pages past the new end would kill the program; they read as zeros instead.
    const std::string_view text = file.text();
    EXPECT_EQ(text[50], 'k');
    EXPECT_EQ(text[3 * 4096 + 5], '\0');
    EXPECT_TRUE(file.changed());
}
