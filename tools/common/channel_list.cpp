/*
 * Parses, merges, checks and prints sets of channels, held as bit masks with channel c at bit c-1.
 * parseChannelList reads comma-separated items, each a number or a range "a-b"; addChannelList ORs
 * one option's list into a running set. checkChannelSelection tests a ChannelSelection against the
 * song's channel count, and formatChannelList turns a mask back into the same text, merging runs
 * into ranges.
 */
#include "channel_list.h"

#include <charconv>

namespace qz5m::tools {

namespace {

// The whole text must be a decimal number from 1 to maxChannels: "", "+3", "3x" and "0" all fail,
// since from_chars takes no sign.
std::optional<int> channelNumber(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, failed] = std::from_chars(text.data(), end, value);
    if (text.empty() || failed != std::errc() || at != end || value < 1 || value > maxChannels)
        return std::nullopt;
    return value;
}

// Channel 1 is bit 0; valid only for channels 1 to maxChannels.
uint32_t bitOf(int channel) { return uint32_t{1} << (channel - 1); }

}  // namespace

std::optional<uint32_t> parseChannelList(std::string_view text, std::string& error)
{
    uint32_t set = 0;
    const auto fail = [&](std::string_view item) {
        error = "'" + std::string(item) + "' is not a channel (1 to 32) or a range of them (3-5)";
        return std::nullopt;
    };
    if (text.empty())
        return fail(text);
    // Looping while start <= size lets a trailing comma produce an empty item, which fails, as
    // "1,,2" does. Example: "1,3-5" sets bits 0, 2, 3 and 4, giving 0x1D.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        const std::size_t dash = item.find('-');
        const std::optional<int> first = channelNumber(item.substr(0, dash));
        // With no dash the item is a single channel; "5-3" fails because last < first, and "3-"
        // fails because its second part is empty.
        const std::optional<int> last = dash == std::string_view::npos ? first : channelNumber(item.substr(dash + 1));
        if (!first || !last || *last < *first)
            return fail(item);
        for (int c = *first; c <= *last; ++c)
            set |= bitOf(c);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return set;
}

std::string addChannelList(std::string_view option, std::string_view text, std::optional<uint32_t>& set)
{
    std::string error;
    const std::optional<uint32_t> parsed = parseChannelList(text, error);
    if (!parsed)
        return "option '" + std::string(option) + "': " + error;
    // The first list given starts from an empty set and later ones accumulate; on an error the set
    // is left unchanged and the message is returned.
    set = set.value_or(0u) | *parsed;
    return {};
}

std::string checkChannelSelection(const ChannelSelection& selection, int channelCount)
{
    const std::string has = "the song has " + std::to_string(channelCount) + (channelCount == 1 ? " channel" : " channels");
    const uint32_t named = selection.named();
    // Scanning from the top, the message names the highest missing channel: with 4 channels,
    // naming 6 and 9 reports 9.
    for (int c = maxChannels; c > channelCount && c >= 1; --c) {
        if (named & bitOf(c))
            return "channel " + std::to_string(c) + " does not exist: " + has;
    }
    // The mask of channels 1 to channelCount: 4 gives bitOf(5) - 1 = 0xF. A count at or above
    // maxChannels takes every bit instead.
    const uint32_t all = channelCount >= maxChannels ? ~0u : bitOf(channelCount + 1) - 1;
    if (channelCount > 0 && (selection.muted() & all) == all)
        return std::string(selection.solo ? "--solo and --mute leave" : "--mute leaves") + " no channel to hear: " + has;
    return {};
}

std::string formatChannelList(uint32_t set, int channelCount)
{
    std::string list;
    // Channels above the song's count are never printed.
    const int count = channelCount < maxChannels ? channelCount : maxChannels;
    for (int c = 1; c <= count; ++c) {
        if (!(set & bitOf(c)))
            continue;
        int last = c;
        // Extends the run while the next channel is set: 0x1D with 8 channels prints "1,3-5".
        while (last < count && (set & bitOf(last + 1)))
            ++last;
        if (!list.empty())
            list += ',';
        list += std::to_string(c);
        if (last > c)
            list += '-' + std::to_string(last);
        c = last;
    }
    return list;
}

}  // namespace qz5m::tools
