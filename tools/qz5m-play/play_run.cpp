#include "play_run.h"

#include <unistd.h>

#include "mixer/output.h"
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
    char text[160];
    if (row)
        std::snprintf(text, sizeof text, "order %3d/%d  pattern %3d  row %3d/%d  %s / %s", row->order, songLength,
                      row->pattern, row->row, row->rowCount, tools::formatClock(heardFrames).c_str(),
                      tools::formatClock(passFrames).c_str());
    else
        std::snprintf(text, sizeof text, "starting  %s / %s", tools::formatClock(heardFrames).c_str(),
                      tools::formatClock(passFrames).c_str());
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
    const tools::OnePass pass = tools::measureOnePass(module);
    const int32_t songLength = module.songLength;

    PositionLog log;
    logRowsOf(module, log);
    catchInterrupts();
    platform::WaveOutDevice& device = platform::systemWaveOutDevice();
    mix::setOutputDevice(&device);
    if (!mix::startPlayback(&module)) {
        mix::stopPlayback(&module);
        std::fprintf(errors, "%s: no audio output device opens\n", toolName);
        return tools::exitFailure;
    }
    // From here on the song belongs to the audio thread: only the log and
    // the device's position are read.
    const bool showStatus = isatty(fileno(out)) != 0;
    int code = tools::exitSuccess;
    {
        TerminalKeys keys(STDIN_FILENO);
        HeardFrames heard(device);
        for (;;) {
            if (const int signal = interruptSignal()) {
                code = 128 + signal;
                break;
            }
            const int64_t frames = heard.update();
            if (!options.loop && frames >= pass.frames)
                break;
            if (showStatus) {
                std::fprintf(out, "\r%s\033[K", statusLine(log.rowAt(frames), songLength, frames, pass.frames).c_str());
                std::fflush(out);
            }
            if (keys.poll(pollMilliseconds) == KeyEvent::quit)
                break;
        }
        mix::stopPlayback(&module);
    }
    if (showStatus) {
        std::fputc('\n', out);
        std::fflush(out);
    }
    return code;
}

}  // namespace qz5m::play
