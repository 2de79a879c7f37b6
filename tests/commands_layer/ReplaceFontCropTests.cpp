/*
 * Tests replacing a font name across every scene of a document, and the crop editor's open, cancel
 * and commit flow. Scenes are turned into JSON strings, so undo and cancel can be checked for a
 * byte-identical result. The font tests cover how fonts are counted and ordered, which layers
 * count, and how a list entry is labelled. The crop tests check which open requests are refused,
 * what a fresh toggle changes right away, and how autoCropRect finds the bright region inside a
 * black frame.
 */
#include "Fixtures.h"
#include "support/FakeEditContext.h"

#include "commands/CropEdit.h"
#include "commands/ReplaceFont.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::test;

namespace {

Layer text(const std::string& name, const std::string& font)
{
    Layer l = named(name);
    l.kind = LayerKind::text;
    l.fontName = font;
    return l;
}

// The JSON dump gives a single string, so a whole scene can be compared before and after undo or
// cancel.
std::string sceneJson(const TweenScene& scene)
{
    return scene.toJson().dump();
}

} // namespace

TEST(ReplaceFont, CountsAndReplacesInEverySceneAndUndoesAll)
{
    TweenDocument doc;
    doc.scenes.clear();
    for (int s = 0; s < 3; ++s) {
        TweenScene scene;
        Layer deep = text("deep" + std::to_string(s), "Inter-Bold");
        scene.layers = {groupOf("G", {groupOf("H", {deep})}), text("case", "inter-bold"), text("other", "Avenir")};
        Layer rect = named("rect");
        // Font names match by exact case, so "inter-bold" is counted as a separate font.
        rect.fontName = "Inter-Bold"; // not a text layer: never counted
        scene.layers.push_back(rect);
        doc.scenes.push_back(scene);
    }
    // An empty font name stands for the system default and still counts as a font in use.
    doc.scenes[2].layers.push_back(text("sys", ""));
    FakeEditContext ctx(doc);

    const auto fonts = collectFontsInUse(ctx.doc);
    ASSERT_EQ(fonts.size(), 4u);
    // Inter-Bold is counted 3 times, once per scene for the deep layer nested in two groups, and
    // the first layer found using it is deep0.
    EXPECT_EQ(fonts[0], (FontInUse{"Inter-Bold", 3, "deep0", 32}));
    EXPECT_EQ(fonts[1].fontName, "inter-bold"); // ties keep first-seen order
    EXPECT_EQ(fonts[2].fontName, "Avenir");
    // The system default entry ignores the display name passed in, and one layer gets the singular
    // "layer".
    EXPECT_EQ(fontInUseItemText(fonts[3], "ignored"), "System Default  \u2014  1 layer");
    EXPECT_EQ(fontInUseItemText(fonts[0], "Inter Bold"), "Inter Bold  \u2014  3 layers");

    std::vector<std::string> before;
    for (const TweenScene& s : ctx.doc.scenes)
        before.push_back(sceneJson(s));
    ctx.doc.activeSceneIndex = 1;
    replaceFontInDocument(ctx, "Inter-Bold", "Avenir");
    EXPECT_EQ(ctx.stack.count(), 1);
    // The active scene is scene 1, but all three scenes change and the undo stack gains a single
    // entry.
    EXPECT_EQ(ctx.commits, 2); // the two other scenes join the active scene's step
    EXPECT_EQ(ctx.undoTitle(), "Replace Font");
    for (const TweenScene& s : ctx.doc.scenes) {
        EXPECT_EQ(s.layers[0].children[0].children[0].fontName, "Avenir");
        EXPECT_EQ(s.layers[1].fontName, "inter-bold");
        EXPECT_EQ(s.layers[3].fontName, "Inter-Bold");
    }
    // One undo restores all three scenes.
    ctx.stack.undo();
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(sceneJson(ctx.doc.scenes[i]), before[i]) << "scene " << i;

    // Replacing a font with itself adds no step; the index is still 0 after the earlier undo.
    replaceFontInDocument(ctx, "Avenir", "Avenir");
    EXPECT_EQ(ctx.stack.index(), 0);
    EXPECT_TRUE(collectFontsInUse(documentWith({named("r")})).empty());
}

