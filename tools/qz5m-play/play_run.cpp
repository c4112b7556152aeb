#include "play_run.h"

#include <unistd.h>

#include "mixer/channel_routing.h"
#include "mixer/output.h"
#include "live_reload.h"
#include "one_pass.h"
#include "platform/wave_out.h"
#include "song_source.h"
#include "terminal_keys.h"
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

std::string statusLine(const std::optional<RowHeard>& row, int32_t songLength, int64_t heardFrames,
                       int64_t passFrames)
{
    // A pass of unknown length (a song reloaded while playing) shows none.
    const std::string played = tools::formatClock(heardFrames) +
                               (passFrames >= 0 ? " / " + tools::formatClock(passFrames) : std::string());
    char text[160];
    if (row)
        std::snprintf(text, sizeof text, "order %3d/%d  pattern %3d  row %3d/%d  %s", row->order, songLength,
                      row->pattern, row->row, row->rowCount, played.c_str());
    else
        std::snprintf(text, sizeof text, "starting  %s", played.c_str());
    return text;
}

std::string statusExtras(uint32_t muted, int channelCount, const std::string& error)
{
    std::string text;
    const std::string list = tools::formatChannelList(muted, channelCount);
    if (!list.empty())
        text += "  muted " + list;
    if (!error.empty())
        text += "  " + error;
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
        std::fprintf(errors, "%s: %s\n", toolName, error.c_str());
        return tools::exitFailure;
    }
    song::Module& module = *song.module();
    if (const std::string missing = tools::checkChannelsExist(options.channels, module.channelCount); !missing.empty()) {
        std::fprintf(errors, "%s: %s\n", toolName, missing.c_str());
        return tools::exitUsage;
    }
    const tools::OnePass pass = tools::measureOnePass(module);

    PositionLog log;
    logRowsOf(module, log);
    catchInterrupts();
    platform::WaveOutDevice& device = platform::systemWaveOutDevice();
    mix::setOutputDevice(&device);
    mix::setMutedChannels(options.channels.muted());
    if (!mix::startPlayback(&module)) {
        mix::stopPlayback(&module);
        std::fprintf(errors, "%s: no audio output device opens\n", toolName);
        return tools::exitFailure;
    }
    // From here on the song belongs to the audio thread: only the log, the
    // device's position and the set of muted channels are touched.
    std::optional<LiveReload> reload;
    if (options.watch)
        reload.emplace(*options.songPath, log);
    const bool showStatus = isatty(fileno(out)) != 0;
    int code = tools::exitSuccess;
    {
        TerminalKeys keys(STDIN_FILENO);
        HeardFrames heard(device);
        int32_t songLength = module.songLength;
        int32_t channelCount = module.channelCount;
        int64_t passFrames = pass.frames;
        int failuresTold = 0;
        for (;;) {
            if (const int signal = interruptSignal()) {
                code = 128 + signal;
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
                std::fprintf(errors, "%s: %s\n", toolName, reload->error().c_str());
            }
            if (showStatus) {
                const std::string extras =
                    statusExtras(mix::mutedChannels(), channelCount, reload ? reload->error() : std::string());
                std::fprintf(out, "\r%s%s\033[K", statusLine(row, songLength, frames, passFrames).c_str(),
                             extras.c_str());
                std::fflush(out);
            }
            if (keys.poll(pollMilliseconds, reload ? reload->notifyDescriptor() : -1) == KeyEvent::quit)
                break;
            const uint32_t toggled = keys.takeToggledChannels();
            for (int c = 0; c < channelCount && c < tools::maxChannels; ++c) {
                if (toggled & (uint32_t{1} << c))
                    mix::toggleMutedChannel(c);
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
