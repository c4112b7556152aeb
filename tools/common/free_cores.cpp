#include "free_cores.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace qz5m::tools {

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<long long> number(std::string_view text)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// The tightest quota of the process's control groups, in cores (rounded
// up: 1.5 cores can keep two threads half busy each); none where there is
// no quota.
std::optional<int> cgroupCores()
{
#if defined(__linux__)
    std::optional<int> fewest;
    const auto take = [&](std::optional<int> cores) {
        if (cores)
            fewest = fewest ? std::min(*fewest, *cores) : *cores;
    };
    const std::string groups = readFile("/proc/self/cgroup");
    for (std::size_t start = 0; start < groups.size();) {
        std::size_t end = groups.find('\n', start);
        if (end == std::string::npos)
            end = groups.size();
        const std::string_view line(groups.data() + start, end - start);
        start = end + 1;
        // "0::/path" (version 2) or "N:cpu,cpuacct:/path" (version 1).
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        std::string path(line.substr(second + 1));
        // The quota may be set on the group or on any group above it.
        for (;;) {
            if (controllers.empty())
                take(quotaCores(readFile("/sys/fs/cgroup" + path + "/cpu.max")));
            else if (("," + std::string(controllers) + ",").find(",cpu,") != std::string::npos)
                take(quotaCores(readFile("/sys/fs/cgroup/cpu" + path + "/cpu.cfs_quota_us") + " " +
                                readFile("/sys/fs/cgroup/cpu" + path + "/cpu.cfs_period_us")));
            if (path.empty() || path == "/")
                break;
            path = path.substr(0, path.rfind('/'));
        }
    }
    return fewest;
#else
    return std::nullopt;
#endif
}

}  // namespace

std::optional<int> quotaCores(std::string_view quotaAndPeriod)
{
    // "max 100000", "150000 100000", or version 1's "-1 100000".
    const std::size_t space = quotaAndPeriod.find_first_of(" \n");
    if (space == std::string_view::npos)
        return std::nullopt;
    const std::optional<long long> quota = number(quotaAndPeriod.substr(0, space));
    std::string_view rest = quotaAndPeriod.substr(space);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\n'))
        rest.remove_prefix(1);
    const std::optional<long long> period = number(rest);
    if (!quota || !period || *quota <= 0 || *period <= 0)
        return std::nullopt;
    return std::max(1, static_cast<int>(std::ceil(static_cast<double>(*quota) / static_cast<double>(*period))));
}

int usableCores()
{
    int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        cores = CPU_COUNT(&allowed);
#endif
    if (const std::optional<int> quota = cgroupCores())
        cores = std::min(cores, *quota);
    return std::max(cores, 1);
}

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
    const int cores = usableCores();
#if defined(__linux__)
    // A program kept busy is running at every look; one that runs for a
    // moment (the shell that started this one, a kernel worker) may not
    // be, so what counts is the fewest of a few looks. They follow each
    // other without a pause: on a busy machine a thread that sleeps, even
    // for a moment, may wait long for a core again.
    std::optional<int> fewest;
    for (int look = 0; look < 5 && fewest != 0; ++look) {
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
