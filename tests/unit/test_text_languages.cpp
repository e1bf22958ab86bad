// Every text Velnaro adds to the interface is written in Slovenian and Croatian too: none is missing (a
// missing one would show in English), none is the English text copied, and no English word is left inside
// a Slovenian or Croatian sentence. The texts fixed for the original program (the numbered captions below
// 90) are tested as they stand elsewhere.
#include "core/Language.h"
#include "core/Texts.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <set>
#include <string>

namespace {

// Texts that are rightly the same in all three languages.
const std::set<std::string> kSameInEveryLanguage = {
    "check.minutes", // "%1 min": the same abbreviation
};

// English words that have no business in a Slovenian or Croatian sentence (option names such as
// --channel and the journal's English outcome names are left out before the words are looked at).
const std::set<QString> kEnglishWords = { QStringLiteral("player"), QStringLiteral("the"), QStringLiteral("file"),
    QStringLiteral("files"), QStringLiteral("covered"), QStringLiteral("bytes"), QStringLiteral("restarts"),
    QStringLiteral("recording"), QStringLiteral("folder"), QStringLiteral("channel"), QStringLiteral("task"),
    QStringLiteral("tasks"), QStringLiteral("stream"), QStringLiteral("until"), QStringLiteral("since") };

constexpr int32_t kLanguagesOtherThanEnglish[] = { 200, 300 };
constexpr int32_t kFirstMessageOffset = 90;

// A text without words of its own (only arguments, figures and punctuation) is the same everywhere.
bool hasWords(const std::string& text)
{
    QString rest = QString::fromStdString(text);
    rest.remove(QRegularExpression(QStringLiteral("%\\d")));
    rest.remove(QRegularExpression(QStringLiteral("\\\\[rn]")));
    for (const QChar c : rest)
        if (c.isLetter())
            return true;
    return false;
}

QStringList englishWordsIn(const std::string& text)
{
    QString rest = QString::fromStdString(text);
    rest.remove(QRegularExpression(QStringLiteral("--?[a-z][a-z-]*")));
    QStringList found;
    for (const QString& word : rest.split(QRegularExpression(QStringLiteral("[^\\p{L}]+")), Qt::SkipEmptyParts))
        if (kEnglishWords.count(word.toLower()))
            found << word;
    return found;
}

std::string languageName(int32_t base)
{
    return base == 200 ? "Slovenian" : "Croatian";
}

} // namespace

TEST(TextLanguages, KeyedTextsAreWrittenInEachLanguage)
{
    ASSERT_FALSE(TextKeys().empty());
    for (const std::string& key : TextKeys()) {
        const std::string english = OwnTextIn(100, key);
        EXPECT_FALSE(english.empty()) << key << " has no English text";
        for (int32_t base : kLanguagesOtherThanEnglish) {
            const std::string own = OwnTextIn(base, key);
            EXPECT_FALSE(own.empty()) << key << " is missing in " << languageName(base);
            if (hasWords(english) && !kSameInEveryLanguage.count(key)) {
                EXPECT_NE(own, english) << key << " is English in " << languageName(base);
            }
            EXPECT_TRUE(englishWordsIn(own).isEmpty())
                << key << " in " << languageName(base)
                << " holds English words: " << englishWordsIn(own).join(QStringLiteral(", ")).toStdString();
        }
    }
}

// The same for the numbered messages Velnaro adds above the designed captions.
TEST(TextLanguages, NumberedMessagesAreWrittenInEachLanguage)
{
    int messages = 0;
    for (int32_t offset : LanguageOffsets()) {
        if (offset < kFirstMessageOffset)
            continue;
        ++messages;
        const std::string english = GetLangString(100 + offset);
        for (int32_t base : kLanguagesOtherThanEnglish) {
            const std::string own = GetLangString(base + offset);
            EXPECT_FALSE(own.empty()) << "message " << offset << " is missing in " << languageName(base);
            if (hasWords(english)) {
                EXPECT_NE(own, english) << "message " << offset << " is English in " << languageName(base);
            }
            EXPECT_TRUE(englishWordsIn(own).isEmpty()) << "message " << offset << " in " << languageName(base);
        }
    }
    EXPECT_GT(messages, 0);
}

// The walk above must see what it looks for: a known text of each kind passes through its rules.
TEST(TextLanguages, TheRulesTellEnglishFromTheOthers)
{
    EXPECT_FALSE(hasWords("%1 (%2): %3"));
    EXPECT_TRUE(hasWords("%1 min"));
    EXPECT_EQ(englishWordsIn("player se nije mogao pokrenuti"), QStringList { QStringLiteral("player") });
    EXPECT_TRUE(englishWordsIn("koristite velnaro --list i --channel IME").isEmpty());
    EXPECT_EQ(OwnTextIn(300, "no.such.key"), "");
}
