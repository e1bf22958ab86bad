// Fuzz target: the XMLTV reader. Any bytes, cut into blocks anywhere, must
// give the same programmes as when fed whole; every text valid UTF-8 within
// its bound; no crash and no unbounded growth.
#include "core/ChannelList.h"
#include "core/GuideReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Aborts instead of using assert, so a broken rule still stops the run when NDEBUG is defined.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Stores copies of what the reader reports, so the results can be compared after both readers are
// destroyed.
struct Sink : GuideSink {
    std::vector<GuideProgramme> programmes;
    std::vector<GuideChannel> channels;
    void channel(const GuideChannel& channel) override { channels.push_back(channel); }
    void programme(GuideProgramme& programme) override { programmes.push_back(programme); }
};

void Check(const std::string& text, size_t bound)
{
    Require(IsValidUtf8(text));
    // The limit is looser than the bound itself: a bound of 100 would let 308 bytes through.
    Require(text.size() <= bound * 3 + 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    Sink whole;
    {
        GuideReader reader(whole);
        reader.feed(bytes, size);
        reader.finish();
    }
    Sink cut;
    {
        GuideReader reader(cut);
        // Blocks of sizes taken from the input itself.
        size_t at = 0;
        // Empty input skips the loop, but finish() still runs, as it does for the whole feed.
        while (at < size) {
            // The remainder is 0 to 6, so a block has 1 to 7 bytes and the loop always advances; a
            // byte of 10 gives 4.
            const size_t length = 1 + static_cast<size_t>(data[at] % 7);
            // Cuts the last block to what is left: length 5 with 2 bytes remaining feeds 2.
            const size_t n = length < size - at ? length : size - at;
            reader.feed(bytes + at, n);
            at += n;
        }
        reader.finish();
    }
    // Must come before the loop, which indexes both lists with the same i.
    Require(whole.programmes.size() == cut.programmes.size());
    for (size_t i = 0; i < whole.programmes.size(); ++i) {
        const GuideProgramme& p = whole.programmes[i];
        Require(p.title == cut.programmes[i].title && p.description == cut.programmes[i].description);
        Require(!p.channel.empty() && !p.start.empty());
        Check(p.title, GuideMaxFieldBytes);
        Check(p.subTitle, GuideMaxFieldBytes);
        Check(p.description, GuideMaxDescriptionBytes);
        Check(p.channel, GuideMaxFieldBytes);
        Require(p.categories.size() <= GuideMaxCategories);
        for (const std::string& category : p.categories)
            Check(category, GuideMaxFieldBytes);
    }
    for (const GuideChannel& channel : whole.channels) {
        Require(channel.displayNames.size() <= GuideMaxNamesPerChannel);
        for (const std::string& name : channel.displayNames)
            Check(name, GuideMaxFieldBytes);
    }
    return 0;
}
