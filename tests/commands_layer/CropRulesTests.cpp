/*
 * Tests for the crop rules, which work on rectangles given as fractions of the image, 0 to 1 on
 * each axis. They cover sanitizing a rectangle, moving each handle against the edges and the
 * minimum size, snapping drags to image pixels, keyboard nudges and the loupe's zoom and source
 * area.
 */
#include "commands/CropRules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace knt;

namespace {

void expectRect(const Rect& r, const Rect& e, const char* what)
{
    EXPECT_NEAR(r.x, e.x, 1e-9) << what;
    EXPECT_NEAR(r.y, e.y, 1e-9) << what;
    EXPECT_NEAR(r.width, e.width, 1e-9) << what;
    EXPECT_NEAR(r.height, e.height, 1e-9) << what;
}

// True when v lands on a 1/n boundary, meaning v × n is a whole number to within 1e-9.
bool onGrid(double v, double n)
{
    return std::abs(v * n - std::round(v * n)) < 1e-9;
}

} // namespace

TEST(CropRules, SanitizeMoveAndMinimumSize)
{
    // The width is raised to the 0.02 minimum even though that ends at 1.01, past the image; the
    // height is cut to the 0.5 that is left below y 0.5.
    expectRect(sanitizedCrop({0.99, 0.5, 0.5, 0.7}), {0.99, 0.5, 0.02, 0.5}, "sanitized");
    expectRect(sanitizedCrop({1, -3, 0, 2}), {1, 0, 0.02, 1}, "minimum wins past the edge");

    const Rect base{0.2, 0.2, 0.4, 0.4};
    struct Case {
        const char* what;
        CropHandle handle;
        double dx, dy;
        Rect expected;
    };
    // The w edge moved right by 0.9 stops where the 0.02 minimum leaves it, at 0.6 − 0.02 = 0.58;
    // the se corner clamps both edges to 1, giving 0.8 × 0.8.
    const Case cases[] = {
        {"w past the right edge", CropHandle::w, 0.9, 0.3, {0.58, 0.2, 0.02, 0.4}},
        {"e past the left edge pushes on", CropHandle::e, -0.9, 0, {0, 0.2, 0.02, 0.4}},
        {"corner beyond the image", CropHandle::se, 2, 2, {0.2, 0.2, 0.8, 0.8}},
        {"n ignores dx", CropHandle::n, 0.5, -0.1, {0.2, 0.1, 0.4, 0.5}},
        {"body keeps its size at the edge", CropHandle::body, 0.9, -0.9, {0.6, 0, 0.4, 0.4}},
    };
    for (const Case& c : cases)
        expectRect(moveCropHandle(base, c.handle, c.dx, c.dy), c.expected, c.what);
}

TEST(CropRules, DragsSnapToPixelsExceptTheBody)
{
    // 500 preview points show 1000 pixels, so a 50-point drag is 100 pixels, 0.1 of the width: the
    // right edge goes from 0.6 to 0.7.
    const Rect img{10, 10, 500, 250}; // a 1000 × 500 preview shown at half size
    const Rect base{0.1, 0.1, 0.5, 0.5};
    const Rect e = dragCrop(base, CropHandle::e, {50, 0}, img, 1000, 500);
    EXPECT_NEAR(e.x + e.width, 0.7, 1e-9);
    EXPECT_TRUE(onGrid(e.x + e.width, 1000));

    // An off-grid crop (from Auto) comes back on the grid at the first handle drag, every edge.
    const Rect offGrid{0.10037, 0.20049, 0.3, 0.3};
    const Rect snapped = dragCrop(offGrid, CropHandle::e, {0, 0}, img, 1000, 500);
    EXPECT_TRUE(onGrid(snapped.x, 1000) && onGrid(snapped.y, 500) && onGrid(snapped.y + snapped.height, 500));

    const Rect body = dragCrop(offGrid, CropHandle::body, {3.3, 0}, img, 1000, 500);
    EXPECT_NEAR(body.width, offGrid.width, 1e-12);
    EXPECT_FALSE(onGrid(body.x, 1000));

    // A move of 8 on one axis or 6 on both is too small to start a drag; 10 on one axis is enough.
    EXPECT_FALSE(cropDragStarts(8, 0));
    EXPECT_FALSE(cropDragStarts(6, 6));
    EXPECT_TRUE(cropDragStarts(0, 10));

    // Arrow keys move by preview pixels, Shift by ten.
    const Rect nudged = nudgeCrop({0.1, 0.1, 0.5, 0.5}, CropHandle::body, 1, 0, 10, 1000, 500);
    EXPECT_NEAR(nudged.x, 0.11, 1e-12);
}

TEST(CropRules, LoupeZoomFocusAndPlacement)
{
    const Rect img{0, 0, 500, 250};
    // At 0.5 points per pixel, zoom 20 gives pixelSize 20 × 0.5 = 10. The point at 250.2 lies
    // inside pixel 500, and the focus is 500 / 1000 = 0.5; the 26-pixel source is centred on 500,
    // so it starts at 487.
    const CropLoupe shrunk = cropLoupe({250.2, 125}, img, 1000, 500); // 0.5 points per pixel
    EXPECT_DOUBLE_EQ(shrunk.zoom, 20);
    EXPECT_DOUBLE_EQ(shrunk.pixelSize, 10);
    EXPECT_NEAR(shrunk.focus.x, 0.5, 1e-12);
    EXPECT_NEAR(shrunk.source.width, 26, 1e-9); // only the pixels under the loupe, never the picture
    EXPECT_NEAR(shrunk.source.x, 500 - 13, 1e-9);

    const CropLoupe enlarged = cropLoupe({5, 5}, {0, 0, 400, 400}, 100, 100); // 4 points per pixel
    EXPECT_DOUBLE_EQ(enlarged.zoom, 3);
    EXPECT_DOUBLE_EQ(enlarged.centre.x, 138);
    EXPECT_DOUBLE_EQ(enlarged.centre.y, 78); // near the top it stays inside and may cover the point
}
