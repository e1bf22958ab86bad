#pragma once

#include <string>

// The cause of a failed system call (an errno value) as a text for the user,
// in the interface language: the common causes (a full disk, a refused
// permission, a missing file, a dead connection, ...) come from the keyed
// texts "fault.errno.<NAME>" (res/texts/faults.tsv); any other value from the
// C library, in English. 0 reads as "Unknown error": a caller with no errno
// value should name the cause itself.
std::string SystemErrorText(int errorNumber);

// The same in a given language base (100 English, 200 Slovenian, 300 Croatian).
std::string SystemErrorTextIn(int languageBase, int errorNumber);

// The symbolic name of an errno value ("ENOSPC"), or empty when it has no
// keyed text.
std::string SystemErrorName(int errorNumber);
