#include "play_run.h"

#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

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

namespace {

// How the playing of one song ended.
enum class SongEnd { played, quit, next, previous, failed, noDevice, signalled };

struct SongPlay {
    SongEnd end;
    int code;  // the exit code it calls for
};

// Plays one song (path: none for the built-in one) until its pass ends,
// unless loopSong, or a key (read from keys) or a signal ends it. inList: "song K of N  "
// for the status line, empty for a song alone (whose keys n and p then do
// nothing).
SongPlay playSong(const PlayOptions& options, const std::optional<std::string>& path, bool loopSong,
                  const std::string& inList, TerminalKeys& keys, std::FILE* out, std::FILE* errors)
{
    tools::LoadedSong song;
    std::string error;
    if (!song.load(path, error)) {
        std::fprintf(errors, "%s: %s\n", toolName, tools::printable(error).c_str());
        return {SongEnd::failed, tools::exitFailure};
    }
    song::Module& module = *song.module();
    if (const std::string problem = tools::checkChannelSelection(options.channels, module.channelCount);
        !problem.empty()) {
        std::fprintf(errors, "%s: %s (see '%s --help')\n", toolName, problem.c_str(), toolName);
        return {SongEnd::failed, tools::exitUsage};
    }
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
        return {SongEnd::noDevice, tools::exitFailure};
    }
    // From here on the player belongs to the audio thread: only the log, the
    // device's position and the set of muted channels are touched.
    std::optional<LiveReload> reload;
    if (options.watch)
        reload.emplace(*path, log);
    const bool showStatus = tools::isTerminal(out);
    SongPlay ending{SongEnd::played, tools::exitSuccess};
    {
        HeardFrames heard(device);
        int32_t songLength = module.songLength;
        int32_t channelCount = module.channelCount;
        int64_t passFrames = pass.frames;
        bool reloaded = false;  // the pass and the time then belong to different songs
        int failuresTold = 0;
        for (;;) {
            if (const int signal = tools::terminationSignal()) {
                ending = {SongEnd::signalled, tools::exitCodeForSignal(signal)};
                break;
            }
            const int64_t frames = heard.update();
            if (!loopSong && !options.watch && frames >= pass.frames)
                break;
            const std::optional<RowHeard> row = log.rowAt(frames);
            if (reload && reload->poll(row)) {
                const song::Module& next = reload->handedOver();
                songLength = next.songLength;
                channelCount = next.channelCount;
                passFrames = reload->handedOverPass().frames;
                reloaded = true;
            }
            // Without a status line, a save that does not compile is told
            // on standard error.
            if (reload && !showStatus && reload->failedSaves() != failuresTold) {
                failuresTold = reload->failedSaves();
                std::fprintf(errors, "%s: %s\n", toolName, tools::printable(reload->error()).c_str());
            }
            if (showStatus) {
                const PassPosition at =
                    loopSong && !reloaded ? passPosition(frames, pass) : PassPosition{0, frames};
                const std::string extras =
                    statusExtras(mix::mutedChannels(player), channelCount, reload ? reload->error() : std::string());
                const int columns = tools::terminalColumns(out);
                const int room = columns - static_cast<int>(extras.size() + inList.size());
                std::string line = inList +
                                   statusLine(row, songLength, at.frames, passFrames, at.pass,
                                              columns > 0 ? std::max(room, 20) : 0) +
                                   extras;
                if (columns > 0)
                    line = tools::fitToWidth(line, columns);
                std::fprintf(out, "\r%s\033[K", line.c_str());
                std::fflush(out);
            }
            const KeyEvent key = keys.poll(pollMilliseconds, reload ? reload->notifyDescriptor() : -1);
            if (key == KeyEvent::quit || (!inList.empty() && key != KeyEvent::none)) {
                ending = {key == KeyEvent::quit ? SongEnd::quit : key == KeyEvent::next ? SongEnd::next : SongEnd::previous,
                          tools::exitSuccess};
                break;
            }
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
    return ending;
}

}  // namespace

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
    if (const std::string warning = tools::mixEnvironmentWarning(); !warning.empty())
        std::fprintf(errors, "%s: %s\n", toolName, warning.c_str());
    const std::vector<std::string>& paths = options.songPaths;
    if (paths.size() <= 1) {
        const std::optional<std::string> path = paths.empty() ? std::nullopt : std::optional(paths.front());
        TerminalKeys keys(STDIN_FILENO);
        return playSong(options, path, options.loop, "", keys, out, errors).code;
    }
    // A list: one pass of each song, in the order given or shuffled, again
    // from the first with --loop; a song that fails is named at the end.
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (options.shuffle)
        std::shuffle(order.begin(), order.end(), std::mt19937(std::random_device{}()));
    std::vector<bool> failed(paths.size(), false);
    // One for the whole list, so that the terminal stays in its mode for
    // keys between two songs.
    TerminalKeys keys(STDIN_FILENO);
    std::size_t k = 0;
    int code = tools::exitSuccess;
    while (k < order.size()) {
        const std::string inList = "song " + std::to_string(k + 1) + " of " + std::to_string(order.size()) + "  ";
        const SongPlay played = playSong(options, paths[order[k]], false, inList, keys, out, errors);
        if (played.end == SongEnd::quit || played.end == SongEnd::signalled || played.end == SongEnd::noDevice) {
            code = played.code;
            break;
        }
        failed[order[k]] = failed[order[k]] || played.end == SongEnd::failed;
        if (played.end == SongEnd::previous)
            k = k > 0 ? k - 1 : 0;
        else
            ++k;
        // Round again, unless no song of the list plays.
        if (k == order.size() && options.loop && std::count(failed.begin(), failed.end(), false) > 0)
            k = 0;
    }
    const auto failures = static_cast<std::size_t>(std::count(failed.begin(), failed.end(), true));
    if (failures == 0)
        return code;
    std::string names;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (failed[i])
            names += (names.empty() ? "'" : ", '") + paths[i] + "'";
    std::fprintf(errors, "%s: %s\n", toolName,
                 tools::printable(std::to_string(failures) + " of " + std::to_string(paths.size()) +
                                  " songs failed: " + names)
                     .c_str());
    return code == tools::exitSuccess ? tools::exitFailure : code;
}

}  // namespace qz5m::play
