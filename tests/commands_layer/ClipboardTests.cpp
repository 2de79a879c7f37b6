/*
 * Tests for copying, cutting and pasting layers through the system clipboard. Copy writes the
 * selection under kLayersMimeType; paste reads that format back through decodeClipboardLayers, or
 * builds an image layer from PNG bytes or image data, and every paste is one undo step. The
 * helpers fill the clipboard with chosen MIME formats so paste can be fed valid, foreign and
 * malformed data, and each test then checks the layers, the selection, the undo title and the
 * stack count.
 */
#include "Fixtures.h"
#include "support/FakeEditContext.h"

#include "commands/LayerClipboard.h"
#include "model/LayerLookup.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::test;

namespace {

// A solid red w × h image encoded as PNG in memory; tests compare these exact bytes with what a
// pasted layer stores.
QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Replaces the clipboard with one new QMimeData holding each (type, bytes) pair; the clipboard
// takes ownership of it.
void putOnClipboard(std::initializer_list<std::pair<const char*, QByteArray>> formats)
{
    auto* mime = new QMimeData;
    for (const auto& [type, data] : formats)
        mime->setData(QString::fromLatin1(type), data);
    QGuiApplication::clipboard()->setMimeData(mime);
}

} // namespace

TEST(LayerClipboard, CopyThenPasteTwiceGivesFreshLayersAtTheSamePlace)
{
    Layer child = named("child", 5, 5);
    child.keyframes.push_back(numberKey(AnimatableProperty::x, 0, 5));
    Layer group = groupOf("G", {child});
    group.transform.x = 100;
    Layer other = named("other", 300, 300);
    other.isHidden = true;
    other.spans.push_back(TimeSpan(40, 50)); // outside the scene's duration: kept
    Layer grouped = named("grouped", 7, 7);
    FakeEditContext ctx(documentWith({group, other, groupOf("H", {grouped})}));
    ctx.selection = {child.id, grouped.id, group.id, other.id};
    copySelection(ctx);
    // Copying touches only the clipboard and records no step.
    EXPECT_EQ(ctx.stack.count(), 0);

    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime->hasFormat(kLayersMimeType));
    const auto payload = decodeClipboardLayers(mime->data(kLayersMimeType));
    ASSERT_TRUE(payload);
    // G appears once with its child inside even though both were selected, and grouped comes out
    // as its own entry.
    EXPECT_EQ(names(*payload), (std::vector<std::string>{"G", "other", "grouped"})); // G once, child inside

    pasteSelection(ctx);
    pasteSelection(ctx);
    EXPECT_EQ(ctx.undoTitle(), "Paste");
    EXPECT_EQ(ctx.stack.count(), 2);
    // Three layers pasted twice on top of the three originals.
    ASSERT_EQ(ctx.layers().size(), 9u);
    for (std::size_t first : {3u, 6u}) {
        const Layer& g = ctx.layers()[first];
        EXPECT_EQ(g.name, "G");
        // Each paste is shifted 20 points (G from 100 to 120, grouped from 7 to 27), while the
        // child keeps its place inside G.
        EXPECT_EQ(g.transform.x, 120);
        EXPECT_EQ(g.children[0].transform.x, 5);
        EXPECT_EQ(*g.children[0].keyframes[0].value.asNumber(), 5);
        // The child in the paste gets a new id, not found among the originals.
        EXPECT_FALSE(findLayerPtr({group, other}, g.children[0].id));
        EXPECT_TRUE(ctx.layers()[first + 1].isHidden);
        EXPECT_EQ(ctx.layers()[first + 1].spans[0].start, 40);
        EXPECT_EQ(ctx.layers()[first + 2].transform.x, 27);
    }
    EXPECT_NE(ctx.layers()[3].id, ctx.layers()[6].id);
    // After two pastes, the selection is the layers of the second paste.
    EXPECT_EQ(ctx.selection, (OrderedSet<Uuid>{ctx.layers()[6].id, ctx.layers()[7].id, ctx.layers()[8].id}));

    // Cut: copy, then the one step of Delete.
    ctx.selection = {other.id};
    cutSelection(ctx);
    EXPECT_EQ(ctx.undoTitle(), "Delete Layer");
    EXPECT_EQ(names(*decodeClipboardLayers(QGuiApplication::clipboard()->mimeData()->data(kLayersMimeType))),
              (std::vector<std::string>{"other"}));
}

