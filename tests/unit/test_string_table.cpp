#include "TestEnvironment.h"

#include "core/Language.h"

#include <set>

// Every text of the numbered string table, in all three languages, written out
// as the literal the interface must show. A text changed in res/strings.tsv by
// mistake (a typo, a lost blank, a swapped language) fails here, and the test
// does not read the table to build what it expects.
namespace {

struct TableRow {
    int32_t offset;
    const char* english; // number 100 + offset
    const char* slovenian; // 200 + offset
    const char* croatian; // 300 + offset
};

// clang-format off
const TableRow kTable[] = {
    { 1, "Add", "Dodaj", "Dodaj" },
    { 2, "Edit", "Uredi", "Uredi" },
    { 3, "Delete", "Briši", "Briši" },
    { 4, "Delete old", "Briši stara", "Briši stara" },
    { 5, "Settings", "Nastavitve", "Postavke" },
    { 6, "View", "Ogled", "Prikaz" },
    { 7, "Record", "Snemaj", "Snimaj" },
    { 8, "Scheduled tasks:", "Nastavljena snemanja:", "Postavljena snimanja:" },
    { 21, "Name:", "Ime:", "Ime:" },
    { 22, "Channel:", "Kanal:", "Kanal:" },
    { 23, "Date:", "Datum:", "Datum:" },
    { 24, "Start:", "Začetek:", "Početak:" },
    { 25, "End:", "Konec:", "Kraj:" },
    { 26, "Duration:", "Trajanje:", "Trajanje:" },
    { 27, "OK", "Potrdi", "Potvrdi" },
    { 28, "Cancel", "Prekliči", "Prekini" },
    { 29, " Task", " snemanje", " snimanje" },
    { 31, "VLC location:", "Lokacija VLC:", "Lokacija VLC:" },
    { 32, "Channel list:", "Seznam kanalov:", "Popis kanala:" },
    { 33, "View while recording", "Ogled med snemanjem", "Prikaz tijekom snimanja" },
    { 34, "OK", "Potrdi", "Potvrdi" },
    { 35, "Cancel", "Prekliči", "Odustani" },
    { 36, "Settings", "Nastavitve", "Postavke" },
    { 37, "Start minimized at startup", "Zaženi pomanjšano ob zagonu", "Pri startu pokreni minimirano" },
    { 38, "Language:", "Jezik:", "Jezik:" },
    { 39, "Advanced mode", "Napredni način", "Napredni način" },
    { 40, "Name:", "Ime:", "Ime:" },
    { 41, "Date:", "Datum:", "Datum:" },
    { 42, "Start:", "Začetek:", "Početak:" },
    { 43, "End:", "Konec:", "Kraj:" },
    { 44, "Status:", "Status:", "Status:" },
    { 50, "Transcoding (format must be compatible with file type)",
          "Pretvarjanje (format mora biti združljiv s tipom datoteke)",
          "Pretvorba (format mora biti udruživ s tipom datoteke)" },
    { 51, "Recoding", "Prekodiranje", "Prekodiranje" },
    { 52, "Deinterlace", "Neprepleteno", "Neprepleteno" },
    { 53, "Channels:", "Kanalov:", "Kanala:" },
    { 60, "Check for channel updates", "Preveri posodobitev kanalov", "Provjeri osvježenje kanala" },
    { 61, "Suspend mode:", "Način mirovanja:", "Način mirovanja:" },
    { 62, "Audio:", "Zvok:", "Zvuk:" },
    { 70, "Information", "Obvestilo", "Informacija" },
    { 71, "Newer channel list is available.\r\nDo you wish to update?",
          "Na voljo je novejši seznam kanalov.\r\nAli ga posodobim?",
          "Dostupan je noviji spisak kanala.\r\nDa li ga želite osvježiti?" },
    { 80, "Stop", "Prekini", "Prekini" },
    { 81, "Suspend", "Mirovanje", "Mirovanje" },
};
// clang-format on

// The program's own messages live above the interface texts; they are tested
// with the language module, not here.
constexpr int32_t kFirstMessageOffset = 90;

} // namespace

TEST(StringTable, EveryTextInEveryLanguageIsExactlyTheInterfaceText)
{
    ASSERT_EQ(std::size(kTable), 42u);
    for (const TableRow& row : kTable) {
        EXPECT_EQ(GetLangString(100 + row.offset), row.english) << "English, offset " << row.offset;
        EXPECT_EQ(GetLangString(200 + row.offset), row.slovenian) << "Slovenian, offset " << row.offset;
        EXPECT_EQ(GetLangString(300 + row.offset), row.croatian) << "Croatian, offset " << row.offset;
    }
}

TEST(StringTable, HoldsNoInterfaceTextBesideThese)
{
    std::set<int32_t> expected;
    for (const TableRow& row : kTable)
        expected.insert(row.offset);
    std::set<int32_t> held;
    for (int32_t offset : LanguageOffsets())
        if (offset < kFirstMessageOffset)
            held.insert(offset);
    EXPECT_EQ(held, expected);
    // The numbers between and around the interface texts have no text, in any
    // language: a caption with such a Tag would be empty, never another text.
    for (int32_t base : { 100, 200, 300 }) {
        for (int32_t offset = 0; offset < kFirstMessageOffset; ++offset) {
            if (expected.count(offset))
                continue;
            EXPECT_EQ(GetLangString(base + offset), "") << "number " << base + offset;
        }
    }
}
