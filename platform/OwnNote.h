#pragma once

#include <string>

// A small note file of this user's (the lock's note of where the running copy
// listens): at most MaxOwnNoteBytes, read only when it is a regular file that
// this user owns and not through a link; empty otherwise. Plain POSIX, so the
// lean command client can use it too.
inline constexpr size_t MaxOwnNoteBytes = 4096;
std::string ReadOwnNote(const std::string& path);