TEST(LayerClipboard, ImagePasteScalesToTheSceneWidthAndKeepsBytes)
{
    TweenDocument doc = documentWith({});
    doc.scenes[0].width = 1000;
    doc.scenes[0].height = 800;
    FakeEditContext ctx(doc);

    const QByteArray wide = pngBytes(2000, 500);
    // PNG is taken over the other image format and over the layers payload, which here is an empty
    // list.
    putOnClipboard({{"image/tiff", QByteArray("not used")}, {"image/png", wide}, {kLayersMimeType, "[]"}});
    pasteSelection(ctx);
    ASSERT_EQ(ctx.layers().size(), 1u);
    const Layer& l = ctx.layers()[0];
    EXPECT_EQ(ctx.undoTitle(), "Paste Image");
    EXPECT_EQ(l.kind, LayerKind::image);
    EXPECT_EQ(l.name, "Pasted Image");
    // A 2000 × 500 image is wider than the 1000-point scene, so it is scaled to 1000 × 250 and
    // centred: y = (800 − 250) / 2 = 275.
    EXPECT_EQ(l.size, (Size{1000, 250}));
    EXPECT_EQ(l.transform.x, 0);
    EXPECT_EQ(l.transform.y, 275);
    ASSERT_TRUE(l.imageData);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(l.imageData->data()), qsizetype(l.imageData->size())), wide);
    EXPECT_EQ(ctx.selection, OrderedSet<Uuid>{l.id});

    putOnClipboard({{"image/png", pngBytes(400, 2000)}});
    pasteSelection(ctx);
    // A 400 × 2000 image is narrower than the scene, so it keeps its size even though it is taller
    // than the scene, and is centred: x = (1000 − 400) / 2 = 300, y = (800 − 2000) / 2 = −600.
    EXPECT_EQ(ctx.layers()[1].size, (Size{400, 2000}));
    EXPECT_EQ(ctx.layers()[1].transform.x, 300);
    EXPECT_EQ(ctx.layers()[1].transform.y, -600);

    // An image offered only as an image object is embedded as PNG.
    auto* mime = new QMimeData;
    QImage small(10, 20, QImage::Format_RGB32);
    small.fill(Qt::blue);
    mime->setImageData(small);
    QGuiApplication::clipboard()->setMimeData(mime);
    pasteSelection(ctx);
    ASSERT_EQ(ctx.layers().size(), 3u);
    EXPECT_EQ(ctx.layers()[2].size, (Size{10, 20}));
    const auto& bytes = *ctx.layers()[2].imageData;
    // The first four bytes are the PNG signature, showing the image object was encoded as PNG.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes.data()), 4), QByteArray("\x89PNG", 4));
}

TEST(LayerClipboard, ForeignOrHostileDataChangesNothing)
{
    // Ten thousand nested empty arrays, to check the decoder does not fail on deep nesting.
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += '[';
    for (int i = 0; i < 10000; ++i)
        deep += ']';
    Layer sample = named("ok");
    const std::string good = "[" + sample.toJson().dump() + "]";
    std::string nonFinite = good;
    // 1e999 overflows a double, so the opacity no longer reads as a finite number; the next check
    // confirms the text was changed.
    nonFinite.replace(nonFinite.find("\"opacity\":1"), 11, "\"opacity\":1e999");
    ASSERT_NE(nonFinite, good);

    const std::vector<std::pair<const char*, QByteArray>> payloads = {
        {"malformed", QByteArray("[{\"name\": ")},
        {"deep nesting", QByteArray::fromStdString(deep)},
        {"non-finite", QByteArray::fromStdString(nonFinite)},
        {"object", QByteArray("{\"name\": \"x\"}")},
        {"element no object", QByteArray("[1]")},
        {"unreadable field", QByteArray("[{\"name\": 5}]")},
        {"empty array", QByteArray("[]")},
    };
    FakeEditContext ctx(documentWith({named("A")}));
    for (const auto& [what, payload] : payloads) {
        putOnClipboard({{kLayersMimeType, payload}});
        pasteSelection(ctx);
        // Every payload leaves the stack empty: none is pasted, including an empty array.
        EXPECT_EQ(ctx.stack.count(), 0) << what;
    }
    auto* text = new QMimeData;
    text->setText("plain text");
    QGuiApplication::clipboard()->setMimeData(text);
    pasteSelection(ctx);
    putOnClipboard({{"image/png", QByteArray("not a png")}, {"image/jpeg", pngBytes(5, 5)}});
    pasteSelection(ctx); // a PNG that does not read is not retried as another type
    EXPECT_EQ(ctx.stack.count(), 0);
    EXPECT_EQ(ctx.layers().size(), 1u);

    // The control: the same record, unspoilt, pastes.
    putOnClipboard({{kLayersMimeType, QByteArray::fromStdString(good)}});
    pasteSelection(ctx);
    EXPECT_EQ(ctx.layers().size(), 2u);
}

// Neither an empty selection nor a layer whose NaN opacity cannot be written replaces what the
// clipboard already holds.
TEST(LayerClipboard, CopyWithoutSelectionOrWithUnwritableLayerKeepsTheClipboard)
{
    putOnClipboard({{"text/plain", QByteArray("keep")}});
    Layer broken = named("broken");
    broken.opacity = std::numeric_limits<double>::quiet_NaN();
    FakeEditContext ctx(documentWith({broken}));
    copySelection(ctx);
    ctx.selection = {broken.id};
    copySelection(ctx);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("text/plain"), QByteArray("keep"));
}
