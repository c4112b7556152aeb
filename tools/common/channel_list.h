// Channel selection on the command line: --solo LIST and --mute LIST, a
// list of 1-based channel numbers and ranges ("1,3-5,8"), as other module
// players take them. Sets are bit masks: bit c for channel c + 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz5m::tools {

inline constexpr int maxChannels = 32;

// The set a list names; none, with a message, when the text is not a list
// of channels from 1 to 32.
std::optional<uint32_t> parseChannelList(std::string_view text, std::string& error);

// For an option that takes a list: adds the channels text names to set;
// the message for a wrong list ("option '--solo': ..."), or empty.
std::string addChannelList(std::string_view option, std::string_view text, std::optional<uint32_t>& set);

// What --solo and --mute store: each list given adds to set.
inline auto channelListStore(const char* option, std::optional<uint32_t>& set)
{
    return [option, &set](std::string_view text) { return addChannelList(option, text, set); };
}

struct ChannelSelection {
    std::optional<uint32_t> solo;  // only these are heard
    uint32_t mute = 0;             // these are not

    // The channels left out of the mix.
    uint32_t muted() const { return (solo ? ~*solo : 0u) | mute; }
    // Every channel the options name.
    uint32_t named() const { return solo.value_or(0u) | mute; }
};

// What is wrong with a selection for a song of channelCount channels, as a
// message: the highest channel it names beyond them, or no channel left to
// hear; empty when it can be played.
std::string checkChannelSelection(const ChannelSelection& selection, int channelCount);

// A set as a list ("2,5-7"), within the first channelCount channels.
std::string formatChannelList(uint32_t set, int channelCount);

}  // namespace qz5m::tools
