#pragma once

#include "platform/PowerService.h"

#include <cstdint>
#include <string>

// Why a power request was refused, as a text for the user in the interface
// language (keyed texts "fault.power.*", res/texts/faults.tsv): the common
// causes in their own words with the system's detail beside them where it
// says more; any other as the system's detail alone.
std::string PowerRefusalText(const PowerRefusal& refusal);

// The same in a given language base (100 English, 200 Slovenian, 300 Croatian).
std::string PowerRefusalTextIn(int32_t languageBase, const PowerRefusal& refusal);
