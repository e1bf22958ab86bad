/*
 * Picks the list path afresh per call, by the prefix of ChannelFile.
 */
#include "core/ChannelSource.h"

#include "core/ChannelUpdate.h"
#include "core/Settings.h"
#include "platform/DataFolder.h"

std::string SettledChannelListPath()
{
    return GetUrlKind(ChannelFile) != 0 ? DataFolderPath() + "velnaro.m3u" : ChannelFile;
}
