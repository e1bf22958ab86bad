/*
 * Refuses names that contain CR or LF; an empty name passes.
 */
#include "core/FileNameEntry.h"

#include "core/Texts.h"

std::string FileNameEntryProblem(const std::string& fileName)
{
    if (fileName.find_first_of("\r\n") != std::string::npos)
        return Text("names.line_break");
    return {};
}
