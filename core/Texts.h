#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Texts beyond the numbered string table: res/texts/*.tsv, looked up by key
// (for example "outcome.short"). Each area keeps its own file there.

// The text for a key in the current interface language (LanguageBase), with
// %1, %2, ... replaced by the arguments. A language without that text falls
// back to English; an unknown key gives the key itself, so nothing is blank.
std::string Text(std::string_view key, const std::vector<std::string>& arguments = {});

// The same in a given language base: 100 English, 200 Slovenian, 300 Croatian.
// English is what the journal and standard error carry for machines.
std::string TextIn(int32_t languageBase, std::string_view key, const std::vector<std::string>& arguments = {});

// The text as the language itself gives it, without the English fallback:
// empty where that language lacks it.
std::string OwnTextIn(int32_t languageBase, std::string_view key);

// Every key, in file order; and keys that appear more than once (a mistake).
std::vector<std::string> TextKeys();
std::vector<std::string> DuplicateTextKeys();
