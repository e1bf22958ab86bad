/*
 * Looks up interface texts in a tab-separated resource and fills in their arguments. The table is
 * loaded on first use and kept for the life of the program. A text's number is a language base
 * (100, 200 or 300) plus an offset, so switching language only moves LanguageBase. The two update
 * prompt strings are copies and follow only when ApplyLanguageSetting runs again after GUILng
 * changes.
 */
#include "core/Language.h"

#include "core/Settings.h"

#include <QFile>
#include <QStringList>
#include <map>
#include <vector>

int32_t LanguageBase = 100;
std::string UpdatePromptCaption;
std::string UpdatePromptText;

// The string table is a resource of this static library; register it here,
// outside any namespace, as Qt requires.
static void initCoreResources()
{
    Q_INIT_RESOURCE(core);
}

namespace {

constexpr int maxCharacters = 255;

struct StringTable {
    std::map<int32_t, std::string> texts; // by resource number
    // In the order of the file's lines: nothing here sorts them, and a repeated offset is listed
    // twice.
    std::vector<int32_t> offsets;
};

QString unescape(QString text)
{
    // A real line break would end the table row, so the file spells it as a backslash and a
    // letter. This runs before the cut to 255, so a break counts as one character.
    return text.replace(QLatin1String("\\r"), QLatin1String("\r")).replace(QLatin1String("\\n"), QLatin1String("\n"));
}

StringTable loadTable()
{
    initCoreResources();
    StringTable table;
    QFile file(QStringLiteral(":/velnaro/strings.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QString content = QString::fromUtf8(file.readAll());
    for (const QString& line : content.split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 4)
            continue;
        const int32_t offset = fields[0].toInt();
        table.offsets.push_back(offset);
        for (int language = 0; language < 3; ++language) {
            // Like a 256-byte resource buffer: at most 255 characters.
            const QString text = unescape(fields[language + 1]).left(maxCharacters);
            // Offset 70 gives numbers 170, 270 and 370. Offsets have to stay below 100, or one
            // language's texts would overwrite another's.
            table.texts[(language + 1) * 100 + offset] = text.toStdString();
        }
    }
    return table;
}

const StringTable& table()
{
    static const StringTable instance = loadTable();
    return instance;
}

} // namespace

int32_t LanguageBaseFor(const std::string& guiLng)
{
    if (guiLng == "SLV")
        return 200;
    if (guiLng == "HRV")
        return 300;
    return 100;
}

std::string GetLangString(int32_t number)
{
    const auto found = table().texts.find(number);
    return found == table().texts.end() ? std::string() : found->second;
}

std::string FillTextArguments(const std::string& pattern, const std::vector<std::string>& arguments)
{
    const QString text = QString::fromStdString(pattern);
    // One pass, so that an argument holding "%2" is not itself replaced.
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only one digit is read, so placeholders end at %9 and "%12" is argument 1 followed by
        // "2". A number without an argument stays in the text as written.
        const qsizetype number = i + 1 < text.size() ? text[i + 1].digitValue() : -1;
        if (text[i] == QLatin1Char('%') && number >= 1 && number <= static_cast<qsizetype>(arguments.size())) {
            result += QString::fromStdString(arguments[static_cast<size_t>(number - 1)]);
            ++i;
        } else {
            result += text[i];
        }
    }
    return result.toStdString();
}

std::string LangText(int32_t offset, const std::vector<std::string>& arguments)
{
    return FillTextArguments(GetLangString(LanguageBase + offset), arguments);
}

const std::vector<int32_t>& LanguageOffsets()
{
    return table().offsets;
}

void ApplyLanguageSetting()
{
    LanguageBase = LanguageBaseFor(GUILng);
    UpdatePromptCaption = GetLangString(LanguageBase + 70);
    UpdatePromptText = GetLangString(LanguageBase + 71);
}
