#include "play_run.h"

#include <unistd.h>

#include <algorithm>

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
    const std::string clock = tools::formatClock(frames) + " / " + tools::formatClock(passFrames);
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
        std::snprintf(text, sizeof text, "%sord %d/%d row %d/%d %s/%s",
                      pass > 0 ? ("pass " + std::to_string(pass) + " ").c_str() : "", row->order, songLength,
                      row->row, row->rowCount, tools::formatClock(frames).c_str(),
                      tools::formatClock(passFrames).c_str());
    return tools::fitToWidth(row ? std::string(text) : line, columns);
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
    platform::WaveOutDevice& device = platform::systemWaveOutDevice();
    mix::setOutputDevice(&device);
    if (!mix::startPlayback(&module)) {
        mix::stopPlayback(&module);
        std::fprintf(errors, "%s: no audio output device opens\n", toolName);
        return tools::exitFailure;
    }
    // From here on the song belongs to the audio thread: only the log and
    // the device's position are read.
    const bool showStatus = tools::isTerminal(out);
    int code = tools::exitSuccess;
    {
        TerminalKeys keys(STDIN_FILENO);
        HeardFrames heard(device);
        for (;;) {
            if (const int signal = tools::terminationSignal()) {
                code = tools::exitCodeForSignal(signal);
                break;
            }
            const int64_t frames = heard.update();
            if (!options.loop && frames >= pass.frames)
                break;
            if (showStatus) {
                const PassPosition at = options.loop ? passPosition(frames, pass) : PassPosition{0, frames};
                const std::string line = statusLine(log.rowAt(frames), songLength, at.frames, pass.frames, at.pass,
                                                    tools::terminalColumns(out));
                std::fprintf(out, "\r%s\033[K", line.c_str());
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
