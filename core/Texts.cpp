#include "core/Texts.h"

#include "core/Language.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <array>
#include <map>

// The texts are a resource of this static library (res/core.qrc); Language.cpp
// registers it before the first lookup.
namespace {

struct TextTable {
    std::map<std::string, std::array<std::string, 3>, std::less<>> texts;
    std::vector<std::string> keys;
    std::vector<std::string> duplicates;
};

QString unescape(QString text)
{
    return text.replace(QLatin1String("\\r"), QLatin1String("\r")).replace(QLatin1String("\\n"), QLatin1String("\n"));
}

TextTable loadTexts()
{
    GetLangString(0); // registers the resource
    TextTable table;
    // Every area's file in the resource (res/core.qrc), in name order.
    const QDir folder(QStringLiteral(":/velnaro/texts"), QStringLiteral("*.tsv"), QDir::Name, QDir::Files);
    for (const QString& name : folder.entryList()) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString content = QString::fromUtf8(file.readAll());
        for (const QString& line : content.split(QLatin1Char('\n'))) {
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() != 4)
                continue;
            const std::string key = fields[0].toStdString();
            if (table.texts.count(key))
                table.duplicates.push_back(key);
            else
                table.keys.push_back(key);
            auto& texts = table.texts[key];
            for (int language = 0; language < 3; ++language)
                texts[static_cast<size_t>(language)] = unescape(fields[language + 1]).toStdString();
        }
    }
    return table;
}

const TextTable& table()
{
    static const TextTable instance = loadTexts();
    return instance;
}

} // namespace

std::string TextIn(int32_t languageBase, std::string_view key, const std::vector<std::string>& arguments)
{
    const auto found = table().texts.find(key);
    if (found == table().texts.end())
        return std::string(key);
    const int index = languageBase / 100 - 1;
    const std::string& text = index >= 0 && index < 3 && !found->second[static_cast<size_t>(index)].empty()
        ? found->second[static_cast<size_t>(index)]
        : found->second[0];
    return FillTextArguments(text, arguments);
}

std::string OwnTextIn(int32_t languageBase, std::string_view key)
{
    const auto found = table().texts.find(key);
    const int index = languageBase / 100 - 1;
    if (found == table().texts.end() || index < 0 || index >= 3)
        return {};
    return found->second[static_cast<size_t>(index)];
}

std::string Text(std::string_view key, const std::vector<std::string>& arguments)
{
    return TextIn(LanguageBase, key, arguments);
}

std::vector<std::string> TextKeys()
{
    return table().keys;
}

std::vector<std::string> DuplicateTextKeys()
{
    return table().duplicates;
}
