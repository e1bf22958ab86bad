#pragma once

#include <string>

// Where the channel list is read from: the local copy velnaro.m3u in the data
// folder for a remote ChannelFile (HTTP or FTP), else ChannelFile itself.
std::string SettledChannelListPath();
