#include "platform/LocaleInfo.h"

#include <QLocale>
#include <cstdlib>
#include <map>

namespace {

// Windows' LOCALE_SABBREVLANGNAME: the ISO 639 language with a letter for the
// country. Languages whose default country takes a letter other than the
// language's own second letter are listed; the rest use the first two letters
// of the language plus the country letter.
const std::map<std::string, std::string>& knownAbbreviations()
{
    static const std::map<std::string, std::string> table = {
        { "sl_SI", "SLV" },
        { "hr_HR", "HRV" },
        { "hr_BA", "HRB" },
        { "en_US", "ENU" },
        { "en_GB", "ENG" },
        { "en_AU", "ENA" },
        { "en_CA", "ENC" },
        { "en_IE", "ENI" },
        { "en_NZ", "ENZ" },
        { "de_DE", "DEU" },
        { "de_AT", "DEA" },
        { "de_CH", "DES" },
        { "fr_FR", "FRA" },
        { "fr_BE", "FRB" },
        { "fr_CA", "FRC" },
        { "fr_CH", "FRS" },
        { "it_IT", "ITA" },
        { "es_ES", "ESN" },
        { "es_MX", "ESM" },
        { "pt_BR", "PTB" },
        { "pt_PT", "PTG" },
        { "nl_NL", "NLD" },
        { "nl_BE", "NLB" },
        { "sv_SE", "SVE" },
        { "da_DK", "DAN" },
        { "nb_NO", "NOR" },
        { "fi_FI", "FIN" },
        { "pl_PL", "PLK" },
        { "cs_CZ", "CSY" },
        { "sk_SK", "SKY" },
        { "hu_HU", "HUN" },
        { "ru_RU", "RUS" },
        { "sr_RS", "SRB" },
        { "bs_BA", "BSB" },
        { "mk_MK", "MKI" },
        { "bg_BG", "BGR" },
        { "ro_RO", "ROM" },
        { "el_GR", "ELL" },
        { "tr_TR", "TRK" },
        { "uk_UA", "UKR" },
        { "ja_JP", "JPN" },
        { "zh_CN", "CHS" },
        { "zh_TW", "CHT" },
        { "ko_KR", "KOR" },
    };
    return table;
}

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

std::string LanguageAbbreviationFor(const std::string& localeName)
{
    // "hr_BA.UTF-8@latin" -> language "hr", country "BA".
    std::string name = localeName.substr(0, localeName.find_first_of(".@"));
    const std::string language = name.substr(0, name.find('_'));
    std::string country = name.find('_') == std::string::npos ? "" : name.substr(name.find('_') + 1);
    if (language.empty() || language == "C" || language == "POSIX")
        return "ENU";

    if (country.empty()) {
        // A bare language takes its main country, as Qt knows it.
        const QLocale locale(QString::fromStdString(language));
        const QString qtName = locale.name(); // such as "de_DE"
        if (qtName.startsWith(QString::fromStdString(language) + QLatin1Char('_')))
            country = qtName.mid(static_cast<int>(language.size()) + 1).toStdString();
    }
    const auto known = knownAbbreviations().find(language + "_" + country);
    if (known != knownAbbreviations().end())
        return known->second;
    const std::string base = upper(language.substr(0, 2));
    const char countryLetter = country.empty() ? base.back() : upper(country).front();
    return base + countryLetter;
}

std::string LocaleLanguageAbbreviation()
{
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return LanguageAbbreviationFor(value);
    }
    return "ENU";
}
