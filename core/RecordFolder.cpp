/*
 * Picks a default folder by trying candidates in order until one is not empty; a folder set for
 * tests is returned before that, just as it was given.
 */
#include "core/RecordFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>

namespace {

std::optional<std::string> RecordFolderForTests;

std::string ExistingFolder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return {};
    return QDir::cleanPath(path).toStdString();
}

} // namespace

void SetDefaultRecordFolderForTests(const std::string& folder)
{
    if (folder.empty())
        RecordFolderForTests.reset();
    else
        RecordFolderForTests = folder;
}

std::string GetDefaultRecordFolder()
{
    if (RecordFolderForTests)
        return *RecordFolderForTests;
    std::string folder = ExistingFolder(QStandardPaths::MoviesLocation);
    if (folder.empty())
        folder = ExistingFolder(QStandardPaths::DocumentsLocation);
    if (folder.empty())
        folder = QDir::cleanPath(QDir::homePath()).toStdString();
    // cleanPath() has taken off a trailing slash, "/videos/" becoming "/videos", so only the root
    // still ends in one.
    if (folder == "/")
        folder.clear(); // the root folder: "/" + name, not "//name"
    return folder;
}
