#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A channel's stream address: as the player receives it, and what it opens.

// The stream address of channel number channel as one command-line argument,
// or empty when there is no such channel or it would read as an option.
std::string StreamAddressArgument(int32_t channel);

// The local UDP port a player binds for a udp:// or rtp:// address, as VLC 3
// reads them: "udp://[source[:port]]@[bind][:port]" (udpstream, udp4 and udp6
// alike; bind port 1234 by default; without "@" the whole address is the
// source and VLC binds any local address), and "rtp://[source[:port]@]bind[:port]"
// (port 5004 by default; without "@" the whole address is the bind address).
struct UdpListenAddress {
    std::string bindHost; // in its normal form ("127.0.0.1", "::1", a lowered name); empty: any local address
    int32_t bindPort = 0;
    std::string source; // "host:port" the player takes packets from only, or empty
    bool multicast = false; // a group: every player that joins it gets every packet
};
std::optional<UdpListenAddress> ParseUdpListenAddress(const std::string& address);

// Whether the address is a unicast UDP or RTP one: a second player that opens
// it takes the packets of the first, whose file stops growing. Multicast
// groups, HTTP and everything else can be opened twice.
bool IsUnicastUdpAddress(const std::string& address);

// The key of a unicast UDP or RTP address: "<bind>:<port>" ("*:1234" for any
// local address, IPv6 in brackets), with "<-<source>" after it when the player
// takes one sender only. Empty when the address can be opened twice.
std::string UnicastAddressKey(const std::string& address);

// Whether two players on these keys would take each other's packets: the
// same port, the same bind address or either of them any address, and not two
// different senders. Two empty keys never collide.
bool UnicastKeysCollide(const std::string& a, const std::string& b);

// The key of channel number channel's address (empty when none or shared).
std::string ChannelUnicastKey(int32_t channel);
