// What a channel's address opens: which UDP/RTP addresses a second player
// would steal from the first (unicast), their keys, and which keys collide.
#include "TestEnvironment.h"

#include "core/ChannelList.h"
#include "core/StreamAddress.h"

namespace {

TEST(StreamAddress, UnicastOrNotAndItsKey)
{
    const struct {
        const char* address;
        bool unicast;
        const char* key;
    } cases[] = {
        // Listening on a local address or on any: a second player takes the packets.
        { "udp://@127.0.0.1:1234", true, "127.0.0.1:1234" },
        { "udp://@:5000", true, "*:5000" },
        { "udp://@", true, "*:1234" }, // VLC's default port
        { "udp://@0.0.0.0:1234", true, "*:1234" },
        { "udp://@[::]:1234", true, "*:1234" },
        { "udp://@[::1]:1234", true, "[::1]:1234" },
        { "udp://@[0:0:0:0:0:0:0:1]:1234", true, "[::1]:1234" }, // the same address written long
        { "UDP://@127.0.0.1:1234", true, "127.0.0.1:1234" },
        { "udp4://@127.0.0.1:1234", true, "127.0.0.1:1234" },
        { "udpstream://@127.0.0.1:1234", true, "127.0.0.1:1234" },
        { "udp://@MyBox.lan:1234", true, "mybox.lan:1234" }, // a name: taken as it is written
        { "\"udp://@127.0.0.1:1234\"", true, "127.0.0.1:1234" }, // the list's quotes are not part of it
        { "  udp://@127.0.0.1:1234 ", true, "127.0.0.1:1234" },
        // A sender given: the player takes that sender's packets only.
        { "udp://10.0.0.1@:1234", true, "*:1234<-10.0.0.1:0" },
        { "udp://10.0.0.1:9000@127.0.0.1:1234", true, "127.0.0.1:1234<-10.0.0.1:9000" },
        // Without "@" VLC 3 reads the whole address as the sender and binds any address on 1234.
        { "udp://192.168.1.5:5000", true, "*:1234<-192.168.1.5:5000" },
        // RTP: port 5004 by default; without "@" the whole address is where it listens.
        { "rtp://@:5004", true, "*:5004" },
        { "rtp://127.0.0.1", true, "127.0.0.1:5004" },
        { "rtp://127.0.0.1:6000", true, "127.0.0.1:6000" },
        // Multicast groups: every player that joins gets every packet.
        { "udp://@239.1.1.1:1234", false, "" },
        { "udp://@224.0.0.251:5353", false, "" },
        { "udp://10.0.0.1@232.1.1.1:1234", false, "" }, // a source-specific group
        { "udp://@[ff0e::1]:1234", false, "" },
        { "udp://239.1.1.1:1234", false, "" }, // the group is meant, even without "@"
        { "rtp://@239.0.0.1:5004", false, "" },
        { "rtp://239.0.0.1", false, "" },
        { "udp://@223.255.255.255:1234", true, "223.255.255.255:1234" }, // the last address below the groups
        { "udp://@240.0.0.1:1234", true, "240.0.0.1:1234" }, // above them
        // Everything else can be opened twice (or a server says no, which is another matter).
        { "http://127.0.0.1:8080/tv.ts", false, "" },
        { "rtsp://127.0.0.1/tv", false, "" },
        { "/home/me/tv.ts", false, "" },
        { "", false, "" },
        { "udp:/@127.0.0.1:1234", false, "" },
        { "tcp://@127.0.0.1:1234", false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(IsUnicastUdpAddress(c.address), c.unicast);
        EXPECT_EQ(UnicastAddressKey(c.address), c.key);
    }
}

TEST(StreamAddress, PortsAsThePlayerReadsThem)
{
    const struct {
        const char* address;
        int32_t port;
    } cases[] = {
        { "udp://@:1234", 1234 },
        { "udp://@127.0.0.1", 1234 },
        { "udp://@127.0.0.1:", 0 }, // atoi of nothing
        { "udp://@127.0.0.1:12ab", 12 },
        { "udp://@127.0.0.1:99999999999999", 1 << 30 }, // no overflow
        { "rtp://@127.0.0.1", 5004 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto listen = ParseUdpListenAddress(c.address);
        ASSERT_TRUE(listen.has_value());
        EXPECT_EQ(listen->bindPort, c.port);
    }
    EXPECT_FALSE(ParseUdpListenAddress("http://x").has_value());
}

TEST(StreamAddress, WhichKeysCollide)
{
    const struct {
        const char* a;
        const char* b;
        bool collide;
    } cases[] = {
        { "udp://@127.0.0.1:1234", "udp://@127.0.0.1:1234", true },
        { "udp://@127.0.0.1:1234", "rtp://@127.0.0.1:1234", true }, // one UDP port either way
        { "udp://@127.0.0.1:1234", "udp://@127.0.0.1:1235", false },
        { "udp://@127.0.0.1:1234", "udp://@:1234", true }, // any address takes this one's too
        { "udp://@:1234", "udp://@[::]:1234", true },
        { "udp://@127.0.0.1:1234", "udp://@127.0.0.2:1234", false },
        { "udp://@127.0.0.1:1234", "udp://@[::1]:1234", false },
        { "udp://10.0.0.1@:1234", "udp://10.0.0.2@:1234", false }, // each takes its own sender
        { "udp://10.0.0.1@:1234", "udp://10.0.0.1@:1234", true },
        { "udp://10.0.0.1@:1234", "udp://@:1234", true }, // one takes every sender
        { "udp://@239.1.1.1:1234", "udp://@239.1.1.1:1234", false }, // a group: both get everything
        { "http://a/x", "http://a/x", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(UnicastKeysCollide(UnicastAddressKey(c.a), UnicastAddressKey(c.b)), c.collide);
        EXPECT_EQ(UnicastKeysCollide(UnicastAddressKey(c.b), UnicastAddressKey(c.a)), c.collide);
    }
}

class ChannelAddressTest : public ProgramTest { };

// The address argument moved here from the player command keeps its rules; the key of a channel beyond the list
// is empty.
TEST_F(ChannelAddressTest, ChannelsArgumentAndKey)
{
    ChannelTable[1] = { "Local", "udp://@127.0.0.1:1234" };
    ChannelTable[2] = { "Group", "udp://@239.1.1.1:1234" };
    ChannelTable[3] = { "Option", "--sout=#std{dst=/etc/x}" };
    ChannelTable[4] = { "Blank", "\"http://host/a b.ts\"" };
    ChannelCount = 4;
    EXPECT_EQ(StreamAddressArgument(1), "udp://@127.0.0.1:1234");
    EXPECT_EQ(StreamAddressArgument(3), "");
    EXPECT_EQ(StreamAddressArgument(4), "\"http://host/a b.ts\"");
    EXPECT_EQ(StreamAddressArgument(5), "");
    EXPECT_EQ(ChannelUnicastKey(1), "127.0.0.1:1234");
    EXPECT_EQ(ChannelUnicastKey(2), "");
    EXPECT_EQ(ChannelUnicastKey(0), "");
    EXPECT_EQ(ChannelUnicastKey(5), "");
}

} // namespace
