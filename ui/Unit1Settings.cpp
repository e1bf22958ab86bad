// TForm1: the settings button and the channel list settling.
// Placeholder bodies until the settings dialog lands; replaced as a whole.
#include "ui/Unit1.h"

#include "core/ChannelList.h"
#include "core/Settings.h"

void TForm1::Button3Click() {}

void TForm1::SettleChannelList(bool)
{
    ChannelListPath = ChannelFile;
    LoadChannelList(ChannelListPath);
}
