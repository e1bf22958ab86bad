// Finding a channel as the user types: folding, the words of the typed text,
// groups, and the group-title the channel list keeps for each channel.
#include "core/ChannelList.h"
#include "core/ChannelSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the folding table: name becomes the last part of the test's name, so it must be
// unique and made of letters, digits and underscores, as GoogleTest demands. FoldForSearch must
// turn text into exactly folded.
struct FoldCase {
    const char* name;
    QString text;
    QString folded;
};

// GoogleTest finds this through the argument's type, so it has to stay in the namespace of
// FoldCase. Without it a failing case would not be shown by its name.
void PrintTo(const FoldCase& c, std::ostream* out)
{
    *out << c.name;
}

// Stroked letters such as đ, ł and ø have no Unicode decomposition, so dropping combining marks
// alone would leave them unfolded; hence their own rows. The result can be longer than the input:
// "Straße" has six letters, "strasse" seven.
const FoldCase FoldCases[] = {
    { "ascii_lower_case", QStringLiteral("News 24 HD"), QStringLiteral("news 24 hd") },
    { "carons_and_acutes", QStringLiteral("ČŠŽ čšž Ćć"), QStringLiteral("csz csz cc") },
    { "d_with_stroke", QStringLiteral("Đakovo đ"), QStringLiteral("dakovo d") },
    { "other_stroked_letters", QStringLiteral("Łódź Øresund"), QStringLiteral("lodz oresund") },
    { "sharp_s_and_ligatures", QStringLiteral("Straße Æble Œuvre"), QStringLiteral("strasse aeble oeuvre") },
    { "precomposed_and_combining_alike", QStringLiteral("e\u0301 \u00e9"), QStringLiteral("e e") },
    { "compatibility_forms", QStringLiteral("ＴＶ²"), QStringLiteral("tv2") },
    { "greek_case", QStringLiteral("ΕΡΤ"), QStringLiteral("ερτ") },
};

class Folding : public testing::TestWithParam<FoldCase> { };

