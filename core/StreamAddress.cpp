/*
 * Turns a channel's address into the argument handed to the player, and into a text key for the
 * local UDP port the player would bind. ParseUdpListenAddress splits bind from source and
 * normalises the hosts, UnicastAddressKey joins the parts, and UnicastKeysCollide takes two keys
 * apart again to compare them. The joining and SplitKey must therefore agree on the key format.
 * Nothing is cached here: the channel functions read ChannelTable on each call.
 */
#include "core/StreamAddress.h"

#include "core/ChannelList.h"
#include "platform/CommandLineSplit.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>

namespace {

// The address as the player receives it: QuoteUrl's (or the file's)
// enclosing quotes are not part of it.
std::string Unquoted(const std::string& url)
{
    // A lone quote, or a further quote inside, leaves the text unchanged: the outer pair then does
    // not enclose one plain address.
    if (url.size() >= 2 && url.front() == '"' && url.back() == '"' && url.find('"', 1) == url.size() - 1)
        return url.substr(1, url.size() - 2);
    return url;
}

std::string Lowered(std::string text)
{
    // The cast is needed because tolower is undefined for a negative char other than EOF, and
    // bytes above 127 can be negative.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

struct HostPort {
    std::string host; // as written, without brackets
    // No value means there was no colon, so the default port applies; "host:" gives 0, which is
    // kept.
    std::optional<int32_t> port;
};

// "host", "host:port", "[v6]", "[v6]:port", ":port" or "". The port as VLC
// reads it (atoi): the leading digits, 0 without any.
HostPort SplitHostPort(const std::string& text)
{
    HostPort result;
    size_t colon = std::string::npos;
    if (!text.empty() && text.front() == '[') {
        // In "[::1]:5004" the bracket closes at index 4, so the host is "::1" and the port colon
        // is sought from there, past the address's own colons. Without a closing bracket the rest
        // is the host and there is no port.
        const size_t close = text.find(']');
        result.host = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos)
            colon = text.find(':', close);
    } else {
        colon = text.find(':');
        result.host = text.substr(0, colon);
    }
    if (colon != std::string::npos) {
        int64_t port = 0;
        // The cap keeps a long run of digits from overflowing the 64-bit product and lets the
        // result fit int32_t.
        for (size_t i = colon + 1; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            port = std::min<int64_t>(port * 10 + (text[i] - '0'), 1 << 30);
        result.port = static_cast<int32_t>(port);
    }
    return result;
}

struct Host {
    std::string text; // normal form; empty for any address
    bool multicast = false;
};

Host NormalHost(const std::string& written)
{
    Host host;
    in_addr v4 {};
    in6_addr v6 {};
    char buffer[INET6_ADDRSTRLEN] = {};
    if (::inet_pton(AF_INET, written.c_str(), &v4) == 1) {
        const uint32_t value = ntohl(v4.s_addr);
        if (value == 0)
            return host;
        host.multicast = (value >> 28) == 0xE; // 224.0.0.0/4
        host.text = ::inet_ntop(AF_INET, &v4, buffer, sizeof buffer);
    } else if (::inet_pton(AF_INET6, written.c_str(), &v6) == 1) {
        static const in6_addr any = IN6ADDR_ANY_INIT;
        if (IN6_ARE_ADDR_EQUAL(&v6, &any))
            return host;
        host.multicast = v6.s6_addr[0] == 0xFF; // ff00::/8
        host.text = ::inet_ntop(AF_INET6, &v6, buffer, sizeof buffer);
    } else {
        // A name: what it resolves to is not known here; taken as a unicast host.
        host.text = Lowered(written);
    }
    return host;
}

std::string HostText(const std::string& host)
{
    if (host.empty())
        return "*";
    // The brackets keep an IPv6 address's colons apart from the one before the port.
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

struct Key {
    std::string bind;
    std::string port;
    std::string source;
};

Key SplitKey(const std::string& key)
{
    Key parts;
    // The source is cut off first because it has a colon too; the last colon of what remains, as
    // in "[::1]:5004", then precedes the port.
    const size_t arrow = key.find("<-");
    const std::string listen = key.substr(0, arrow);
    if (arrow != std::string::npos)
        parts.source = key.substr(arrow + 2);
    const size_t colon = listen.rfind(':');
    parts.bind = listen.substr(0, colon);
    if (colon != std::string::npos)
        parts.port = listen.substr(colon + 1);
    return parts;
}

} // namespace

std::string StreamAddressArgument(int32_t channel)
{
    if (channel < 1 || channel > ChannelCount || channel > MaxChannels)
        return {};
    const std::string address = Unquoted(ChannelTable[static_cast<size_t>(channel)].URL);
    // Tested after unquoting, as a quote in front would hide the leading character that makes the
    // player read an option.
    if (address.empty() || address.front() == '-' || address.front() == ':')
        return {};
    // QuoteArgument leaves a plain address as it is and gives an address with
    // a blank exactly QuoteUrl's form.
    return QuoteArgument(address);
}

std::optional<UdpListenAddress> ParseUdpListenAddress(const std::string& text)
{
    const std::string address = Trimmed(Unquoted(Trimmed(text)));
    const size_t separator = address.find("://");
    if (separator == std::string::npos)
        return std::nullopt;
    const std::string scheme = Lowered(address.substr(0, separator));
    const bool udp = scheme == "udp" || scheme == "udpstream" || scheme == "udp4" || scheme == "udp6";
    if (!udp && scheme != "rtp")
        return std::nullopt;
    const std::string location = address.substr(separator + 3);
    const size_t at = location.find('@');
    HostPort bind;
    HostPort source;
    if (at != std::string::npos) {
        source = SplitHostPort(location.substr(0, at));
        bind = SplitHostPort(location.substr(at + 1));
    } else if (udp) {
        source = SplitHostPort(location);
    } else {
        bind = SplitHostPort(location);
    }
    UdpListenAddress listen;
    const Host bindHost = NormalHost(bind.host);
    listen.bindHost = bindHost.text;
    listen.bindPort = bind.port.value_or(udp ? 1234 : 5004);
    listen.multicast = bindHost.multicast;
    if (!source.host.empty()) {
        const Host sourceHost = NormalHost(source.host);
        // udp://239.1.1.1:1234 without "@": the group is meant; it is never a unicast listener.
        if (at == std::string::npos && sourceHost.multicast)
            listen.multicast = true;
        listen.source = HostText(sourceHost.text) + ":" + std::to_string(source.port.value_or(0));
    }
    return listen;
}

bool IsUnicastUdpAddress(const std::string& address)
{
    const auto listen = ParseUdpListenAddress(address);
    return listen && !listen->multicast;
}

std::string UnicastAddressKey(const std::string& address)
{
    const auto listen = ParseUdpListenAddress(address);
    if (!listen || listen->multicast)
        return {};
    std::string key = HostText(listen->bindHost) + ":" + std::to_string(listen->bindPort);
    if (!listen->source.empty())
        key += "<-" + listen->source;
    return key;
}

bool UnicastKeysCollide(const std::string& a, const std::string& b)
{
    // Two empty keys would otherwise split into equal parts and count as a collision.
    if (a.empty() || b.empty())
        return false;
    const Key one = SplitKey(a);
    const Key two = SplitKey(b);
    if (one.port != two.port)
        return false;
    if (one.bind != two.bind && one.bind != "*" && two.bind != "*")
        return false;
    // Two players that each take one sender only, and not the same one, each get their own.
    return one.source.empty() || two.source.empty() || one.source == two.source;
}

// ReportOverlaps puts this key into the windows it gives to PlanRecordings; a channel number
// outside the table yields an empty key instead of an invalid index.
std::string ChannelUnicastKey(int32_t channel)
{
    if (channel < 1 || channel > ChannelCount || channel > MaxChannels)
        return {};
    return UnicastAddressKey(ChannelTable[static_cast<size_t>(channel)].URL);
}
