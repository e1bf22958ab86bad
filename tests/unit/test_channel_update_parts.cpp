// The pure parts of the channel-list update: address kinds, taking
// ChannelFile apart, the notes address, the stamp text.
#include "TestEnvironment.h"

#include "core/ChannelUpdate.h"
#include "platform/HttpFtpTransfer.h"

TEST(ChannelUpdateParts, GetUrlKind)
{
    struct Case {
        const char* text;
        int32_t kind;
    };
    const Case cases[] = {
        { "http://x/a.m3u", 1 },
        { "HTTP://x/a.m3u", 1 },
        { "hTtP://x", 1 },
        { "Ftp://x/a.m3u", 2 },
        { "FTP://x", 2 },
        { "https://x/a.m3u", 0 },
        { " http://x/a.m3u", 0 },
        { "c:\\tv.m3u", 0 },
        { "/home/u/tv.m3u", 0 },
        { "http:/x", 0 },
        { "ftp:/", 0 },
        { "", 0 },
        { "http://", 1 },
        { "ftps://x", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetUrlKind(c.text), c.kind) << c.text;
}

TEST(ChannelUpdateParts, SplitChannelFile)
{
    struct Case {
        const char* channelFile;
        const char* address;
        const char* member;
        const char* notes;
    };
    const Case cases[] = {
        { "http://host/tv.m3u", "http://host/tv.m3u", "", "" },
        { "http://host/tv.zip:tv.m3u|news.txt", "http://host/tv.zip", "tv.m3u", "news.txt" },
        { "http://host/tv.zip:tv.m3u", "http://host/tv.zip", "tv.m3u", "" },
        { "http://host/tv.m3u|news.txt", "http://host/tv.m3u", "", "news.txt" },
        // Regression test: a port's colon never names a member, with or without one.
        { "ftp://host:2121/tv.m3u", "ftp://host:2121/tv.m3u", "", "" },
        { "http://host:8080/tv.m3u|n.txt", "http://host:8080/tv.m3u", "", "n.txt" },
        { "ftp://host:2121/tv.zip:tv.m3u", "ftp://host:2121/tv.zip", "tv.m3u", "" },
        // The notes are split off first, so their colon does not count.
        { "http://host/tv.m3u|a:b", "http://host/tv.m3u", "", "a:b" },
        // The scheme's colon (position 5 or 4) is never taken.
        { "http:", "http:", "", "" },
        { "ftp:x", "ftp:x", "", "" },
        // Position 7 is beyond the scheme.
        { "http:/:m", "http:/", "m", "" },
        { "http://h/a|b|c", "http://h/a|b", "", "c" },
        { "http://h/a.zip:", "http://h/a.zip", "", "" },
    };
    for (const Case& c : cases) {
        const ChannelFileParts parts = SplitChannelFile(c.channelFile);
        EXPECT_EQ(parts.listAddress, c.address) << c.channelFile;
        EXPECT_EQ(parts.member, c.member) << c.channelFile;
        EXPECT_EQ(parts.notes, c.notes) << c.channelFile;
    }
}

TEST(ChannelUpdateParts, MemberAndNotesKeepAtMost255Characters)
{
    const std::string longName(300, 'n');
    const ChannelFileParts parts = SplitChannelFile("http://h/a.zip:" + longName + "|" + longName);
    EXPECT_EQ(parts.member.size(), 255u);
    EXPECT_EQ(parts.notes.size(), 255u);
    // Counted in characters, cut at a character boundary.
    std::string wide;
    for (int i = 0; i < 300; ++i)
        wide += "\xC4\x8D"; // č
    const ChannelFileParts utf8 = SplitChannelFile("http://h/a|" + wide);
    EXPECT_EQ(utf8.notes.size(), 510u);
}

TEST(ChannelUpdateParts, NotesAddress)
{
    EXPECT_EQ(NotesAddress("http://host/tv.zip", "news.txt"), "http://host/news.txt");
    EXPECT_EQ(NotesAddress("http://host/dir/sub/tv.m3u", "n.txt"), "http://host/dir/sub/n.txt");
    EXPECT_EQ(NotesAddress("ftp://host:2121/tv.zip", "n.txt"), "ftp://host:2121/n.txt");
}

TEST(ChannelUpdateParts, StampText)
{
    EXPECT_EQ(FormatStamp(1204726029), "2008-03-05 14:07:09");
    EXPECT_EQ(FormatStamp(0), "1970-01-01 00:00:00");
    EXPECT_EQ(FormatStamp(4102444799), "2099-12-31 23:59:59");
}
