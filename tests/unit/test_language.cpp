/*
 * Checks the interface texts in English, Slovene and Croatian. A text's number is a language base,
 * 100, 200 or 300, plus an offset shared by the languages, while keyed texts are looked up by base
 * and key. ApplyLanguageSetting turns GUILng into LanguageBase and refreshes the update question,
 * and LangText reads that base, so a test sets one of them before it asks for a text.
 */
#include "TestEnvironment.h"

#include "core/Language.h"
#include "core/Settings.h"
#include "core/Texts.h"

TEST(Language, EveryOffsetHasTextInAllThreeLanguages)
{
    const std::vector<int32_t>& offsets = LanguageOffsets();
    const std::vector<int32_t> expected = { 1, 2, 3, 4, 5, 6, 7, 8, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34,
        35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 50, 51, 52, 53, 60, 61, 62, 70, 71, 80, 81,
        // the program's own messages
        90, 91, 92, 93, 94, 95, 96, 97, 98 };
    EXPECT_EQ(offsets, expected);
    for (int32_t offset : expected)
        for (int32_t base : { 100, 200, 300 })
            EXPECT_FALSE(GetLangString(base + offset).empty()) << "text " << base + offset;
}

TEST(Language, SpotChecks)
{
    struct Case {
        int32_t number;
        const char* text;
    };
    const Case cases[] = {
        { 129, " Task" },
        { 229, " snemanje" },
        { 329, " snimanje" },
        { 171, "Newer channel list is available.\r\nDo you wish to update?" },
        { 271, "Na voljo je novejši seznam kanalov.\r\nAli ga posodobim?" },
        { 371, "Dostupan je noviji spisak kanala.\r\nDa li ga želite osvježiti?" },
        { 335, "Odustani" },
        { 328, "Prekini" },
        { 336, "Postavke" },
        { 140, "Name:" },
        { 144, "Status:" },
        { 180, "Stop" },
        { 107, "Record" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLangString(c.number), c.text) << c.number;
}

TEST(Language, NumbersWithoutTextGiveEmpty)
{
    // 109 and 130 fall into gaps between the offsets (9 and 30), and 199 lies one past the last
    // offset, 98.
    for (int32_t number : { 0, 100, 109, 130, 199, 400, 65296 })
        EXPECT_EQ(GetLangString(number), "") << number;
}

TEST(Language, OnlyExactSlvAndHrvLeaveEnglish)
{
    struct Case {
        const char* code;
        int32_t base;
    };
    for (const Case& c : { Case { "SLV", 200 }, Case { "HRV", 300 }, Case { "ENU", 100 }, Case { "slv", 100 },
             Case { "DEU", 100 }, Case { "", 100 }, Case { "HRB", 100 }, Case { "SLV ", 100 } })
        EXPECT_EQ(LanguageBaseFor(c.code), c.base) << '"' << c.code << '"';
}

TEST(Language, ApplyingTheSettingSetsTheUpdateQuestion)
{
    GUILng = "HRV";
    ApplyLanguageSetting();
    EXPECT_EQ(LanguageBase, 300);
    EXPECT_EQ(UpdatePromptCaption, "Informacija");
    // "kanala." is 7 characters long, so the line break must follow its full stop directly.
    EXPECT_EQ(UpdatePromptText.find("\r\n"), UpdatePromptText.find("kanala.") + 7);
    GUILng = "ENU";
    ApplyLanguageSetting();
    EXPECT_EQ(UpdatePromptCaption, "Information");
}

TEST(Language, MessagesTakeTheirArgumentsInEveryLanguage)
{
    for (int32_t base : { 100, 200, 300 }) {
        LanguageBase = base;
        // The first argument itself holds a placeholder: a fill that scanned its own output again
        // would put the second argument inside it.
        const std::string text = LangText(MsgRecordingNotStarted, { "News %2", "no such file" });
        EXPECT_NE(text.find("\"News %2\""), std::string::npos) << text;
        EXPECT_NE(text.find("no such file"), std::string::npos) << text;
        EXPECT_EQ(text.find("%1"), std::string::npos) << text;
    }
    LanguageBase = 200;
    EXPECT_EQ(LangText(MsgChooseChannel), "Izberite kanal za snemanje");
    EXPECT_EQ(LangText(MsgPowerOffRefused), "Računalnika ni bilo mogoče izklopiti: %1");
    // LanguageBase is global, so English is put back for whatever runs next.
    LanguageBase = 100;
}

// The keyed texts: every key has its three languages, no key is given twice,
// and arguments go in once each.
TEST(Language, KeyedTextsAreCompleteAndUnique)
{
    // front() runs only when the check fails, so an empty list is not read.
    EXPECT_TRUE(DuplicateTextKeys().empty()) << DuplicateTextKeys().front();
    for (const std::string& key : TextKeys())
        for (int32_t base : { 100, 200, 300 }) {
            const std::string text = TextIn(base, key);
            EXPECT_FALSE(text.empty()) << key << " in " << base;
            EXPECT_NE(text, key) << key << " in " << base;
        }
    // An unknown key comes back as itself, which is why a text equal to its key counts as missing
    // above.
    EXPECT_EQ(TextIn(100, "no.such.key"), "no.such.key");
    // One pass over the pattern: filling %1 and then %2 in turn would give "b and b".
    EXPECT_EQ(FillTextArguments("%1 and %2", { "%2", "b" }), "%2 and b");
}
