// Runs a fuzz target without libFuzzer: the files named on the command line,
// then -runs=N inputs (default 20000) built from a fixed seed out of the
// characters the readers treat specially, whole or spliced from earlier ones.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    long runs = 20000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-runs=", 6) == 0) {
            // Text that is not a number gives 0 here, and then no random inputs run, only the
            // named files.
            runs = std::strtol(argv[i] + 6, nullptr, 10);
            continue;
        }
        std::ifstream file(argv[i], std::ios::binary);
        const std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
    // The byte strings mix a whole two-byte UTF-8 character (C4 8D) with cut-off sequences (E8, F0
    // 9F) and a byte that UTF-8 never uses (FF).
    static const char* const pieces[] = { "#EXTINF", ":-1", ":0,", ",", "\"", "\\", " ", "\t", "\r", "\n", "\r\n",
        "#EXTM3U", "#EXTVLCOPT:x", "#EXTGRP:g", "tvg-id=\"a,b\"", "udp://@1:2", "\xC4\x8D", "\xE8", "\xF0\x9F", "\xFF",
        "-", ":", "{", "}", "a", "\\\"", "\"\"" };
    std::mt19937_64 random(0x5eed);
    std::vector<std::string> pool;
    for (long run = 0; run < runs; ++run) {
        std::string input;
        if (!pool.empty() && random() % 4 == 0) {
            input = pool[random() % pool.size()];
            // The extra 1 lets the second input also land at the very end, and keeps the divisor
            // above zero when the first is empty.
            input.insert(random() % (input.size() + 1), pool[random() % pool.size()]);
        }
        const size_t count = random() % 64;
        for (size_t k = 0; k < count; ++k) {
            if (random() % 5 == 0)
                input += static_cast<char>(random() % 256);
            else
                input += pieces[random() % std::size(pieces)];
        }
        // Spliced inputs return to the pool and can be spliced again, so without a cap they could
        // keep growing.
        if (input.size() > 100000)
            input.resize(100000);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        // Once 256 inputs are held, a new one replaces one picked at random, which bounds the
        // pool's memory.
        if (pool.size() < 256)
            pool.push_back(input);
        else
            pool[random() % pool.size()] = input;
    }
    // Reached only when every call returned; a target that aborts ends the process before this.
    std::printf("%ld random inputs, no fault\n", runs);
    return 0;
}