TEST(CropEditor, OpenCommitAndCancel)
{
    Layer image = named("img");
    image.kind = LayerKind::image;
    image.blackKey = true;
    image.cropRect = {0.1, 0.1, 0.5, 0.5};
    Layer sibling = named("sibling");
    Layer group = groupOf("G", {sibling, image});
    TweenDocument doc = documentWith({group});
    TweenScene other;
    Layer elsewhere = named("elsewhere");
    other.layers = {elsewhere};
    doc.scenes.push_back(other);
    FakeEditContext ctx(doc);
    const std::string original = sceneJson(ctx.scene());
    // Builds the info map the editor expects: the id stored as a Uuid variant and an optional
    // freshToggle flag.
    const auto idInfo = [](const Uuid& id, QVariant fresh = {}) {
        QVariantMap info{{"layerID", QVariant::fromValue(id)}};
        if (fresh.isValid())
            info.insert("freshToggle", fresh);
        return info;
    };

    // Ignored: another scene's layer, an id as a string, no id.
    EXPECT_FALSE(openCropEditor(ctx, idInfo(elsewhere.id)));
    // An id given as a string is refused; only a Uuid variant is accepted.
    EXPECT_FALSE(openCropEditor(ctx, {{"layerID", QString::fromStdString(image.id.toString())}}));
    EXPECT_FALSE(openCropEditor(ctx, {}));

    // Edit, Cancel: byte-identical, no step.
    auto session = openCropEditor(ctx, idInfo(image.id, QStringLiteral("yes")));
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->openedFromFreshToggle);
    cancelCropEditor(ctx, *session);
    EXPECT_EQ(sceneJson(ctx.scene()), original);
    EXPECT_EQ(ctx.stack.count(), 0);

    // Toggle, Cancel: the layer as before.
    session = openCropEditor(ctx, idInfo(image.id, true));
    ASSERT_TRUE(session && session->openedFromFreshToggle);
    EXPECT_EQ(ctx.scene().layers[0].children[1].cropMode, CropMode::manual);
    EXPECT_EQ(ctx.scene().layers[0].children[1].cropRect, (Rect{0, 0, 1, 1}));
    cancelCropEditor(ctx, *session);
    EXPECT_EQ(sceneJson(ctx.scene()), original);
    EXPECT_EQ(ctx.stack.count(), 0);

    // Toggle, Done: one "Edit Crop"; undo and redo exact.
    session = openCropEditor(ctx, idInfo(image.id, true));
    // On commit the new rectangle is applied and black keying is switched off as part of the same
    // "Edit Crop" step.
    commitCropEditor(ctx, *session, {0.25, 0, 0.5, 1});
    const Layer& cropped = ctx.scene().layers[0].children[1];
    EXPECT_EQ(cropped.cropRect, (Rect{0.25, 0, 0.5, 1}));
    EXPECT_FALSE(cropped.blackKey);
    EXPECT_EQ(ctx.scene().layers[0].children[0], sibling);
    const std::string committed = sceneJson(ctx.scene());
    EXPECT_EQ(ctx.stack.count(), 1);
    EXPECT_EQ(ctx.undoTitle(), "Edit Crop");
    ctx.stack.undo();
    EXPECT_EQ(sceneJson(ctx.scene()), original);
    ctx.stack.redo();
    EXPECT_EQ(sceneJson(ctx.scene()), committed);
}

TEST(CropEditor, AutoFindsTheWindowInsideABlackBorder)
{
    // A white 200x100 block at (100, 50) inside a black 400x200 frame, which is 0.25, 0.25, 0.5,
    // 0.5 in fractions of the image size.
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter(&picture).fillRect(QRect(100, 50, 200, 100), Qt::white);
    const auto crop = autoCropRect(picture);
    ASSERT_TRUE(crop);
    EXPECT_NEAR(crop->x, 0.25, 0.01);
    EXPECT_NEAR(crop->y, 0.25, 0.02);
    EXPECT_NEAR(crop->width, 0.5, 0.02);
    EXPECT_NEAR(crop->height, 0.5, 0.03);

    QImage dark(64, 64, QImage::Format_RGB32);
    dark.fill(Qt::black);
    // An all-black image and a null image both give no crop.
    EXPECT_FALSE(autoCropRect(dark));
    EXPECT_FALSE(autoCropRect(QImage()));
}
