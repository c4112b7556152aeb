#include "play_run.h"

#include <unistd.h>

#include <algorithm>

#include "channel_list.h"
#include "live_reload.h"
#include "mix_environment.h"
#include "mixer/channel_routing.h"
#include "mixer/output.h"
#include "one_pass.h"
#include "platform/wave_out.h"
#include "song_source.h"
#include "terminal.h"
#include "terminal_keys.h"
#include "termination.h"
#include "tool_text.h"

namespace qz5m::play {

namespace {

constexpr int pollMilliseconds = 50;
constexpr int bytesPerFrame = 4;

// Frames the device has played, from its 32-bit byte counter, which wraps
// after about 6.8 hours: the counter is read far more often than that.
class HeardFrames {
public:
    explicit HeardFrames(platform::WaveOutDevice& device) : device_(device) {}
    int64_t update()
    {
        uint32_t bytes = 0;
        if (device_.position(bytes)) {
            total_ += static_cast<uint32_t>(bytes - last_);
            last_ = bytes;
        }
        return static_cast<int64_t>(total_ / bytesPerFrame);
    }

private:
    platform::WaveOutDevice& device_;
    uint32_t last_ = 0;
    uint64_t total_ = 0;
};

}  // namespace

PassPosition passPosition(int64_t heardFrames, const tools::OnePass& pass)
{
    const int64_t period = pass.frames - std::max<int64_t>(pass.returnFrame, 0);
    if (heardFrames < pass.frames || pass.capped || period <= 0)
        return {1, heardFrames};
    const int64_t beyond = heardFrames - pass.frames;
    return {2 + beyond / period, pass.frames - period + beyond % period};
}

std::string statusLine(const std::optional<RowHeard>& row, int32_t songLength, int64_t frames, int64_t passFrames,
                       int64_t pass, int columns)
{
    // A pass of unknown length (a song reloaded while playing) shows none.
    const std::string length = passFrames >= 0 ? tools::formatClock(passFrames) : std::string();
    const std::string clock = tools::formatClock(frames) + (length.empty() ? "" : " / " + length);
    const std::string passText = pass > 0 ? "pass " + std::to_string(pass) + "  " : std::string();
    char text[160];
    if (row)
        std::snprintf(text, sizeof text, "order %3d/%d  pattern %3d  row %3d/%d  %s", row->order, songLength,
                      row->pattern, row->row, row->rowCount, clock.c_str());
    else
        std::snprintf(text, sizeof text, "starting  %s", clock.c_str());
    std::string line = passText + text;
    if (columns <= 0 || static_cast<int>(line.size()) < columns)
        return line;
    // Narrow terminals: the figures that matter most, tightly.
    if (row)
        std::snprintf(text, sizeof text, "%sord %d/%d row %d/%d %s%s%s",
                      pass > 0 ? ("pass " + std::to_string(pass) + " ").c_str() : "", row->order, songLength,
                      row->row, row->rowCount, tools::formatClock(frames).c_str(), length.empty() ? "" : "/",
                      length.c_str());
    return tools::fitToWidth(row ? std::string(text) : line, columns);
}

std::string statusExtras(uint32_t muted, int channelCount, const std::string& error)
{
    std::string text;
    const std::string list = tools::formatChannelList(muted, channelCount);
    if (!list.empty())
        text += "  muted " + list;
    if (!error.empty())
        text += "  " + tools::printable(error);
    return text;
}

int runPlay(const PlayOptions& options, std::FILE* out, std::FILE* errors)
{
    if (options.help) {
        std::fputs(playUsageText().c_str(), out);
        return tools::exitSuccess;
    }
    if (options.version) {
        std::fprintf(out, "%s\n", tools::versionLine(toolName).c_str());
        return tools::exitSuccess;
    }
    tools::LoadedSong song;
    std::string error;
    if (!song.load(options.songPath, error)) {
        std::fprintf(errors, "%s: %s\n", toolName, tools::printable(error).c_str());
        return tools::exitFailure;
    }
    song::Module& module = *song.module();
    if (const std::string problem = tools::checkChannelSelection(options.channels, module.channelCount);
        !problem.empty()) {
        std::fprintf(errors, "%s: %s (see '%s --help')\n", toolName, problem.c_str(), toolName);
        return tools::exitUsage;
    }
    if (const std::string warning = tools::mixEnvironmentWarning(); !warning.empty())
        std::fprintf(errors, "%s: %s\n", toolName, warning.c_str());
    const tools::OnePass pass = tools::measureOnePass(module);

    PositionLog log;
    mix::Player player(&module);
    logRowsOf(player, log);
    platform::WaveOutDevice& device = platform::systemWaveOutDevice();
    mix::setOutputDevice(&device);
    mix::setMutedChannels(player, options.channels.muted());
    if (!mix::startPlayback(player)) {
        mix::stopPlayback(&module);
        std::fprintf(errors, "%s: no audio output device opens\n", toolName);
        return tools::exitFailure;
    }
    // From here on the player belongs to the audio thread: only the log, the
    // device's position and the set of muted channels are touched.
    std::optional<LiveReload> reload;
    if (options.watch)
        reload.emplace(*options.songPath, log);
    const bool showStatus = tools::isTerminal(out);
    int code = tools::exitSuccess;
    {
        TerminalKeys keys(STDIN_FILENO);
        HeardFrames heard(device);
        int32_t songLength = module.songLength;
        int32_t channelCount = module.channelCount;
        int64_t passFrames = pass.frames;
        int failuresTold = 0;
        for (;;) {
            if (const int signal = tools::terminationSignal()) {
                code = tools::exitCodeForSignal(signal);
                break;
            }
            const int64_t frames = heard.update();
            if (!options.loop && !options.watch && frames >= pass.frames)
                break;
            const std::optional<RowHeard> row = log.rowAt(frames);
            if (reload && reload->poll(row)) {
                const song::Module& next = reload->handedOver();
                songLength = next.songLength;
                channelCount = next.channelCount;
                passFrames = -1;
            }
            // Without a status line, a save that does not compile is told
            // on standard error.
            if (reload && !showStatus && reload->failedSaves() != failuresTold) {
                failuresTold = reload->failedSaves();
                std::fprintf(errors, "%s: %s\n", toolName, tools::printable(reload->error()).c_str());
            }
            if (showStatus) {
                const PassPosition at =
                    options.loop && passFrames >= 0 ? passPosition(frames, pass) : PassPosition{0, frames};
                const std::string extras =
                    statusExtras(mix::mutedChannels(player), channelCount, reload ? reload->error() : std::string());
                const int columns = tools::terminalColumns(out);
                std::string line = statusLine(row, songLength, at.frames, passFrames, at.pass,
                                              columns > 0 ? std::max(columns - static_cast<int>(extras.size()), 20) : 0) +
                                   extras;
                if (columns > 0)
                    line = tools::fitToWidth(line, columns);
                std::fprintf(out, "\r%s\033[K", line.c_str());
                std::fflush(out);
            }
            if (keys.poll(pollMilliseconds, reload ? reload->notifyDescriptor() : -1) == KeyEvent::quit)
                break;
            const uint32_t toggled = keys.takeToggledChannels();
            for (int c = 0; c < channelCount && c < tools::maxChannels; ++c) {
                if (toggled & (uint32_t{1} << c))
                    mix::toggleMutedChannel(player, c);
            }
        }
        mix::stopPlayback(&module);
    }
    reload.reset();
    if (showStatus) {
        std::fputc('\n', out);
        std::fflush(out);
    }
    return code;
}

}  // namespace qz5m::play
