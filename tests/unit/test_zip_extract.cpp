// Extraction of one ZIP member: exactly that member, only inside the folder.
#include "TestEnvironment.h"
#include "ZipFixture.h"

#include "platform/ZipExtract.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// Gives sorted paths relative to the root, so a test can compare them with a literal list whatever
// order the directory is read in. Hidden and system entries are included so that a leftover under
// a dot name counts too. Folders themselves are not listed: an empty one does not show up here.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Sets the size limit alone; whatever else ZipBounds holds keeps its default, and the TooDense
// case below relies on that.
ZipBounds bytesAtMost(uint64_t maxBytes)
{
    ZipBounds bounds;
    bounds.maxBytes = maxBytes;
    return bounds;
}

// Keeps just the status of the result. The default limit is 1 << 20 = 1048576 bytes, far above the
// few bytes of the small members, so size decides nothing unless a test passes its own bounds.
ZipExtractStatus extract(const std::string& archive, const QString& target, const std::string& member,
    const ZipBounds& bounds = bytesAtMost(1 << 20))
{
    return ExtractZipMember(archive, target.toStdString(), member, bounds).status;
}

// The archive's bytes with the member's packed data changed in the middle.
void damageMemberData(const std::string& archive)
{
    std::string bytes = ReadFileBytes(archive);
    // The local header is 30 bytes plus the name; the data follows.
    const size_t data = 30 + 6;
    // The offset of 36 fits a six-letter name such as "tv.m3u" with no extra field after it. A
    // failed ASSERT leaves this helper only; the calling test runs on.
    ASSERT_GT(bytes.size(), data + 8);
    // Changes bytes 38 to 43. XOR with a non-zero constant alters each of them for certain, while
    // the headers and the file's length stay as they were, so the archive can still be opened and
    // the member found.
    for (size_t i = data + 2; i < data + 8; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    QFile file(QString::fromStdString(archive));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

} // namespace

TEST(ZipExtract, SafeMemberNames)
{
    struct Case {
        std::string name;
        bool safe;
    };
    // The cases amount to a rule on the parts between slashes: an empty part, "." or ".." makes
    // the name unsafe, while dots inside a longer part, as in "..tv.m3u", do not. A backslash
    // before the file name and an embedded NUL are refused as well. The last name needs its
    // explicit length 3, since a plain literal would end at the NUL and test just "a".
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

// Takes two of three members, so the final listing also proves that "other.m3u" did not come
// along.
TEST(ZipExtract, ExtractsExactlyTheNamedMember)
{
    TestEnvironment env;
    const std::string archive = env.root().toStdString() + "/list.zip";
    ASSERT_TRUE(
        WriteZipArchive(archive, { { "tv.m3u", "#EXTM3U\n" }, { "other.m3u", "other" }, { "dir/in.m3u", "inner" } }));
    const QString target = env.root() + QStringLiteral("/out");
    QDir().mkpath(target);

    EXPECT_EQ(extract(archive, target, "tv.m3u"), ZipExtractStatus::Extracted);
    EXPECT_EQ(ReadFileBytes((target + QStringLiteral("/tv.m3u")).toStdString()), "#EXTM3U\n");
    // Covers two things at once: a target with a trailing slash, and a member whose folder "dir"
    // does not exist in the target yet and has to be made.
    EXPECT_EQ(extract(archive, target + QStringLiteral("/"), "dir/in.m3u"), ZipExtractStatus::Extracted);
    EXPECT_EQ(ReadFileBytes((target + QStringLiteral("/dir/in.m3u")).toStdString()), "inner");
    EXPECT_EQ(filesUnder(target), QStringList({ QStringLiteral("dir/in.m3u"), QStringLiteral("tv.m3u") }));
}

// Every way of not extracting says which it was, and leaves nothing behind.
TEST(ZipExtract, EachFailureIsNamedAndLeavesNothing)
{
    TestEnvironment env;
    const std::string archive = env.root().toStdString() + "/list.zip";
    ASSERT_TRUE(WriteZipArchive(archive, { { "tv.m3u", "content" } }));
    const std::string notZip = env.writeFile("plain.m3u", "#EXTM3U\n");
    // A zip bomb: 8 MiB of zeros pack into a few kilobytes.
    const std::string bomb = env.root().toStdString() + "/bomb.zip";
    ASSERT_TRUE(WriteZipArchive(bomb, { { "tv.m3u", std::string(8 << 20, '\0') } }));
    // A long list of channels packs far less tightly and is taken.
    std::string longList = "#EXTM3U\n";
    // Multiplying by 7919 modulo 100003 scatters the ids, so neighbouring lines repeat less and
    // pack less well. A pair of lines takes about 66 bytes, so some 32,000 rounds reach 2 MiB, and
    // the product stays well within an int.
    for (int i = 0; longList.size() < (2u << 20); ++i)
        longList += "#EXTINF:-1 tvg-id=\"c" + std::to_string(i * 7919 % 100003) + "\",Channel " + std::to_string(i)
            + "\nudp://239.1." + std::to_string(i / 250 % 250) + "." + std::to_string(i % 250) + ":1234\n";
    const std::string listArchive = env.root().toStdString() + "/long.zip";
    ASSERT_TRUE(WriteZipArchive(listArchive, { { "tv.m3u", longList } }));
    const std::string damaged = env.root().toStdString() + "/damaged.zip";
    const std::string damagedContent(4000, 'x');
    ASSERT_TRUE(WriteZipArchive(damaged, { { "tv.m3u", damagedContent + "tail of the list" } }));
    damageMemberData(damaged);
    const std::string cut = env.root().toStdString() + "/cut.zip";
    const std::string whole = ReadFileBytes(archive);
    // The record that ends a ZIP without a comment is 22 bytes long. Cutting 30 removes it whole,
    // with the last 8 bytes of the directory before it, so there is nothing left to recognise the
    // archive by.
    env.writeFile("cut.zip", whole.substr(0, whole.size() - 30));
    const QString target = env.root() + QStringLiteral("/out");
    QDir().mkpath(target);

    struct Case {
        std::string archive;
        std::string member;
        ZipBounds bounds;
        ZipExtractStatus status;
    };
    // "content" has 7 bytes, over the limit of 3. The bomb comes twice: with 64 MiB allowed its 8
    // MiB pass the size limit and the density decides, with 1 MiB allowed it is reported as too
    // large, although it is just as dense.
    const Case cases[] = {
        { archive, "missing.m3u", bytesAtMost(1 << 20), ZipExtractStatus::NoSuchMember },
        { archive, "TV.M3U", bytesAtMost(1 << 20), ZipExtractStatus::NoSuchMember }, // names match exactly
        { archive, "../tv.m3u", bytesAtMost(1 << 20), ZipExtractStatus::UnsafeName },
        { notZip, "tv.m3u", bytesAtMost(1 << 20), ZipExtractStatus::NotAnArchive },
        { cut, "tv.m3u", bytesAtMost(1 << 20), ZipExtractStatus::NotAnArchive },
        { env.root().toStdString() + "/none.zip", "tv.m3u", bytesAtMost(1 << 20), ZipExtractStatus::NotAnArchive },
        { archive, "tv.m3u", bytesAtMost(3), ZipExtractStatus::TooLarge },
        { bomb, "tv.m3u", bytesAtMost(64 << 20), ZipExtractStatus::TooDense },
        { bomb, "tv.m3u", bytesAtMost(1 << 20), ZipExtractStatus::TooLarge },
        { damaged, "tv.m3u", bytesAtMost(1 << 20), ZipExtractStatus::Damaged },
    };
    for (const Case& c : cases) {
        // The casts to int make a failure print the two status numbers.
        EXPECT_EQ(static_cast<int>(ExtractZipMember(c.archive, target.toStdString(), c.member, c.bounds).status),
            static_cast<int>(c.status))
            << c.archive << " " << c.member;
        // Checked after each case because they share one target folder: a leftover is then
        // reported with the archive that caused it. The extraction that succeeds has to come after
        // this loop for the same reason.
        EXPECT_TRUE(filesUnder(target).isEmpty()) << c.archive;
    }
    // Uses the default bounds, as the list of just over 2 MiB would not fit the 1 MiB that
    // extract() allows by itself.
    EXPECT_EQ(extract(listArchive, target, "tv.m3u", ZipBounds {}), ZipExtractStatus::Extracted);
    EXPECT_EQ(ReadFileBytes((target + QStringLiteral("/tv.m3u")).toStdString()), longList);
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
    // The target lies two levels down so that an escape stays observable: from deep/out both
    // relative names would land in "deep", which is listed as a whole below.
    const QString target = env.root() + QStringLiteral("/deep/out");
    QDir().mkpath(target);
    for (const std::string& member : { std::string("../escaped.m3u"), std::string("sub/../../escaped2.m3u"), absolute })
        EXPECT_EQ(extract(archive, target, member), ZipExtractStatus::UnsafeName) << member;
    // The refusal concerns the member asked for, not the archive: a harmless neighbour still comes
    // out.
    EXPECT_EQ(extract(archive, target, "ok.m3u"), ZipExtractStatus::Extracted);
    EXPECT_EQ(filesUnder(env.root() + QStringLiteral("/deep")), QStringList({ QStringLiteral("out/ok.m3u") }));
    // The absolute path lies outside "deep", so the listing above would miss it.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(absolute)));
}

// The name "link/tv.m3u" has the same harmless form as "dir/tv.m3u", so the name check alone
// cannot refuse it; the symbolic link already on disk has to be noticed.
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
    EXPECT_EQ(extract(archive, target, "link/tv.m3u"), ZipExtractStatus::UnsafeName);
    EXPECT_TRUE(filesUnder(outside).isEmpty());
}
