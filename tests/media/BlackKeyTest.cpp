/*
 * Checks the black-key picture processing. This covers finding the lit window inside a dark or
 * white surround, and cutting a picture to that window or to a manual crop with insets and rounded
 * corners. It also covers writing settings as cache-key text and baking keyed pictures from
 * encoded bytes through a shared cache bounded by bytes. Pictures are drawn in memory with
 * surround and encoded with pngBytes where decoding is tested. Tests that use
 * BlackKeyedImageCache::shared() clear it first, because that cache outlives a single test.
 */
#include "render/media/BlackKey.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace knt::media {
namespace {

// Builds a w × h premultiplied canvas in one colour with one filled rectangle. An empty rectangle
// leaves just the surround.
QImage surround(int w, int h, QColor back, QRect window, QColor front)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(back);
    QPainter painter(&image);
    painter.fillRect(window, front);
    return image;
}

// Formats an optional box as text, so failures print readable coordinates and an empty result
// compares cleanly against a box.
std::string rectText(const std::optional<QRectF>& r)
{
    if (!r)
        return "none";
    return std::to_string(r->x()) + "," + std::to_string(r->y()) + "," + std::to_string(r->width()) + "," +
        std::to_string(r->height());
}

TEST(BlackKeyDetectTest, FindsTheWindowOnEachKindOfSurround)
{
    struct Case {
        const char* name;
        QImage image;
        std::optional<QRectF> expected;
    };
    QImage transparent(200, 100, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    QPainter(&transparent).fillRect(QRect(5, 6, 20, 30), Qt::white);

    // With threshold 80, the table expects a window with one channel at 81 to count while grey at
    // 80 stays surround. On white, the cut-off mirrors to 255 − 80 = 175.
    const Case cases[] = {
        {"lit window on black", surround(200, 100, Qt::black, QRect(30, 20, 100, 50), QColor(200, 200, 200)),
         QRectF(30, 20, 100, 50)},
        {"dim window just above the threshold",
         surround(200, 100, QColor(20, 20, 20), QRect(0, 50, 10, 10), QColor(81, 0, 0)), QRectF(0, 50, 10, 10)},
        {"window at the threshold is surround", surround(200, 100, Qt::black, QRect(0, 50, 10, 10), QColor(80, 80, 80)),
         std::nullopt},
        // White corners sum to 1020: only samples with a channel below 175 count.
        {"window on white", surround(200, 100, Qt::white, QRect(40, 10, 60, 30), QColor(174, 250, 250)),
         QRectF(40, 10, 60, 30)},
        {"pale window on white is surround",
         surround(200, 100, Qt::white, QRect(40, 10, 60, 30), QColor(175, 250, 250)), std::nullopt},
        {"all dark", surround(300, 300, QColor(30, 30, 30), QRect(), Qt::black), std::nullopt},
        {"transparent surround counts as black", transparent, QRectF(5, 6, 20, 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rectText(detectWindowBBox(c.image, 80)), rectText(c.expected)) << c.name;
    // A null image has no window to find.
    EXPECT_FALSE(detectWindowBBox(QImage(), 80));
}

TEST(BlackKeyDetectTest, LargePicturesAreSampledAtAnIntegerStep)
{
    // Pictures up to 600 × 255 are read at every pixel, 1920 × 1080 at every 4th, and 3000 × 2000
    // at every 7th.
    EXPECT_EQ(windowDetectionStep(200, 100), 1);
    EXPECT_EQ(windowDetectionStep(600, 255), 1);
    EXPECT_EQ(windowDetectionStep(1920, 1080), 4);
    EXPECT_EQ(windowDetectionStep(3000, 2000), 7);

    const QRect window(700, 350, 1400, 1050);
    auto box = detectWindowBBox(surround(3000, 2000, Qt::black, window, QColor(230, 230, 230)), 80);
    ASSERT_TRUE(box);
    // With step 7, every box coordinate is a multiple of 7. The near edges may lie up to one step
    // off and the far edges up to two.
    for (double v : {box->x(), box->y(), box->width(), box->height()})
        EXPECT_EQ(std::fmod(v, 7.0), 0.0) << rectText(box);
    EXPECT_NEAR(box->x(), window.x(), 7);
    EXPECT_NEAR(box->y(), window.y(), 7);
    EXPECT_NEAR(box->right(), window.x() + window.width(), 14);
    EXPECT_NEAR(box->bottom(), window.y() + window.height(), 14);
}

int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

TEST(BlackKeyMaskTest, KeepsOnlyTheInsetRoundedBox)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(10, 200, 30));

    // No box, or insets that leave no area: the picture comes back whole.
    for (const QImage& same :
         {blackKeyMasked(image, std::nullopt, 0, 0, 5), blackKeyMasked(image, QRectF(10, 10, 80, 60), 40, 0, 0),
          blackKeyMasked(image, QRectF(10, 10, 80, 60), 0, 30, 0)})
        EXPECT_EQ(same, image);

    // As in the no-area cases above, the first inset is horizontal and the second vertical: 2 × 40
    // uses up the width of 80, and 2 × 30 the height of 60. Insets of 5 leave x 15–84 and y 15–64.
    // Inside, pixels keep their colour; outside, alpha drops to 0.
    const QImage square = blackKeyMasked(image, QRectF(10, 10, 80, 60), 5, 5, 0);
    ASSERT_EQ(square.size(), image.size());
    EXPECT_EQ(alphaAt(square, 15, 15), 255); // square corner kept
    EXPECT_EQ(alphaAt(square, 84, 64), 255);
    EXPECT_EQ(alphaAt(square, 14, 40), 0);
    EXPECT_EQ(alphaAt(square, 85, 40), 0);
    EXPECT_EQ(alphaAt(square, 50, 65), 0);
    EXPECT_EQ(square.pixel(50, 40), image.pixel(50, 40));

    // A radius beyond half the short side is capped there: a capsule of 70 × 50.
    const QImage capsule = blackKeyMasked(image, QRectF(10, 10, 80, 60), 5, 5, 1000);
    // With the radius capped at 25 on the 70 × 50 box, the corner (15, 15) falls outside the round
    // end. (16, 40) at mid height and (50, 16) on the straight top stay opaque.
    EXPECT_EQ(alphaAt(capsule, 15, 15), 0);
    EXPECT_EQ(alphaAt(capsule, 16, 40), 255); // the round end reaches the side at mid height
    EXPECT_EQ(alphaAt(capsule, 50, 16), 255);
    EXPECT_EQ(alphaAt(capsule, 25, 17), 0);
}

TEST(BlackKeyMaskTest, ManualCropsReplaceDetection)
{
    QImage image = surround(200, 100, Qt::black, QRect(50, 25, 100, 50), Qt::white);
    // The whole-picture crop keeps everything and only rounds the corners.
    KeySettings whole{false, 7, 7, 10, QRectF(0, 0, 1, 1)};
    QImage keyed = keyPicture(image, whole);
    EXPECT_EQ(alphaAt(keyed, 0, 0), 0);
    EXPECT_EQ(alphaAt(keyed, 0, 50), 255);
    EXPECT_EQ(alphaAt(keyed, 199, 50), 255);

    // A zero-width crop keeps a one-pixel column.
    KeySettings column{true, 0, 0, 0, QRectF(0.5, 0, 0, 1)};
    keyed = keyPicture(image, column);
    EXPECT_EQ(alphaAt(keyed, 100, 50), 255);
    EXPECT_EQ(alphaAt(keyed, 99, 50), 0);
    EXPECT_EQ(alphaAt(keyed, 101, 50), 0);

    // A crop with a negative width counts as its normalised rectangle.
    EXPECT_EQ(manualCropBox(QRectF(0.8, 0, -0.5, 1), QSizeF(200, 100)), QRectF(60, 0, 100, 100));

    // The black key alone cuts to the detected window, with its insets.
    KeySettings detect{true, 10, 5, 0, std::nullopt};
    keyed = keyPicture(image, detect);
    EXPECT_EQ(alphaAt(keyed, 60, 30), 255);
    EXPECT_EQ(alphaAt(keyed, 59, 50), 0);
    EXPECT_EQ(alphaAt(keyed, 100, 29), 0);
    // Off and without a crop: untouched.
    EXPECT_EQ(keyPicture(image, KeySettings{}), image);
}

TEST(BlackKeyKeysTest, NumbersAndCropsReadBack)
{
    // Numbers print with at least one decimal, and otherwise with the shortest text that reads
    // back exactly, as 1/3 shows.
    const std::pair<double, const char*> numbers[] = {{0.0, "0.0"}, {12.5, "12.5"}, {0.1, "0.1"},
                                                      {4.0, "4.0"}, {-3.0, "-3.0"}, {1.0 / 3, "0.3333333333333333"}};
    for (const auto& [value, text] : numbers)
        EXPECT_EQ(keyNumber(value), text);
    EXPECT_EQ(cropKeyText(std::nullopt), "auto");
    // A manual crop prints as m followed by x, y, width and height in the same number format.
    EXPECT_EQ(cropKeyText(QRectF(0.25, 0, 0.5, 1)), "m:0.25:0.0:0.5:1.0");
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ImageBytes toBytes(const QByteArray& data)
{
    // Each call wraps the bytes in a new shared buffer, so equal contents arrive at different
    // addresses.
    return std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
}

TEST(KeyedImageTest, BakesOnceAndServesTheCache)
{
    // The shared cache persists between tests, so it is emptied to make the counts start from
    // zero.
    BlackKeyedImageCache::shared().clear();
    const QImage screenshot = surround(120, 80, Qt::black, QRect(20, 10, 80, 60), QColor(240, 240, 240));
    const ImageBytes bytes = toBytes(pngBytes(screenshot));
    const KeySettings settings{true, 2, 2, 6, std::nullopt};

    const QImage first = bakeKeyedImage(bytes, settings);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(120, 80));
    EXPECT_EQ(alphaAt(first, 10, 40), 0);
    EXPECT_EQ(alphaAt(first, 60, 40), 255);
    EXPECT_EQ(BlackKeyedImageCache::shared().count(), 1u);

    // The same bytes in another buffer find the first result.
    const QImage second = bakeKeyedImage(toBytes(pngBytes(screenshot)), settings);
    // An equal cacheKey means the very same image data came back, so the lookup depends on the
    // bytes' contents and not on the buffer.
    EXPECT_EQ(second.cacheKey(), first.cacheKey());
    EXPECT_EQ(BlackKeyedImageCache::shared().count(), 1u);

    // Other settings bake anew; a disabled key gives the plain picture.
    EXPECT_NE(bakeKeyedImage(bytes, KeySettings{true, 3, 2, 6, std::nullopt}).cacheKey(), first.cacheKey());
    const QImage plain = bakeKeyedImage(bytes, KeySettings{});
    EXPECT_EQ(alphaAt(plain, 10, 40), 255);
    // Undecodable bytes and a null buffer both give a null image.
    EXPECT_TRUE(bakeKeyedImage(toBytes("not an image"), settings).isNull());
    EXPECT_TRUE(bakeKeyedImage(nullptr, settings).isNull());
}

TEST(KeyedImageTest, CacheIsBoundedByBytes)
{
    auto& cache = BlackKeyedImageCache::shared();
    cache.clear();
    const std::int64_t old = cache.capacityBytes();
    // This leaves room for exactly three 100 × 100 pictures at 4 bytes a pixel, 40,000 bytes each.
    cache.setCapacityBytes(3 * 100 * 100 * 4);
    for (int i = 0; i < 6; ++i) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(i, 0, 0));
        cache.insert("k" + std::to_string(i), image);
    }
    // After six inserts, three pictures remain: k0 has been dropped and k5 stays.
    EXPECT_EQ(cache.count(), 3u);
    EXPECT_FALSE(cache.find("k0"));
    EXPECT_TRUE(cache.find("k5"));
    // The capacity and contents are restored for the other tests that share the cache.
    cache.setCapacityBytes(old);
    cache.clear();
}

// A PNG header claiming a huge picture is refused without allocating it.
TEST(KeyedImageTest, DecodingHasAnAllocationLimit)
{
    QImage tiny(1, 1, QImage::Format_ARGB32);
    tiny.fill(Qt::red);
    QByteArray png = pngBytes(tiny);
    // IHDR data starts at byte 16: width and height, big-endian; its CRC follows the 13 data bytes.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    // The IHDR width and height are both set to 40000, which claims 1.6 billion pixels.
    put32(16, 40000);
    put32(20, 40000);
    quint32 crc = 0xffffffffu;
    // Recomputes the standard CRC-32 over the chunk type and data, bytes 12 to 28. The header then
    // stays well formed, so only the size can cause a refusal.
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // PNG stores the CRC complemented, right after the 13 data bytes.
    put32(29, ~crc);
    const std::vector<std::uint8_t> bytes(png.begin(), png.end());
    // The edited header must be refused, while the unedited picture still decodes.
    EXPECT_TRUE(decodeImageBytes(bytes).isNull());
    const QByteArray good = pngBytes(tiny);
    EXPECT_FALSE(decodeImageBytes(std::vector<std::uint8_t>(good.begin(), good.end())).isNull());
}

} // namespace
} // namespace knt::media
