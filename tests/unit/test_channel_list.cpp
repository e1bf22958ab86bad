/*
 * Checks how an M3U list becomes the global channel table, ChannelCount and ChannelTable, and how
 * the text helpers quote addresses and recognise or convert letters. Most list tests write their
 * text to a file, have LoadChannelList parse it and compare a copy of the table with the expected
 * name and address pairs. The table is shared state that a later load overwrites, so a result must
 * be copied before the next load. The rest covers what a failed load leaves behind, the limits on
 * names and channels, and how much of a long file is read.
 */
#include "core/ChannelList.h"

#include "TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Channels = std::vector<std::pair<std::string, std::string>>; // name, URL

// Copies the global table into a vector, so that a result outlives the next load and compares in
// one step. Channels are numbered from 1: the loop runs up to and including ChannelCount and
// leaves entry 0 out.
Channels LoadedChannels()
{
    Channels channels;
    for (int32_t i = 1; i <= ChannelCount; ++i)
        channels.emplace_back(ChannelTable[static_cast<size_t>(i)].Name, ChannelTable[static_cast<size_t>(i)].URL);
    return channels;
}

class ChannelListTest : public ProgramTest {
protected:
    // Reuses one file name, so a second call in the same test overwrites the first list. An
    // exception from LoadChannelList passes through to the caller.
    Channels load(const std::string& content)
    {
        LoadChannelList(env.writeFile("list.m3u", content));
        return LoadedChannels();
    }
};

