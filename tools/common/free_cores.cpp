#include "free_cores.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace qz5m::tools {

std::optional<int> othersRunning(std::string_view loadAverage)
{
    // The fourth field: running/total.
    size_t at = 0;
    for (int field = 0; field < 3; ++field) {
        at = loadAverage.find(' ', at);
        if (at == std::string_view::npos)
            return std::nullopt;
        ++at;
    }
    const std::string_view rest = loadAverage.substr(at);
    int running = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), running);
    const char* const last = rest.data() + rest.size();
    if (error != std::errc() || end == rest.data() || last - end < 2 || end[0] != '/' || end[1] < '0' || end[1] > '9' ||
        running < 1)
        return std::nullopt;
    return running - 1;
}

int freeCores()
{
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
#if defined(__linux__)
    // A program kept busy is running at every look; one that runs for a
    // moment (the shell that started this one, a kernel worker) is not, so
    // what counts is the fewest of a few looks within half a millisecond.
    std::optional<int> fewest;
    for (int look = 0; look < 5 && fewest != 0; ++look) {
        if (look > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        std::ifstream file("/proc/loadavg");
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const std::optional<int> others = othersRunning(text);
        if (!others)
            break;
        fewest = fewest ? std::min(*fewest, *others) : *others;
    }
    if (fewest)
        return std::clamp(cores - *fewest, 1, cores);
#endif
    return cores;
}

}  // namespace qz5m::tools
