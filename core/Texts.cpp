#include "core/Texts.h"

#include "core/Language.h"

#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>

// The texts are a resource of this static library (res/core.qrc); Language.cpp
// registers it before the first lookup.
namespace {

constexpr int languages = 3;

// The texts of one language, read when that language is first asked for: a
// copy in Slovenian holds neither the English nor the Croatian texts (unless
// a Slovenian text is missing and English stands in).
struct LanguageTexts {
    std::map<std::string, std::string, std::less<>> texts; // empty ones left out
};

struct KeyList {
    std::vector<std::string> keys;
    std::vector<std::string> duplicates;
};

std::string unescape(std::string_view text)
{
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
            plain += text[i + 1] == 'r' ? '\r' : '\n';
            ++i;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// Every area's file in the resource (res/core.qrc), in name order; each line
// "key, English, Slovenian, Croatian" split at its tabs and given to `line`.
// The files are walked without a name filter: a filter is a regular
// expression, and compiling one would load the expression library at start.
template <typename LineHandler> void forEachLine(LineHandler&& line)
{
    GetLangString(0); // registers the resource
    QStringList names;
    QDirIterator files(QStringLiteral(":/velnaro/texts"), QDir::Files);
    while (files.hasNext()) {
        const QString name = files.next();
        if (name.endsWith(QLatin1String(".tsv")))
            names << name;
    }
    names.sort();
    for (const QString& name : names) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const std::string_view content(bytes.constData(), static_cast<size_t>(bytes.size()));
        size_t from = 0;
        while (from < content.size()) {
            size_t end = content.find('\n', from);
            if (end == std::string_view::npos)
                end = content.size();
            std::string_view text = content.substr(from, end - from);
            from = end + 1;
            if (!text.empty() && text.back() == '\r')
                text.remove_suffix(1);
            if (text.empty() || text.front() == '#')
                continue;
            // Exactly the key and a text for each language.
            std::array<std::string_view, 1 + languages> fields;
            size_t count = 0;
            size_t start = 0;
            for (;;) {
                const size_t tab = text.find('\t', start);
                if (count < fields.size())
                    fields[count] = text.substr(start, tab == std::string_view::npos ? tab : tab - start);
                ++count;
                if (tab == std::string_view::npos)
                    break;
                start = tab + 1;
            }
            if (count == fields.size())
                line(fields);
        }
    }
}

LanguageTexts loadLanguage(size_t language)
{
    LanguageTexts table;
    forEachLine([&](const std::array<std::string_view, 1 + languages>& fields) {
        if (!fields[1 + language].empty())
            table.texts.insert_or_assign(std::string(fields[0]), unescape(fields[1 + language]));
    });
    return table;
}

std::mutex tablesGuard;
std::array<std::unique_ptr<LanguageTexts>, languages> tables;

const LanguageTexts& tableOf(size_t language)
{
    const std::lock_guard<std::mutex> lock(tablesGuard);
    if (!tables[language])
        tables[language] = std::make_unique<LanguageTexts>(loadLanguage(language));
    return *tables[language];
}

// The language's own text, or null where it has none.
const std::string* ownText(int32_t languageBase, std::string_view key)
{
    const int index = languageBase / 100 - 1;
    if (index < 0 || index >= languages)
        return nullptr;
    const LanguageTexts& table = tableOf(static_cast<size_t>(index));
    const auto found = table.texts.find(key);
    return found == table.texts.end() ? nullptr : &found->second;
}

} // namespace

std::string TextIn(int32_t languageBase, std::string_view key, const std::vector<std::string>& arguments)
{
    const std::string* text = ownText(languageBase, key);
    if (!text)
        text = ownText(100, key);
    if (!text)
        return std::string(key);
    return FillTextArguments(*text, arguments);
}

std::string OwnTextIn(int32_t languageBase, std::string_view key)
{
    const std::string* text = ownText(languageBase, key);
    return text ? *text : std::string();
}

std::string Text(std::string_view key, const std::vector<std::string>& arguments)
{
    return TextIn(LanguageBase, key, arguments);
}

namespace {

KeyList listKeys()
{
    KeyList list;
    std::map<std::string, bool, std::less<>> seen;
    forEachLine([&](const std::array<std::string_view, 1 + languages>& fields) {
        const auto [at, added] = seen.emplace(std::string(fields[0]), true);
        if (added)
            list.keys.push_back(at->first);
        else
            list.duplicates.push_back(at->first);
    });
    return list;
}

} // namespace

std::vector<std::string> TextKeys()
{
    return listKeys().keys;
}

std::vector<std::string> DuplicateTextKeys()
{
    return listKeys().duplicates;
}
