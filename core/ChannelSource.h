#pragma once

#include <string>

// Where the channel list is read from: the local copy velnaro.m3u in the data
// folder for a remote ChannelFile (HTTP or FTP), else ChannelFile itself.
std::string SettledChannelListPath();

// Loads the channel list from SettledChannelListPath() for a command, which
// never downloads. A list that cannot be read (a folder, a FIFO, a device, an
// unreadable file, a name too long) leaves no channels and gives the message
// for the user, in the interface language; empty when it was read or is
// missing. Never throws.
std::string LoadSettledChannelList();
