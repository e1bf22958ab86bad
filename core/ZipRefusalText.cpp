/*
 * Turns the outcome of an extraction into a sentence for the user, filling in the member's name
 * where the text takes it and, for the two limit refusals, the bound from the caller.
 */
#include "core/ZipRefusalText.h"

#include "core/Texts.h"

std::string ZipRefusalText(ZipExtractStatus status, const std::string& member, const ZipBounds& bounds)
{
    switch (status) {
    case ZipExtractStatus::Extracted:
        // Success leaves nothing to explain, so the result is empty.
        return {};
    case ZipExtractStatus::NotAnArchive:
        return Text("update.zip.not_archive");
    case ZipExtractStatus::NoSuchMember:
        return Text("update.zip.no_member", { member });
    case ZipExtractStatus::UnsafeName:
        return Text("update.zip.unsafe_name", { member });
    case ZipExtractStatus::TooLarge:
        // Whole mebibytes, rounded down: 5767168 bytes (5.5 MiB) shows as 5.
        return Text("update.zip.too_large", { member, std::to_string(bounds.maxBytes / (1024 * 1024)) });
    case ZipExtractStatus::TooDense:
        return Text("update.zip.too_dense", { member, std::to_string(bounds.maxRatio) });
    case ZipExtractStatus::Damaged:
        return Text("update.zip.damaged", { member });
    case ZipExtractStatus::WriteFailed:
        break;
    }
    return Text("update.zip.damaged", { member });
}