struct ReaderCase {
    // Becomes the last part of the test's name through CaseName, so it must be unique within its
    // table and hold just letters, digits and underscores.
    const char* name;
    std::string content;
    Channels expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReaderCase. Without it, a failure would print the parameter in a generic form instead of its
// short name.
void PrintTo(const ReaderCase& readerCase, std::ostream* out)
{
    *out << readerCase.name;
}

// The simple lists of old read exactly as specified.
const ReaderCase SimpleCases[] = {
    { "one_channel", "#EXTM3U\n#EXTINF:0,TV 1\nudp://239.1.1.1:1234\n", { { "TV 1", "udp://239.1.1.1:1234" } } },
    { "indented_tag_counts_from_the_hash", "  #EXTINF:0,Sport\nudp://a\n", { { "Sport", "udp://a" } } },
    { "address_with_blank_is_quoted", "#EXTINF:0,A\nrtsp://host/my channel\n",
        { { "A", "\"rtsp://host/my channel\"" } } },
    { "address_with_blank_and_quote_unchanged", "#EXTINF:0,A\nrtsp://host/my \"x\n",
        { { "A", "rtsp://host/my \"x" } } },
    { "tag_followed_by_tag_is_its_address", "#EXTINF:0,A\n#EXTINF:0,B\nudp://b\n#EXTINF:0,C\nudp://c\n",
        { { "A", "#EXTINF:0,B" }, { "C", "udp://c" } } },
    { "addresses_without_tag_make_no_channel", "udp://x\n#EXTM3U\nudp://y\n#EXTINF:0,A\nudp://a\n",
        { { "A", "udp://a" } } },
    { "tag_anywhere_in_the_line", "xx#EXTINF:0,Mid\nudp://m\n", { { "Mid", "udp://m" } } },
    { "tag_is_case_sensitive", "#extinf:0,No\nudp://n\n", {} },
    { "short_tag_line_gives_empty_name", "#EXTINF\nudp://e\n", { { "", "udp://e" } } },
    { "lone_cr_and_crlf_line_ends", "#EXTINF:0,A\rudp://a\r\n#EXTINF:0,B\r\nudp://b",
        { { "A", "udp://a" }, { "B", "udp://b" } } },
    { "utf8_letters_stay", "#EXTINF:0,\xC4\x8D\x65\xC5\xA1 \xC3\xA9\nudp://u\n",
        { { "\xC4\x8D\x65\xC5\xA1 \xC3\xA9", "udp://u" } } },
    { "windows_1250_line_becomes_utf8", "#EXTINF:0,\xE8\x9A\x9E \xC8\x8A\x8E\nudp://w\n",
        { { "\xC4\x8D\xC5\xA1\xC5\xBE \xC4\x8C\xC5\xA0\xC5\xBD", "udp://w" } } },
    { "tag_as_last_line_makes_no_channel", "#EXTINF:0,A\nudp://a\n#EXTINF:0,Last", { { "A", "udp://a" } } },
    { "empty_file", "", {} },
};

// Today's playlists: attributes in the tag line, directives and blank lines
// between a tag and its address.
const ReaderCase ModernCases[] = {
    { "minus_one_duration", "#EXTINF:-1,News\nudp://n\n", { { "News", "udp://n" } } },
    { "attributes_with_commas_in_quotes",
        "#EXTINF:-1 tvg-id=\"a,b\" group-title=\"News, World\",World News\nhttp://h/w.m3u8\n",
        { { "World News", "http://h/w.m3u8" } } },
    { "directive_lines_before_the_address",
        "#EXTINF:-1 tvg-name=\"x\",Sport 2\n#EXTVLCOPT:network-caching=1000\n#EXTGRP:Sport\n#KODIPROP:inputstream=x\n"
        "http://h/s2\n",
        { { "Sport 2", "http://h/s2" } } },
    { "blank_and_indented_lines", "#EXTINF:-1,Film\n\n   \n\t  udp://239.0.0.9:5000  \n",
        { { "Film", "udp://239.0.0.9:5000" } } },
    { "windows_line_ends", "#EXTM3U\r\n#EXTINF:-1 tvg-id=\"1\",One\r\nudp://1\r\n", { { "One", "udp://1" } } },
    { "non_latin_title",
        "#EXTINF:-1 tvg-id=\"nhk\",\xE6\x97\xA5\xE6\x9C\xAC \xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9\n"
        "udp://j\n",
        { { "\xE6\x97\xA5\xE6\x9C\xAC \xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9", "udp://j" } } },
    { "kodi_pipe_suffix_kept_in_one_address",
        "#EXTINF:-1,K\nhttp://h/k.ts|User-Agent=Mozilla/5.0 (X11)&Referer=http://h/\n",
        { { "K", "\"http://h/k.ts|User-Agent=Mozilla/5.0 (X11)&Referer=http://h/\"" } } },
    { "comma_in_quotes_only_keeps_old_rule", "#EXTINF:-1 a=\"x,y\"\nudp://q\n", { { " a=\"x,y\"", "udp://q" } } },
    { "directive_then_end_makes_no_channel", "#EXTINF:-1,A\nudp://a\n#EXTINF:-1,B\n#EXTGRP:x\n\n",
        { { "A", "udp://a" } } },
    { "vlc_saved_playlist",
        "#EXTM3U\n#EXTINF:0,udp://@239.1.1.1:1234\n#EXTVLCOPT:network-caching=1000\nudp://@239.1.1.1:1234\n",
        { { "udp://@239.1.1.1:1234", "udp://@239.1.1.1:1234" } } },
};

// Two classes with the same base, because GoogleTest names a suite after its fixture class: each
// table of cases gets its own suite and can be filtered by itself.
class SimpleLists : public ChannelListTest, public ::testing::WithParamInterface<ReaderCase> { };
class ModernLists : public ChannelListTest, public ::testing::WithParamInterface<ReaderCase> { };

TEST_P(SimpleLists, ReadAsSpecified)
{
    // Compares the whole list, so a surplus channel or a wrong order fails as well as a wrong name
    // or address.
    EXPECT_EQ(load(GetParam().content), GetParam().expected);
}
TEST_P(ModernLists, ReadRight)
{
    EXPECT_EQ(load(GetParam().content), GetParam().expected);
}

const auto CaseName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(ChannelList, SimpleLists, ::testing::ValuesIn(SimpleCases), CaseName);
INSTANTIATE_TEST_SUITE_P(ChannelList, ModernLists, ::testing::ValuesIn(ModernCases), CaseName);

TEST_F(ChannelListTest, NameIsCutAtSixtyFourCharactersKeepingBlanks)
{
    // 60 letters and 4 blanks make exactly 64 characters, so the cut falls just before "tail". The
    // blanks now end the name and must not be trimmed.
    const std::string title = std::string(60, 'x') + "    tail";
    EXPECT_EQ(load("#EXTINF:0," + title + "\nudp://a\n").at(0).first, std::string(60, 'x') + "    ");
    // Characters, not bytes: 70 two-byte letters give 64 letters (128 bytes).
    std::string letters;
    for (int i = 0; i < 70; ++i)
        letters += "\xC4\x8D";
    EXPECT_EQ(load("#EXTINF:-1," + letters + "\nudp://a\n").at(0).first, letters.substr(0, 128));
}

TEST_F(ChannelListTest, MissingFileOrEmptyPathGivesNoChannels)
{
    // Loads one channel first, so that a count of 0 afterwards shows the old list was dropped and
    // not merely that nothing was ever loaded.
    load("#EXTINF:0,A\nudp://a\n");
    ASSERT_EQ(ChannelCount, 1);
    LoadChannelList("");
    EXPECT_EQ(ChannelCount, 0);
    load("#EXTINF:0,A\nudp://a\n");
    LoadChannelList(env.root().toStdString() + "/none.m3u");
    EXPECT_EQ(ChannelCount, 0);
}

TEST_F(ChannelListTest, UnreadableFileThrowsCannotOpenFile)
{
    // Leaves a channel in the table, so the count after the exception shows that a failed load
    // does not keep the old list.
    load("#EXTINF:0,A\nudp://a\n");
    // A folder exists but is no readable file.
    const std::string folder = env.root().toStdString();
    try {
        LoadChannelList(folder);
        // FAIL returns from the test at once, so the checks below are skipped if no exception
        // comes.
        FAIL() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file " + folder);
    }
    EXPECT_EQ(ChannelCount, 0);
    if (::geteuid() != 0) { // root reads files whatever their mode
        const std::string path = env.writeFile("locked.m3u", "#EXTINF:0,A\nudp://a\n");
        ::chmod(path.c_str(), 0);
        EXPECT_THROW(LoadChannelList(path), EFOpenError);
    }
}

// A FIFO in the list's place is refused at once, as a file that cannot be
// opened: it is never opened for a blocking read.
TEST_F(ChannelListTest, AFifoInTheListsPlaceIsRefusedAtOnce)
{
    const std::string fifo = env.root().toStdString() + "/list.m3u";
    // Nothing opens this FIFO for writing, so a blocking open for reading would hang the test.
    // Mode 0600 lets the owner read it, so the refusal cannot come from missing permission.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(LoadChannelList(fifo), EFOpenError);
    EXPECT_EQ(ChannelCount, 0);
}

TEST_F(ChannelListTest, AShorterListReplacesALongerOne)
{
    load("#EXTINF:0,A\nudp://a\n#EXTINF:0,B\nudp://b\n#EXTINF:0,C\nudp://c\n");
    // LoadedChannels stops at ChannelCount, so this shows that the count shrinks from 3 to 1; it
    // says nothing about what the entries beyond it still hold.
    EXPECT_EQ(load("#EXTINF:0,X\nudp://x\n"), (Channels { { "X", "udp://x" } }));
}

TEST_F(ChannelListTest, AThousandthChannelIsIgnored)
{
    std::string content = "#EXTM3U\n";
    for (int i = 1; i <= 1005; ++i)
        content += "#EXTINF:-1,Ch " + std::to_string(i) + "\nudp://239.0.0.1:" + std::to_string(i) + "\n";
    const Channels channels = load(content);
    ASSERT_EQ(ChannelCount, MaxChannels);
    EXPECT_EQ(channels.back(), (std::pair<std::string, std::string> { "Ch 999", "udp://239.0.0.1:999" }));
}

// The file is read in blocks of 64 KiB: a line, or the CR LF that ends it,
// may lie across a block's end. Read from a file, every such list gives what
// the same bytes give read at once.
TEST_F(ChannelListTest, LinesAcrossBlocksReadAsAWhole)
{
    constexpr size_t block = 64 * 1024;
    for (const std::string ending : { "\r\n", "\r", "\n" })
        for (size_t shift = 0; shift < 6; ++shift) {
            // Streams the length of the ending, since the characters themselves would break up the
            // trace: 2 is CR LF, 1 is either single character.
            SCOPED_TRACE(::testing::Message() << "ending " << ending.size() << ", shift " << shift);
            std::string content = "#EXTM3U" + ending;
            // A padding comment puts the next tag line's end right at the block's end.
            const std::string tag = "#EXTINF:-1,Across";
            // The right side is computed before the append, so content.size() is still the header
            // line's length. With CR LF and shift 0 that is 9, giving 65536 - 9 - 17 - 2 - 1 =
            // 65507 letters; the tag then starts at 65519 and its text ends at 65536. With shift 5
            // its last five letters lie in the next block.
            content += "#" + std::string(block - content.size() - tag.size() - ending.size() - 1 + shift, 'p') + ending;
            content += tag + ending + "udp://239.0.0.1:1" + ending;
            // An address of more than one block.
            content += "#EXTINF:-1,Long" + ending + "udp://x/" + std::string(block + 17, 'a') + ending;
            // The last address has no line end, so the end of the data must close the line.
            content += "#EXTINF:-1,Last" + ending + "udp://z";
            ReadChannelList(content);
            // Must be copied before load below, which fills the same table again.
            const Channels fromMemory = LoadedChannels();
            // Without this, two equally wrong results, such as two empty lists, would pass the
            // comparison.
            ASSERT_EQ(fromMemory.size(), 3u);
            EXPECT_EQ(load(content), fromMemory);
        }
}

// Regression test: a list of many megabytes was read whole although only its
// first 999 channels are used.
TEST_F(ChannelListTest, ALongListIsReadOnlyAsFarAsItsLastUsedChannel)
{
    std::string content = "#EXTM3U\n";
    for (int i = 1; i <= 1200; ++i)
        content += "#EXTINF:-1,Ch " + std::to_string(i) + "\nudp://239.0.0.1:" + std::to_string(i) + "\n";
    // The offset of the first channel that no longer fits, so the number of bytes the 999 used
    // ones take: 37754 here.
    const size_t used = content.find("#EXTINF:-1,Ch 1000\n");
    // Pads the file with empty lines to 20 MiB, so that reading it whole would go far beyond the
    // limit checked below.
    content.resize(20 * 1024 * 1024, '\n');
    const std::string path = env.writeFile("long.m3u", content);
    // Returns the kernel's count of bytes this process has got from read calls, which includes
    // data served from the page cache. If the count cannot be read, both calls give -1, the
    // difference is 0 and the lower bound below fails.
    const auto bytesRead = [] {
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly))
            return -1LL;
        for (const QByteArray& line : io.readAll().split('\n'))
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
        return -1LL;
    };
    // Taken after the file is written, so the difference covers the load and little more: the
    // first reading of the counter file itself also falls into it.
    const long long before = bytesRead();
    LoadChannelList(path);
    const long long read = bytesRead() - before;
    ASSERT_EQ(ChannelCount, MaxChannels);
    EXPECT_EQ(ChannelTable[999].Name, "Ch 999");
    // What the channels need, and at most the one block beyond it.
    EXPECT_GE(read, static_cast<long long>(used));
    // One block more than the need explains, which leaves room for the counter's own reading. Here
    // the limit is 37754 + 131072 = 168826 bytes.
    EXPECT_LE(read, static_cast<long long>(used) + 2 * 64 * 1024);
}

