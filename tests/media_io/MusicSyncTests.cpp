#include "media/MusicSync.h"
#include "render/media/FileBookmark.h"
#include "support/FakeEditContext.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>

#include <gtest/gtest.h>

namespace knt {
namespace {

TEST(MusicSync, BookmarkFirstThenPathAndRepairs)
{
    test::TempDir dir;
    const QString music = dir.file("song.wav");
    QFile f(music);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF....");
    f.close();
    const SharedBytes mark = media::makeBookmark(music.toStdString());

    // No music bed data: unload.
    EXPECT_FALSE(lookUpMusic(DocumentAudio{"", nullptr, 1, "x"}).file);
    // Bookmark and path agree: play, nothing to repair.
    auto same = lookUpMusic(DocumentAudio{music.toStdString(), mark, 1, "x"});
    EXPECT_EQ(same.file, music.toStdString());
    EXPECT_FALSE(same.repaired);
    // An empty path with a good bookmark: play and write the path back.
    auto pathless = lookUpMusic(DocumentAudio{"", mark, 1, "x"});
    EXPECT_EQ(pathless.file, music.toStdString());
    ASSERT_TRUE(pathless.repaired);
    EXPECT_EQ(pathless.repaired->urlString, music.toStdString());
    // Moved: found through the bookmark, repaired.
    const QString moved = dir.file("renamed song.wav");
    ASSERT_TRUE(QFile::rename(music, moved));
    auto found = lookUpMusic(DocumentAudio{music.toStdString(), mark, 1, "x"});
    EXPECT_EQ(found.file, moved.toStdString());
    ASSERT_TRUE(found.repaired);
    EXPECT_EQ(found.repaired->urlString, moved.toStdString());
    // A bookmark that finds nothing but a good stored path: the path, nothing written.
    auto byPath = lookUpMusic(DocumentAudio{moved.toStdString(), makeSharedBytes({1, 2}), 1, "x"});
    EXPECT_EQ(byPath.file, moved.toStdString());
    EXPECT_FALSE(byPath.repaired);
    // Neither: unload.
    EXPECT_FALSE(lookUpMusic(DocumentAudio{dir.file("gone.wav").toStdString(), nullptr, 1, "x"}).file);
}

TEST(MusicSync, ResolverWritesRepairsWithoutAStepAfterTheEvent)
{
    test::TempDir dir;
    const QString music = dir.file("song.wav");
    QFile f(music);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF....");
    f.close();
    TweenDocument doc;
    doc.audio = DocumentAudio{"", media::makeBookmark(music.toStdString()), 0.8, "song"};
    test::FakeEditContext ctx(doc);
    QObject context;
    auto resolve = makeMusicResolver(ctx, &context);
    EXPECT_EQ(resolve(*ctx.doc.audio), music.toStdString());
    EXPECT_EQ(ctx.doc.audio->urlString, ""); // not inside the sync
    QCoreApplication::processEvents();
    EXPECT_EQ(ctx.doc.audio->urlString, music.toStdString());
    EXPECT_EQ(ctx.doc.audio->volume, 0.8);
}

} // namespace
} // namespace knt