TEST_P(Folding, FoldsCaseAndAccents)
{
    // Compared as UTF-8 strings, which GoogleTest prints as text when the two differ.
    EXPECT_EQ(FoldForSearch(GetParam().text).toStdString(), GetParam().folded.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Texts, Folding, testing::ValuesIn(FoldCases),
    [](const testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

// Channels are numbered from 1 in the order given here, and the expected numbers below depend on
// that order: 1 and 2 are in group 1 (Šport), 3 and 5 in group 2 (HR), and 4 has no group.
ChannelSearch sample()
{
    return ChannelSearch({ { QStringLiteral("ŠPORT Žurnal"), QStringLiteral("Šport") },
        { QStringLiteral("Sportklub 2"), QStringLiteral("Šport") }, { QStringLiteral("HRT 1"), QStringLiteral("HR") },
        { QStringLiteral("Nova"), QString() }, { QStringLiteral("Sport Extra"), QStringLiteral("HR") } });
}

// One search in sample(): group 0 searches all channels, any other value is the number of a group,
// counted from 1. expected holds channel numbers in list order.
struct MatchCase {
    const char* name;
    QString typed;
    int group;
    std::vector<int32_t> expected;
};

void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << c.name;
}

// For "zurnal sport", channel 1 folds to "sport zurnal" and has both words, in either order; 2 and
// 5 have only "sport", so they drop out.
const MatchCase MatchCases[] = {
    { "empty_text_is_every_channel", QString(), 0, { 1, 2, 3, 4, 5 } },
    { "blanks_only_is_every_channel", QStringLiteral("   "), 0, { 1, 2, 3, 4, 5 } },
    { "part_of_a_name_in_list_order", QStringLiteral("port"), 0, { 1, 2, 5 } },
    { "accented_text_finds_plain_names", QStringLiteral("ŠpOrT"), 0, { 1, 2, 5 } },
    { "every_word_somewhere", QStringLiteral("zurnal sport"), 0, { 1 } },
    { "a_word_that_is_nowhere", QStringLiteral("sport zzz"), 0, {} },
    { "group_only", QString(), 2, { 3, 5 } },
    { "group_and_text", QStringLiteral("sport"), 1, { 1, 2 } },
    { "channel_without_group_only_in_all", QStringLiteral("nova"), 2, {} },
};

class Matching : public testing::TestWithParam<MatchCase> { };

TEST_P(Matching, ListsTheChannelNumbers)
{
    EXPECT_EQ(sample().matches(GetParam().typed, GetParam().group), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, Matching, testing::ValuesIn(MatchCases),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// Groups are numbered by first appearance: HR comes second because channel 3 is the first to name
// it, and channel 5 adds no second entry. The empty group of channel 4 is not listed and gives 0.
TEST(ChannelSearch, GroupsInListOrderOnce)
{
    const ChannelSearch search = sample();
    EXPECT_EQ(search.groups(), (QStringList { QStringLiteral("Šport"), QStringLiteral("HR") }));
    EXPECT_EQ(search.groupOf(1), 1);
    EXPECT_EQ(search.groupOf(3), 2);
    EXPECT_EQ(search.groupOf(4), 0);
}

// names and groups run in parallel: index 0 of both belongs to channel 1 of the playlist text in
// list.
struct GroupCase {
    const char* name;
    std::string list;
    std::vector<std::string> names;
    std::vector<std::string> groups;
};

void PrintTo(const GroupCase& c, std::ostream* out)
{
    *out << c.name;
}

// The byte 8A is Š in Windows-1250 and is expected back as UTF-8. In the last row B gets an empty
// group, so a title must not carry over from the channel before it.
const GroupCase GroupCases[] = {
    { "group_title_attribute", "#EXTM3U\n#EXTINF:-1 tvg-id=\"a\" group-title=\"Sport\",Arena 1\nudp://a\n",
        { "Arena 1" }, { "Sport" } },
    { "no_group", "#EXTINF:0,TV 1\nudp://a\n", { "TV 1" }, { "" } },
    { "extgrp_line_before_the_address", "#EXTINF:-1,Film 1\n#EXTGRP:Filmi\nudp://f\n", { "Film 1" }, { "Filmi" } },
    { "attribute_wins_over_extgrp", "#EXTINF:-1 group-title=\"A\",X\n#EXTGRP:B\nudp://x\n", { "X" }, { "A" } },
    { "group_title_inside_the_name_is_no_group", "#EXTINF:-1,Show group-title=\"No\"\nudp://s\n",
        { "Show group-title=\"No\"" }, { "" } },
    { "other_attribute_ending_in_group_title", "#EXTINF:-1 x-group-title=\"No\",Y\nudp://y\n", { "Y" }, { "" } },
    { "windows_1250_group", "#EXTINF:-1 group-title=\"\x8Aport\",Z\nudp://z\n", { "Z" }, { "Šport" } },
    { "group_of_each_channel", "#EXTINF:-1 group-title=\"G1\",A\nudp://a\n#EXTINF:-1,B\nudp://b\n", { "A", "B" },
        { "G1", "" } },
};

class GroupTitles : public testing::TestWithParam<GroupCase> { };

// ReadChannelList fills the global ChannelTable and ChannelCount, which the cases share when run
// in one process; the exact comparison holds only if each read replaces the previous list.
TEST_P(GroupTitles, KeptWithEachChannel)
{
    ReadChannelList(GetParam().list);
    std::vector<std::string> names;
    std::vector<std::string> groups;
    // Channel numbers start at 1, so slot 0 is skipped and ChannelCount itself is included.
    for (int32_t i = 1; i <= ChannelCount; ++i) {
        names.push_back(ChannelTable[static_cast<size_t>(i)].Name);
        groups.push_back(ChannelTable[static_cast<size_t>(i)].Group);
    }
    EXPECT_EQ(names, GetParam().names);
    EXPECT_EQ(groups, GetParam().groups);
}

INSTANTIATE_TEST_SUITE_P(Lists, GroupTitles, testing::ValuesIn(GroupCases),
    [](const testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

} // namespace
