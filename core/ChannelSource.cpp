/*
 * Picks the file the channel list is read from and loads it, turning a failed load into a message
 * for the user. The cause comes from examining the path again after the failure, not from the
 * exception.
 */
#include "core/ChannelSource.h"

#include "core/ChannelList.h"
#include "core/ChannelUpdate.h"
#include "core/Settings.h"
#include "core/SystemErrorText.h"
#include "core/Texts.h"
#include "platform/DataFolder.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

std::string SettledChannelListPath()
{
    return GetUrlKind(ChannelFile) != 0 ? DataFolderPath() + "velnaro.m3u" : ChannelFile;
}

std::string LoadSettledChannelList()
{
    const std::string path = SettledChannelListPath();
    try {
        LoadChannelList(path);
        return {};
    } catch (const std::exception&) {
        // Holds for every exception type, not just EFOpenError, so callers never see a partly read
        // list.
        ChannelCount = 0;
    }
    // Why it could not be read, asked once more of the file itself.
    const RegularFile file = OpenRegularFile(path);
    // The file was opened only to learn its state; nothing is read from it.
    if (file.fd >= 0)
        ::close(file.fd);
    std::string cause;
    struct stat status { };
    if (file.state == RegularFile::State::Unopenable || file.state == RegularFile::State::Missing)
        cause = SystemErrorText(file.error);
    else if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        cause = SystemErrorText(EISDIR);
    else
        cause = Text("channels.not_regular");
    return Text("channels.unreadable", { path, cause });
}
