// Extraction of one ZIP member: exactly that member, only inside the folder.
#include "TestEnvironment.h"
#include "ZipFixture.h"

#include "platform/ZipExtract.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// Gives the files below root as sorted relative paths, so a test can compare a whole folder with
// an exact list. Folders are not listed, so an empty one left behind goes unnoticed.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    // Hidden and System also bring in dot files and dangling links. Without FollowSymlinks, linked
    // folders are not entered.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

// Two dots count only as a whole path component: "a..b" passes, "dir/.." does not. Empty
// components, as in "dir//tv.m3u" or "dir/", are refused too.
TEST(ZipExtract, SafeMemberNames)
{
    struct Case {
        // A std::string keeps the zero byte of the last case; a C string would end there and test
        // plain "a".
        std::string name;
        bool safe;
    };
    const Case cases[] = {
        { "tv.m3u", true },
        { "dir/tv.m3u", true },
        { "..tv.m3u", true },
        { "a..b", true },
        { "", false },
        { "../tv.m3u", false },
        { "/tv.m3u", false },
        { "dir/../../tv.m3u", false },
        { "dir/..", false },
        { "..", false },
        { ".", false },
        { "./tv.m3u", false },
        { "dir//tv.m3u", false },
        { "dir/", false },
        { "..\\tv.m3u", false },
        { std::string("a\0b", 3), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeMemberName(c.name), c.safe) << c.name;
}

TEST(ZipExtract, ExtractsExactlyTheNamedMember)
{
    TestEnvironment env;
    const std::string archive = env.root().toStdString() + "/list.zip";
    ASSERT_TRUE(
        WriteZipArchive(archive, { { "tv.m3u", "#EXTM3U\n" }, { "other.m3u", "other" }, { "dir/in.m3u", "inner" } }));
    const QString target = env.root() + QStringLiteral("/out");
    QDir().mkpath(target);

    EXPECT_EQ(ExtractZipMember(archive, target.toStdString(), "tv.m3u", 1 << 20), 1);
    EXPECT_EQ(ReadFileBytes((target + QStringLiteral("/tv.m3u")).toStdString()), "#EXTM3U\n");
    // The target now ends in a slash and has no "dir" folder yet, so both joining the paths and
    // creating the subfolder are exercised.
    EXPECT_EQ(ExtractZipMember(archive, target.toStdString() + "/", "dir/in.m3u", 1 << 20), 1);
    EXPECT_EQ(ReadFileBytes((target + QStringLiteral("/dir/in.m3u")).toStdString()), "inner");
    // The full listing shows that "other.m3u" was not extracted along the way.
    EXPECT_EQ(filesUnder(target), QStringList({ QStringLiteral("dir/in.m3u"), QStringLiteral("tv.m3u") }));
}

TEST(ZipExtract, NothingExtractedGivesZero)
{
    TestEnvironment env;
    const std::string archive = env.root().toStdString() + "/list.zip";
    ASSERT_TRUE(WriteZipArchive(archive, { { "tv.m3u", "content" } }));
    const std::string notZip = env.writeFile("plain.m3u", "#EXTM3U\n");
    const QString target = env.root() + QStringLiteral("/out");
    QDir().mkpath(target);

    EXPECT_EQ(ExtractZipMember(archive, target.toStdString(), "missing.m3u", 1 << 20), 0);
    EXPECT_EQ(ExtractZipMember(archive, target.toStdString(), "TV.M3U", 1 << 20), 0) << "names match exactly";
    EXPECT_EQ(ExtractZipMember(notZip, target.toStdString(), "tv.m3u", 1 << 20), 0);
    EXPECT_EQ(ExtractZipMember(env.root().toStdString() + "/none.zip", target.toStdString(), "tv.m3u", 1 << 20), 0);
    // Larger than the bound: refused, and no part of it is left.
    EXPECT_EQ(ExtractZipMember(archive, target.toStdString(), "tv.m3u", 3), 0);
    // One check covers all five calls. "content" is 7 bytes against a bound of 3, so a partly
    // written file would show up here.
    EXPECT_TRUE(filesUnder(target).isEmpty());
}

// A hostile archive whose entries are named to land outside the folder.
TEST(ZipExtract, MemberNamedToEscapeTheFolderIsRefused)
{
    TestEnvironment env;
    const std::string archive = env.root().toStdString() + "/evil.zip";
    const std::string absolute = env.root().toStdString() + "/absolute.m3u";
    ASSERT_TRUE(WriteZipArchive(archive,
        { { "../escaped.m3u", "evil" }, { "sub/../../escaped2.m3u", "evil" }, { absolute, "evil" },
            { "ok.m3u", "fine" } }));
    // Two levels deep, so that one step up still lands in the folder listed below:
    // "../escaped.m3u" would become "deep/escaped.m3u".
    const QString target = env.root() + QStringLiteral("/deep/out");
    QDir().mkpath(target);
    for (const std::string& member : { std::string("../escaped.m3u"), std::string("sub/../../escaped2.m3u"), absolute })
        EXPECT_EQ(ExtractZipMember(archive, target.toStdString(), member, 1 << 20), 0) << member;
    // Refusal goes by member: the same archive still yields its harmless entry.
    EXPECT_EQ(ExtractZipMember(archive, target.toStdString(), "ok.m3u", 1 << 20), 1);
    EXPECT_EQ(filesUnder(env.root() + QStringLiteral("/deep")), QStringList({ QStringLiteral("out/ok.m3u") }));
    // The absolute name points beside "deep", where the listing above cannot see it.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(absolute)));
}

// "link/tv.m3u" has no dots or leading slash to object to, so the refusal has to come from what
// "link" is on disk.
TEST(ZipExtract, FolderOfTheNameThatLinksOutsideIsRefused)
{
    TestEnvironment env;
    const std::string archive = env.root().toStdString() + "/list.zip";
    ASSERT_TRUE(WriteZipArchive(archive, { { "link/tv.m3u", "evil" } }));
    const QString target = env.root() + QStringLiteral("/out");
    const QString outside = env.root() + QStringLiteral("/outside");
    QDir().mkpath(target);
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("/link")));
    EXPECT_EQ(ExtractZipMember(archive, target.toStdString(), "link/tv.m3u", 1 << 20), 0);
    // A return of 0 alone would not prove that nothing was written through the link.
    EXPECT_TRUE(filesUnder(outside).isEmpty());
}
