#pragma once

// Showing a file in the user's file manager: the freedesktop FileManager1
// interface on the session bus (ShowItems, which opens the folder with the
// file selected); without it, `xdg-open` on the file's folder.

#include <functional>
#include <string>

enum class FileManagerWay {
    ShowItems, // org.freedesktop.FileManager1.ShowItems answered
    FolderOpened, // xdg-open was started on the folder
    Failed, // neither: the detail says why
};

// Asks without waiting; done is called on this thread with how it went.
void ShowInFileManager(
    const std::string& path, std::function<void(FileManagerWay way, const std::string& detail)> done);
