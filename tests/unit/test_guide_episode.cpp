// Episode numbers in the forms guides write them, and when two airings are
// one programme.
#include "core/GuideEpisode.h"

#include <gtest/gtest.h>

// Checks the two steps that decide whether airings repeat each other. ParseEpisodeNumber turns a
// guide's text, read by the rules of its numbering system, into optional season, episode and part.
// DuplicateKey builds a string from title, sub-title, description and episode lines, and two
// airings count as one programme when their strings are equal. Both tests walk a table of cases
// and name the current one through SCOPED_TRACE.
TEST(GuideEpisode, EpisodeForms)
{
    // The numbers are what a viewer would say, counted from 1. xmltv_ns counts from 0, so
    // "0.1.0/1" gives season 1, episode 2, part 1, and a total after a slash is dropped:
    // "0/3.4/12." gives 1 and 5. The on-screen forms are taken as written.
    struct Case {
        const char* system;
        const char* text;
        std::optional<int> season, episode, part;
        bool valid;
    } const cases[] = {
        { "xmltv_ns", "0.1.0/1", 1, 2, 1, true },
        { "xmltv_ns", "2 . 9 . ", 3, 10, std::nullopt, true },
        { "xmltv_ns", ". 5 .", std::nullopt, 6, std::nullopt, true },
        { "xmltv_ns", "0/3.4/12.", 1, 5, std::nullopt, true },
        { "xmltv_ns", "..", std::nullopt, std::nullopt, std::nullopt, false },
        { "xmltv_ns", "a.b.c", std::nullopt, std::nullopt, std::nullopt, false },
        { "xmltv_ns", "1.2.3.4", std::nullopt, std::nullopt, std::nullopt, false },
        { "onscreen", "S01E02", 1, 2, std::nullopt, true },
        { "onscreen", "S2 E24/24", 2, 24, std::nullopt, true },
        { "onscreen", "s1e2", 1, 2, std::nullopt, true },
        { "onscreen", "1x02", 1, 2, std::nullopt, true },
        { "onscreen", "Season 2 Episode 24", 2, 24, std::nullopt, true },
        { "onscreen", "Ep. 5", std::nullopt, 5, std::nullopt, true },
        { "onscreen", "Sezona 3, epizoda 7", 3, 7, std::nullopt, true },
        { "onscreen", "Folge 12", std::nullopt, 12, std::nullopt, true },
        { "onscreen", "Premiere", std::nullopt, std::nullopt, std::nullopt, false },
        { "common", "S03E04", 3, 4, std::nullopt, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " " + c.text);
        const std::optional<EpisodeNumber> number = ParseEpisodeNumber(c.system, c.text);
        // A failed ASSERT leaves the whole test, so the cases after it do not run, while a failed
        // EXPECT lets the loop go on.
        ASSERT_EQ(number.has_value(), c.valid);
        if (!number)
            continue;
        // These compare optionals, so a missing season must be missing in the result too; a 0 in
        // its place would fail.
        EXPECT_EQ(number->season, c.season);
        EXPECT_EQ(number->episode, c.episode);
        EXPECT_EQ(number->part, c.part);
    }
}

// Two airings are one programme by the episode number, else by title and
// sub-title, else by title and description; folded, blanks and punctuation aside.
TEST(GuideEpisode, DuplicateCases)
{
    // The episodes text holds one "system=text" line per number, each ended by a newline, the same
    // form the guide reader test expects in episodeNumbers.
    struct Airing {
        const char* title;
        const char* subTitle;
        const char* description;
        const char* episodes;
    };
    struct Case {
        const char* name;
        Airing a, b;
        bool same;
    } const cases[] = {
        { "same episode, two forms", { "Doctor", "", "", "xmltv_ns=0.1.\n" }, { "Doctor", "", "", "onscreen=S01E02\n" },
            true },
        { "same episode, another sub-title", { "Doctor", "Pilot", "", "onscreen=S1E1\n" },
            { "Doctor", "The Pilot (repeat)", "", "onscreen=S1E1\n" }, true },
        { "next episode", { "Doctor", "", "", "onscreen=S1E1\n" }, { "Doctor", "", "", "onscreen=S1E2\n" }, false },
        { "another series, same number", { "Doctor", "", "", "onscreen=S1E1\n" },
            { "Nurse", "", "", "onscreen=S1E1\n" }, false },
        { "no number, same sub-title", { "Kino", "The Heist", "", "" }, { "KINO", "the heist!", "", "" }, true },
        { "no number, other sub-title", { "Kino", "The Heist", "", "" }, { "Kino", "The Return", "", "" }, false },
        { "only a description", { "News", "", "Floods in the north.", "" }, { "News", "", "floods in the north", "" },
            true },
        { "descriptions differ", { "News", "", "Floods.", "" }, { "News", "", "Fires.", "" }, false },
        { "parts of one episode", { "Epic", "", "", "xmltv_ns=0.4.0/2\n" }, { "Epic", "", "", "xmltv_ns=0.4.1/2\n" },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = DuplicateKey(c.a.title, c.a.subTitle, c.a.description, c.a.episodes);
        const std::string b = DuplicateKey(c.b.title, c.b.subTitle, c.b.description, c.b.episodes);
        // Two empty keys would be equal, so a case marked as the same could pass without any key
        // having been made.
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(a == b, c.same) << a << " / " << b;
    }
    // Nothing but a title: no airing can be told from another.
    EXPECT_EQ(DuplicateKey("Film", "", "", ""), "");
}