TEST(QuoteUrl, QuotesOnlyABlankWithoutQuote)
{
    EXPECT_EQ(QuoteUrl("a b"), "\"a b\"");
    // A tab does not count as a blank, so it brings no quotes.
    EXPECT_EQ(QuoteUrl("a\tb"), "a\tb");
    EXPECT_EQ(QuoteUrl("a \"b"), "a \"b");
    EXPECT_EQ(QuoteUrl("udp://x"), "udp://x");
    EXPECT_EQ(QuoteUrl(""), "");
}

TEST(ConvertUtf8Letters, KeepsValidUtf8AndDecodesWindows1250)
{
    // These two bytes would also be letters in Windows-1250; being valid UTF-8 takes precedence,
    // so they stay as they are.
    EXPECT_EQ(ConvertUtf8Letters("\xC4\x8D"), "\xC4\x8D");
    EXPECT_EQ(ConvertUtf8Letters("plain"), "plain");
    // č š ž ć đ Č Š Ž Ć Đ as Windows-1250 bytes.
    EXPECT_EQ(ConvertUtf8Letters("\xE8\x9A\x9E\xE6\xF0\xC8\x8A\x8E\xC6\xD0"),
        "\xC4\x8D\xC5\xA1\xC5\xBE\xC4\x87\xC4\x91\xC4\x8C\xC5\xA0\xC5\xBD\xC4\x86\xC4\x90");
    // One bad byte makes the whole line Windows-1250: C3 (Ă) A9 (©) 9A (š).
    EXPECT_EQ(ConvertUtf8Letters("\xC3\xA9\x9A"), "\xC4\x82\xC2\xA9\xC5\xA1");
    // Overlong and surrogate forms are not valid UTF-8.
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
    // Would decode to U+110000, one past the last Unicode code point.
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));
    // A valid four-byte form, U+1F4FA, so the check must not stop at three bytes.
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x93\xBA"));
}

} // namespace
