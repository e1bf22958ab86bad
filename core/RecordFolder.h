#pragma once

#include <string>

// The folder for output names given without one: the XDG video folder, else
// the documents folder, else the home folder (each only when it exists, so a
// recording never goes to a folder that is not there). The root folder reads
// as "" so that "/" + name is not "//name".
std::string GetDefaultRecordFolder();

// Tests replace the default record folder with a fixed one (empty: restore).
void SetDefaultRecordFolderForTests(const std::string& folder);
