#pragma once

// The text of a guide field as people read it: bytes that are not UTF-8
// decoded from the document's legacy encoding, entities (XML's, numeric and
// HTML's named ones) turned into letters, a bare "&" kept, control
// characters dropped, blanks tidied. And the folded form names are compared
// and titles searched in.

#include <string>
#include <string_view>

enum class GuideEncoding {
    Utf8, // bytes that are not UTF-8 are read as Windows-1250, as the channel list's are
    Western, // declared ISO-8859-1, ISO-8859-15 or Windows-1252
};

struct CleanedText {
    std::string text;
    bool recoded = false; // some bytes were not UTF-8
};

// keepLines keeps line breaks (descriptions); otherwise every run of blanks
// is one space. Leading and trailing blanks go either way.
CleanedText CleanGuideText(std::string_view raw, GuideEncoding encoding, bool keepLines);

// The code point of a named entity without "&" and ";" ("eacute"), or 0.
char32_t NamedEntity(std::string_view name);

// Unicode case folding, for search ("Šport" and "ŠPORT" fold alike).
std::string FoldCase(std::string_view text);

// A name as matching compares it: folded, without blanks and punctuation
// ("BBC One HD" and "bbc-one hd" compare equal).
std::string MatchKey(std::string_view name);
