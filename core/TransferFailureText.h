#pragma once

#include "platform/HttpFtpTransfer.h"

#include <cstdint>
#include <string>

// Why a download or a query failed, as a text for the user in the interface
// language (keyed texts "fault.transfer.*", res/texts/faults.tsv). The common
// causes are named in their own words; for any other only libcurl's English
// text can say what happened, so it is given as the detail.
std::string TransferFailureText(const TransferResult& result);

// The same in a given language base (100 English, 200 Slovenian, 300 Croatian).
std::string TransferFailureTextIn(int32_t languageBase, const TransferResult& result);
