/*
 * Checks cursor pictures. One part reads an SVG's intrinsic width and height. Another covers
 * CursorImageCache, which renders SVG files from a Cursors folder so the long side is 512 pixels,
 * loads each good file once, reads failed files again, and lets concurrent callers share one load.
 * A fixture writes small red-square SVGs into a temporary directory, and the last test checks the
 * built-in picture for every variant.
 */
#include "render/media/CursorImages.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

namespace knt::media {
namespace {

TEST(CursorSvgSizeTest, ReadsTheFirstWidthAndHeightAttributes)
{
    struct Case {
        QByteArray svg;
        std::optional<QSizeF> size;
    };
    const QByteArray cut = "<svg " + QByteArray(509, ' ') + "\xc3\xa9" + " width=\"24\" height=\"32\">";
    // Only plain numbers right after width=" and height=" count, in either order. Units, spaces
    // around =, or a malformed number give no size.
    const Case cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="32">)", QSizeF(24, 32)},
        {R"(<svg height="2.5" width="17">)", QSizeF(17, 2.5)},
        {R"(<svg viewBox="0 0 24 24">)", std::nullopt},
        {R"(<svg width="24px" height="32px">)", std::nullopt},
        {R"(<svg width = "24" height="32">)", std::nullopt},
        {R"(<svg width="1.2.3" height="32">)", std::nullopt},
        // The search ignores element boundaries: a stroke-width before the root's width counts.
        {R"(<?xml-stylesheet stroke-width="2"?><svg width="24" height="32">)", QSizeF(2, 32)},
        // Attributes beyond the first 512 bytes are not seen.
        {"<svg " + QByteArray(600, ' ') + R"(width="24" height="32">)", std::nullopt},
        // A multi-byte character cut at byte 512 fails the read.
        {cut, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readSvgIntrinsicSize(c.svg), c.size) << c.svg.left(80).toStdString();
}

class CursorCacheTest : public ::testing::Test {
protected:
    // Each test writes into a Cursors folder under its own temporary directory, created before the
    // test body runs.
    void SetUp() override { QDir().mkpath(dir.file("Cursors")); }
    // Writes <raw>.svg with the given size attributes and a 10 × 10 viewBox filled by one red
    // rectangle, so the centre of any rendering is red.
    void writeSvg(const char* raw, const QByteArray& attributes)
    {
        QFile file(dir.file(QStringLiteral("Cursors/%1.svg").arg(raw)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" " + attributes +
                   " viewBox=\"0 0 10 10\"><rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>");
    }
    test::TempDir dir;
};

TEST_F(CursorCacheTest, SizesFollowTheSvgAspectWithALongSideOf512)
{
    struct Case {
        CursorVariant variant;
        QByteArray attributes;
        QSize pixels;
        double pointWidth;
        double pointHeight;
    };
    // The long side becomes 512 and the other side follows the aspect ratio. 24 × 32 gives 384 ×
    // 512, and 17 × 24 gives 512 × 17 / 24 ≈ 362.67, which rounds to 363 pixels while the point
    // width keeps the fraction. Without a usable size, as with px units, the picture falls back to
    // a 512 square.
    const Case cases[] = {
        {CursorVariant::arrow, R"(width="24" height="32")", QSize(384, 512), 384, 512},
        {CursorVariant::pointer, R"(width="32" height="24")", QSize(512, 384), 512, 384},
        {CursorVariant::grab, R"(width="17" height="24")", QSize(363, 512), 512.0 * 17 / 24, 512},
        {CursorVariant::grabbing, "", QSize(512, 512), 512, 512},
        {CursorVariant::ibeam, R"(width="24px" height="32px")", QSize(512, 512), 512, 512},
    };
    for (const Case& c : cases)
        writeSvg(toRaw(c.variant).data(), c.attributes);
    CursorImageCache cache(dir.path());
    for (const Case& c : cases) {
        auto picture = cache.image(c.variant);
        ASSERT_TRUE(picture) << toRaw(c.variant);
        EXPECT_EQ(picture->image.size(), c.pixels) << toRaw(c.variant);
        EXPECT_NEAR(picture->size.width(), c.pointWidth, 1e-9) << toRaw(c.variant);
        EXPECT_NEAR(picture->size.height(), c.pointHeight, 1e-9) << toRaw(c.variant);
        // Each picture carries its variant's raw name in its "name" text entry.
        EXPECT_EQ(picture->image.text("name").toStdString(), "KinetropeCursor." + std::string(toRaw(c.variant)));
        // The red square fills the whole picture.
        const QImage& image = picture->image;
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(255, 0, 0));
    }
}

TEST_F(CursorCacheTest, LoadsOnceAndRemembersNoFailure)
{
    writeSvg("arrow", R"(width="24" height="32")");
    // Zero sizes and a file that is not SVG must fail to load.
    writeSvg("wait", R"(width="0" height="32")");
    writeSvg("ibeam", R"(width="0" height="0")");
    {
        QFile broken(dir.file("Cursors/grab.svg"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("this is no picture");
    }
    CursorImageCache cache(dir.path());
    auto first = cache.image(CursorVariant::arrow);
    auto again = cache.image(CursorVariant::arrow);
    ASSERT_TRUE(first && again);
    // An equal cacheKey and a single load show that the second call was served from the cache.
    EXPECT_EQ(first->image.cacheKey(), again->image.cacheKey());
    EXPECT_EQ(cache.loadCount(), 1);

    for (CursorVariant bad : {CursorVariant::wait, CursorVariant::ibeam, CursorVariant::grab}) {
        EXPECT_FALSE(cache.image(bad)) << toRaw(bad);
        EXPECT_FALSE(cache.image(bad)) << toRaw(bad);
    }
    EXPECT_EQ(cache.loadCount(), 1 + 6);               // failures are read again each time
    // A missing file also gives no picture.
    EXPECT_FALSE(cache.image(CursorVariant::pointer)); // no file at all

    // Once a good file appears, the next call loads it.
    writeSvg("wait", R"(width="20" height="20")");
    EXPECT_TRUE(cache.image(CursorVariant::wait));
}

TEST_F(CursorCacheTest, ConcurrentCallersShareOneLoad)
{
    writeSvg("duplicate", R"(width="28" height="30")");
    CursorImageCache cache(dir.path());
    // Two threads ask for the same uncached variant at once. Both must get the same picture from a
    // single load.
    std::optional<CursorPicture> a, b;
    std::thread one([&] { a = cache.image(CursorVariant::duplicate); });
    std::thread two([&] { b = cache.image(CursorVariant::duplicate); });
    one.join();
    two.join();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->image.cacheKey(), b->image.cacheKey());
    EXPECT_EQ(cache.loadCount(), 1);
}

TEST(CursorResourceTest, EveryVariantHasItsOwnPicture)
{
    // cursorImage uses the built-in pictures, not the test folder. Each must be 512 on its long
    // side and show more than 50 opaque dark and more than 50 opaque light samples on a 4-pixel
    // grid, which a blank or one-colour rendering would not.
    for (CursorVariant variant : allCases<CursorVariant>()) {
        auto picture = cursorImage(variant);
        ASSERT_TRUE(picture) << toRaw(variant);
        const QImage& image = picture->image;
        EXPECT_EQ(std::max(image.width(), image.height()), 512) << toRaw(variant);
        // Drawn: both dark outline or body and light parts are present.
        int dark = 0, light = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255 && c.lightness() < 60)
                    ++dark;
                if (c.alpha() == 255 && c.lightness() > 200)
                    ++light;
            }
        EXPECT_GT(dark, 50) << toRaw(variant);
        EXPECT_GT(light, 50) << toRaw(variant);
    }
}

} // namespace
} // namespace knt::media
