#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small UTF-8 helpers shared by the readers of lists, guides and the journal.

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code
// points above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The length of the well-formed UTF-8 sequence of two to four bytes at
// text[i], with its code point in code; 0 when there is none there (a plain
// ASCII byte included).
size_t Utf8SequenceLength(std::string_view text, size_t i, char32_t& code);

// The bytes of at most maxCharacters UTF-8 characters of text, never cut
// inside one.
size_t Utf8PrefixLength(std::string_view text, size_t maxCharacters);

// At most maxCharacters UTF-8 characters of text, never cut inside one.
std::string Utf8Prefix(std::string_view text, size_t maxCharacters);

// Appends code (at most U+10FFFF) to out in UTF-8.
void AppendUtf8(std::string& out, char32_t code);
