#pragma once

#include "platform/ZipExtract.h"

#include <string>

// Why a member could not be taken from a fetched archive, in the interface
// language (keyed texts "update.zip.*", res/texts/files.tsv).
std::string ZipRefusalText(ZipExtractStatus status, const std::string& member, const ZipBounds& bounds);
