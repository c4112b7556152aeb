// The C API over the engine: one qz5m_player per song, each with its own
// mix::Player, so players share nothing and run on any threads at once.
//
// The sound is computed in the blocks a device is fed (20 ms) and handed
// out from the current block, so any call size gives the same stream as
// the program and qz5m-render. Each block keeps the ticks that fell in it,
// which says where the song is at any frame of it.
#include "qz5m/qz5m.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "library/builtin_song.h"
#include "mixer/block_schedule.h"
#include "mixer/channel_routing.h"
#include "mixer/output_buffers.h"
#include "mixer/player.h"
#include "mixer/voice.h"
#include "mixer/voice_mixer.h"
#include "module/song_text.h"
#include "module/xm_loader.h"
#include "sequencer/song_pass.h"
#include "synth/bake.h"
#include "synth/program_table.h"
#include "synth/random_sequence.h"
#include "synth/sample_render.h"

using namespace qz5m;

struct qz5m_report {
    song::LoadReport load;
};

namespace {

// Where a tick fell and what it played.
struct TickMark {
    int64_t frame;
    int32_t order;
    int32_t pattern;
    int32_t row;
    int32_t tick;
};

// Ticks a block can hold: a tick lasts at least rate * 2.5 / 255 frames, a
// block rate / 50, so three at most; the rest is room to spare. A block
// with more (a song the sequencer cannot play so fast) keeps its last ones.
constexpr int maxTicksPerBlock = 64;

// Seeks further than this are refused: the song would have to run for
// hours to get there.
constexpr double longestSeekSeconds = 24.0 * 3600.0;

// Song texts as a terminal may show them.
struct ShownText {
    std::string name;
    std::string tracker;
    std::string variant;
    std::string format;  // with the variant
    std::vector<std::string> instruments;
    std::vector<std::vector<std::string>> samples;
};

ShownText shownText(const song::SongText& text, const song::Module& module)
{
    ShownText shown;
    shown.name = song::printableText(text.name);
    shown.tracker = song::printableText(text.tracker);
    shown.variant = song::printableText(std::string(module.variant, std::find(module.variant, module.variant + song::variantCapacity, '\0')));
    shown.format = song::printableText(song::formatText(module));
    const auto instruments = static_cast<size_t>(std::max<int>(module.instrumentCount, 0));
    shown.instruments.resize(instruments);
    shown.samples.resize(instruments);
    for (size_t i = 0; i < instruments; ++i) {
        if (i < text.instruments.size())
            shown.instruments[i] = song::printableText(text.instruments[i]);
        const int kept = module.instruments[i].sampleCount;
        shown.samples[i].resize(static_cast<size_t>(std::max(kept, 0)));
        for (size_t s = 0; s < shown.samples[i].size(); ++s)
            if (i < text.samples.size() && s < text.samples[i].size())
                shown.samples[i][s] = song::printableText(text.samples[i][s]);
    }
    return shown;
}

}  // namespace

struct qz5m_player {
    explicit qz5m_player(song::Module* song) : module(song), player(song) {}
    ~qz5m_player() { song::releaseModule(module); }
    qz5m_player(const qz5m_player&) = delete;
    qz5m_player& operator=(const qz5m_player&) = delete;

    song::Module* module;
    mix::Player player;
    ShownText text;
    seq::PassTracker tracker;
    int64_t passCap = 0;  // a pass that never returns ends after this many frames
    int repeats = 0;
    // One pass from the start, measured when first asked for.
    mutable std::optional<seq::OnePass> measured;

    // The block being handed out: frames blockStart .. blockStart +
    // blockFrames of the song, of which cursor are out.
    std::unique_ptr<float[]> mixed;
    std::unique_ptr<int16_t[]> samples;
    int32_t blockFrames = 0;
    int64_t blockStart = 0;
    int32_t cursor = 0;
    bool blockReady = false;  // false before the first block

    // Ticks of the block, and the last tick before it.
    std::array<TickMark, maxTicksPerBlock> marks{};
    int markCount = 0;
    TickMark before{0, 0, 0, 0, 0};
    int32_t tickInRow = 0;

    int passesDone = 0;
    int64_t passStart = 0;  // where the pass under way began
    int64_t endFrame = -1;  // where the song ends, once known

    // A move to another row, taken at the next block.
    bool jumpPending = false;
    int32_t jumpOrder = 0;
    int32_t jumpRow = 0;

    int64_t nextFrame() const { return blockStart + cursor; }
    bool ended() const { return endFrame >= 0 && nextFrame() >= endFrame; }
};

namespace {

bool forever(const qz5m_player& p) { return p.repeats == QZ5M_REPEAT_FOREVER; }

// A pass has ended at frame: the next starts there, unless the repeats are
// used up.
void passEnded(qz5m_player& p, int64_t frame)
{
    ++p.passesDone;
    p.passStart = frame;
    if (p.endFrame < 0 && !forever(p) && p.passesDone > p.repeats)
        p.endFrame = frame;
    p.tracker.restart();
}

// A pass that has not come back within the cap ends there, to the frame
// (as the tools cut a song that never returns): true when it ended at
// frame.
bool cappedAt(qz5m_player& p, int64_t frame)
{
    if (frame < p.passStart + p.passCap)
        return false;
    passEnded(p, p.passStart + p.passCap);
    return true;
}

// After every tick: its mark, and the pass count where the song returns to
// a row of this pass.
void tickHeard(mix::Player& player, bool rowTick, void* context)
{
    auto& p = *static_cast<qz5m_player*>(context);
    const song::Module& module = *player.module;
    const int64_t frame = player.frame();
    p.tickInRow = rowTick ? 0 : p.tickInRow + 1;
    const TickMark mark{frame, module.order, module.orderTable[static_cast<uint8_t>(module.order)], module.row,
                        p.tickInRow};
    if (p.markCount < maxTicksPerBlock)
        p.marks[static_cast<size_t>(p.markCount++)] = mark;
    else
        p.marks.back() = mark;
    if (p.tracker.heard(player, rowTick, frame)) {
        // The next pass starts with this row.
        passEnded(p, frame);
        p.tracker.heard(player, rowTick, frame);
    }
}

// The song from its start, nothing computed yet.
void startSong(qz5m_player& p)
{
    mix::prepareSongStart(p.player);
    p.tracker.reset();
    p.passesDone = 0;
    p.passStart = 0;
    p.endFrame = -1;
    p.blockStart = 0;
    p.cursor = 0;
    p.blockReady = false;
    p.markCount = 0;
    p.before = {0, 0, p.module->orderTable[0], 0, 0};
    p.tickInRow = 0;
}

// Runs the song through the next block, with mix(frames) for every
// stretch between ticks.
template <typename MixRun>
void runBlock(qz5m_player& p, MixRun&& mixRun)
{
    if (p.blockReady && p.markCount > 0)
        p.before = p.marks[static_cast<size_t>(p.markCount - 1)];
    p.markCount = 0;
    if (p.jumpPending) {
        // A row tick at once, on the row asked for.
        song::Module& module = *p.module;
        module.nextOrder = p.jumpOrder;
        module.nextRow = p.jumpRow;
        module.tick = 0;
        module.patternDelayTicks = 0;
        module.samplesToNextTick = 0;
        p.tracker.reset();
        p.jumpPending = false;
    }
    p.blockStart = p.player.frame();
    p.cursor = 0;
    p.blockReady = true;
    mix::scheduleBlock(p.player, p.blockFrames, mixRun);
}

// The next block, mixed and converted.
void computeBlock(qz5m_player& p)
{
    float* mixed = p.mixed.get();
    std::fill(mixed, mixed + 2 * static_cast<size_t>(p.blockFrames), 0.0f);
    runBlock(p, [&](int32_t offset, int32_t frames) { mix::mix(p.player, mixed + 2 * static_cast<size_t>(offset), frames); });
    mix::convert(p.samples.get(), mixed, p.blockFrames);
}

// The next block's ticks and voices, without sound.
void skipBlock(qz5m_player& p)
{
    const mix::Ramp ramp = p.player.geometry.ramp();
    runBlock(p, [&](int32_t, int32_t frames) { mix::advanceVoices(ramp, p.player.voices, mix::voiceCount, frames); });
}

// Hands out up to frames frames of song through copy(offset in block,
// frames, offset in buffer); the count handed out.
template <typename Copy>
int32_t render(qz5m_player& p, int32_t frames, Copy&& copy)
{
    int32_t done = 0;
    while (done < frames && !p.ended()) {
        if (!p.blockReady || p.cursor == p.blockFrames)
            computeBlock(p);
        if (cappedAt(p, p.nextFrame()))
            continue;
        int64_t run = std::min<int64_t>(frames - done, p.blockFrames - p.cursor);
        run = std::min(run, p.passStart + p.passCap - p.nextFrame());
        if (p.endFrame >= 0)
            run = std::min(run, p.endFrame - p.nextFrame());
        if (run <= 0)
            break;
        copy(p.cursor, static_cast<int32_t>(run), done);
        p.cursor += static_cast<int32_t>(run);
        done += static_cast<int32_t>(run);
    }
    // The next block at once, so that a tick on the boundary and an end
    // there are known to the position.
    if (p.blockReady && p.cursor == p.blockFrames && !p.ended())
        computeBlock(p);
    return done;
}

qz5m_status checkRate(int rate)
{
    return rate >= mix::lowestOutputRate && rate <= mix::highestOutputRate ? QZ5M_OK : QZ5M_ERROR_RATE;
}

// A player for a loaded song: its texts, its rate, its block.
qz5m_status makePlayer(song::Module* module, const song::LoadReport& load, int rate, qz5m_player** out)
{
    std::unique_ptr<qz5m_player> p;
    try {
        p.reset(new qz5m_player(module));
    } catch (...) {
        song::releaseModule(module);
        throw;
    }
    mix::setOutputRate(p->player, rate);
    p->text = shownText(load.text, *module);
    p->passCap = seq::onePassCap(p->player.geometry.rate);
    p->blockFrames = p->player.geometry.blockFrames;
    p->mixed.reset(new float[2 * static_cast<size_t>(p->blockFrames)]);
    p->samples.reset(new int16_t[2 * static_cast<size_t>(p->blockFrames)]);
    p->player.tickListener = {&tickHeard, p.get()};
    startSong(*p);
    *out = p.release();
    return QZ5M_OK;
}

qz5m_status openImage(const uint8_t* bytes, size_t size, int rate, qz5m_report* report, qz5m_player** player)
{
    song::LoadReport scratch;
    song::LoadReport& load = report ? report->load : scratch;
    load = {};
    song::Module* module = song::loadModuleFromMemory(bytes, size, &load);
    if (!module)
        return load.refusal == "there is not enough memory to load the song" ? QZ5M_ERROR_MEMORY : QZ5M_ERROR_SONG;
    try {
        return makePlayer(module, load, rate, player);
    } catch (const std::bad_alloc&) {
        // The player owned the song from its construction on, unless that
        // failed first.
        return QZ5M_ERROR_MEMORY;
    }
}

// Runs an API call that may allocate: memory running out is a status.
template <typename Call>
qz5m_status guarded(Call&& call)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return QZ5M_ERROR_MEMORY;
    } catch (...) {
        return QZ5M_ERROR_MEMORY;
    }
}

void noteFileError(qz5m_report* report, const char* path, const char* what, int error)
{
    if (!report)
        return;
    report->load = {};
    report->load.refusal = song::printableText(std::string(what) + " '" + path + "': " + std::strerror(error));
}

// A program's result as an allocation of its own for the caller.
qz5m_status handOut(const synth::HeapArray<int16_t>& pcm, int16_t** samples, size_t* length)
{
    *samples = nullptr;
    *length = 0;
    if (pcm.size() == 0)
        return QZ5M_OK;
    auto* copy = static_cast<int16_t*>(std::malloc(pcm.size() * sizeof(int16_t)));
    if (!copy)
        return QZ5M_ERROR_MEMORY;
    std::memcpy(copy, pcm.data(), pcm.size() * sizeof(int16_t));
    *samples = copy;
    *length = pcm.size();
    return QZ5M_OK;
}

}  // namespace

extern "C" {

int qz5m_version(void) { return QZ5M_VERSION; }

const char* qz5m_status_message(qz5m_status status)
{
    switch (status) {
    case QZ5M_OK: return "success";
    case QZ5M_ERROR_ARGUMENT: return "an argument is null or out of range";
    case QZ5M_ERROR_MEMORY: return "there is not enough memory";
    case QZ5M_ERROR_FILE: return "the file cannot be opened or read";
    case QZ5M_ERROR_SONG: return "the song is refused";
    case QZ5M_ERROR_RATE: return "the output rate is outside 8000 to 192000 Hz";
    case QZ5M_ERROR_POSITION: return "the position is outside the song";
    case QZ5M_ERROR_PROGRAM: return "the synthesizer program cannot run";
    }
    return "unknown status";
}

qz5m_report* qz5m_report_create(void) { return new (std::nothrow) qz5m_report; }

void qz5m_report_destroy(qz5m_report* report) { delete report; }

const char* qz5m_report_refusal(const qz5m_report* report) { return report ? report->load.refusal.c_str() : ""; }

int qz5m_report_repair_count(const qz5m_report* report)
{
    return report ? static_cast<int>(report->load.repairs.size()) : 0;
}

const char* qz5m_report_repair(const qz5m_report* report, int index)
{
    if (!report || index < 0 || static_cast<size_t>(index) >= report->load.repairs.size())
        return nullptr;
    return report->load.repairs[static_cast<size_t>(index)].c_str();
}

qz5m_status qz5m_open_memory(const void* bytes, size_t size, int rate, qz5m_report* report, qz5m_player** player)
{
    if (!player)
        return QZ5M_ERROR_ARGUMENT;
    *player = nullptr;
    if (!bytes && size > 0)
        return QZ5M_ERROR_ARGUMENT;
    if (checkRate(rate) != QZ5M_OK)
        return QZ5M_ERROR_RATE;
    return guarded([&] { return openImage(static_cast<const uint8_t*>(bytes), size, rate, report, player); });
}

qz5m_status qz5m_open_file(const char* path, int rate, qz5m_report* report, qz5m_player** player)
{
    if (!player)
        return QZ5M_ERROR_ARGUMENT;
    *player = nullptr;
    if (!path)
        return QZ5M_ERROR_ARGUMENT;
    if (checkRate(rate) != QZ5M_OK)
        return QZ5M_ERROR_RATE;
    return guarded([&]() -> qz5m_status {
        std::FILE* file = std::fopen(path, "rb");
        if (!file) {
            noteFileError(report, path, "cannot open", errno);
            return QZ5M_ERROR_FILE;
        }
        // Read whole, whatever the file is: pipes and devices have no size.
        std::vector<uint8_t> bytes;
        uint8_t chunk[65536];
        size_t got = 0;
        // Past 2 GB the loader refuses a song anyway: no need to hold more.
        constexpr size_t largest = static_cast<size_t>(INT32_MAX) + 1;
        while (bytes.size() < largest && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        const bool failed = std::ferror(file) != 0;
        const int error = errno;
        std::fclose(file);
        if (failed) {
            noteFileError(report, path, "cannot read", error);
            return QZ5M_ERROR_FILE;
        }
        return openImage(bytes.data(), bytes.size(), rate, report, player);
    });
}

qz5m_status qz5m_open_builtin(int rate, qz5m_report* report, qz5m_player** player)
{
    if (!player)
        return QZ5M_ERROR_ARGUMENT;
    *player = nullptr;
    if (checkRate(rate) != QZ5M_OK)
        return QZ5M_ERROR_RATE;
    return guarded([&] {
        // Baked in a copy of its own, as the program bakes its resource.
        const std::span<const uint8_t> stored = library::builtinSongImage();
        std::vector<uint8_t> image(stored.begin(), stored.end());
        synth::bakeSongImage(image);
        return openImage(image.data(), image.size(), rate, report, player);
    });
}

void qz5m_close(qz5m_player* player) { delete player; }

qz5m_status qz5m_get_song_info(const qz5m_player* player, qz5m_song_info* info)
{
    if (!player || !info)
        return QZ5M_ERROR_ARGUMENT;
    const song::Module& m = *player->module;
    int samples = 0;
    for (int i = 0; i < m.instrumentCount; ++i)
        samples += m.instruments[i].sampleCount;
    *info = {};
    info->name = player->text.name.c_str();
    info->tracker = player->text.tracker.c_str();
    info->channels = m.channelCount;
    info->patterns = m.patternSlotCount;
    info->instruments = m.instrumentCount;
    info->samples = samples;
    info->song_length = m.songLength;
    info->restart_position = m.restartPosition;
    info->linear_frequencies = (m.flags & 1) != 0;
    info->speed = m.defaultSpeed;
    info->bpm = m.defaultBpm;
    info->rate = player->player.geometry.rate;
    return QZ5M_OK;
}

qz5m_status qz5m_get_format(const qz5m_player* player, qz5m_format_info* info)
{
    // A caller's struct may be older (smaller) than ours: only the fields
    // it has are written.
    constexpr size_t oldest = offsetof(qz5m_format_info, description);
    if (!player || !info || info->size < oldest)
        return QZ5M_ERROR_ARGUMENT;
    qz5m_format_info filled{};
    filled.size = info->size;
    filled.format = song::formatName(player->module->format);
    filled.variant = player->text.variant.c_str();
    filled.description = player->text.format.c_str();
    std::memcpy(info, &filled, std::min(info->size, sizeof filled));
    return QZ5M_OK;
}

qz5m_status qz5m_get_pass_length(const qz5m_player* player, int64_t* frames, double* seconds, int* capped)
{
    if (!player)
        return QZ5M_ERROR_ARGUMENT;
    const qz5m_player& p = *player;
    if (!p.measured) {
        qz5m_status status = guarded([&] {
            // On a player of its own, the song's playback fields kept aside
            // and put back: the playback goes on where it was.
            auto measuring = std::make_unique<mix::Player>(p.module);
            mix::setOutputRate(*measuring, p.player.geometry.rate);
            const song::Module kept = *p.module;
            p.measured = seq::measureOnePass(*measuring, p.passCap);
            *p.module = kept;
            return QZ5M_OK;
        });
        if (status != QZ5M_OK)
            return status;
    }
    if (frames)
        *frames = p.measured->frames;
    if (seconds)
        *seconds = static_cast<double>(p.measured->frames) / p.player.geometry.rate;
    if (capped)
        *capped = p.measured->capped;
    return QZ5M_OK;
}

int qz5m_order_pattern(const qz5m_player* player, int order)
{
    if (!player || order < 0 || order >= player->module->songLength)
        return -1;
    return player->module->orderTable[order];
}

int qz5m_pattern_rows(const qz5m_player* player, int pattern)
{
    if (!player || pattern < 0 || pattern >= player->module->patternSlotCount)
        return -1;
    return player->module->patterns[pattern].rowCount;
}

const char* qz5m_instrument_name(const qz5m_player* player, int index)
{
    if (!player || index < 0 || static_cast<size_t>(index) >= player->text.instruments.size())
        return nullptr;
    return player->text.instruments[static_cast<size_t>(index)].c_str();
}

int qz5m_instrument_samples(const qz5m_player* player, int index)
{
    if (!player || index < 0 || index >= player->module->instrumentCount)
        return -1;
    return player->module->instruments[index].sampleCount;
}

const char* qz5m_sample_name(const qz5m_player* player, int index, int sample)
{
    if (!player || index < 0 || static_cast<size_t>(index) >= player->text.samples.size())
        return nullptr;
    const auto& names = player->text.samples[static_cast<size_t>(index)];
    if (sample < 0 || static_cast<size_t>(sample) >= names.size())
        return nullptr;
    return names[static_cast<size_t>(sample)].c_str();
}

qz5m_status qz5m_render_s16(qz5m_player* player, int16_t* buffer, int frames, int* rendered)
{
    if (rendered)
        *rendered = 0;
    if (!player || frames < 0 || (!buffer && frames > 0))
        return QZ5M_ERROR_ARGUMENT;
    const int32_t done = render(*player, frames, [&](int32_t from, int32_t count, int32_t to) {
        std::memcpy(buffer + 2 * static_cast<size_t>(to), player->samples.get() + 2 * static_cast<size_t>(from),
                    2 * static_cast<size_t>(count) * sizeof(int16_t));
    });
    std::fill(buffer + 2 * static_cast<size_t>(done), buffer + 2 * static_cast<size_t>(frames), int16_t{0});
    if (rendered)
        *rendered = done;
    return QZ5M_OK;
}

qz5m_status qz5m_render_f32(qz5m_player* player, float* buffer, int frames, int* rendered)
{
    if (rendered)
        *rendered = 0;
    if (!player || frames < 0 || (!buffer && frames > 0))
        return QZ5M_ERROR_ARGUMENT;
    constexpr float fullScale = 1.0f / 32768.0f;
    const int32_t done = render(*player, frames, [&](int32_t from, int32_t count, int32_t to) {
        const float* in = player->mixed.get() + 2 * static_cast<size_t>(from);
        float* out = buffer + 2 * static_cast<size_t>(to);
        for (size_t i = 0; i < 2 * static_cast<size_t>(count); ++i)
            out[i] = in[i] * fullScale;
    });
    std::fill(buffer + 2 * static_cast<size_t>(done), buffer + 2 * static_cast<size_t>(frames), 0.0f);
    if (rendered)
        *rendered = done;
    return QZ5M_OK;
}

qz5m_status qz5m_set_repeats(qz5m_player* player, int repeats)
{
    if (!player || repeats < QZ5M_REPEAT_FOREVER)
        return QZ5M_ERROR_ARGUMENT;
    qz5m_player& p = *player;
    p.repeats = repeats;
    // An end not yet reached moves with the count; passes already counted
    // stay counted.
    if (p.endFrame >= 0 && !p.ended() && (forever(p) || p.passesDone <= p.repeats))
        p.endFrame = -1;
    return QZ5M_OK;
}

qz5m_status qz5m_get_position(const qz5m_player* player, qz5m_position* position)
{
    if (!player || !position)
        return QZ5M_ERROR_ARGUMENT;
    const qz5m_player& p = *player;
    const int64_t frame = p.nextFrame();
    TickMark at = p.before;
    for (int k = 0; k < p.markCount; ++k) {
        if (p.marks[static_cast<size_t>(k)].frame > frame)
            break;
        at = p.marks[static_cast<size_t>(k)];
    }
    *position = {};
    position->order = at.order;
    position->pattern = at.pattern;
    position->row = at.row;
    position->tick = at.tick;
    position->frame = frame;
    position->seconds = static_cast<double>(frame) / p.player.geometry.rate;
    position->pass = p.passesDone;
    position->ended = p.ended();
    return QZ5M_OK;
}

qz5m_status qz5m_seek_frame(qz5m_player* player, int64_t frame)
{
    if (!player || frame < 0)
        return QZ5M_ERROR_ARGUMENT;
    qz5m_player& p = *player;
    if (static_cast<double>(frame) > longestSeekSeconds * p.player.geometry.rate)
        return QZ5M_ERROR_POSITION;
    if (frame < p.blockStart || !p.blockReady)
        startSong(p);
    // Whole blocks before the one holding the frame run without sound.
    while (p.player.frame() + p.blockFrames <= frame && !(p.endFrame >= 0 && p.player.frame() >= p.endFrame)) {
        skipBlock(p);
        while (p.player.frame() >= p.passStart + p.passCap && p.endFrame < 0)
            cappedAt(p, p.player.frame());
    }
    if (!p.blockReady || p.blockStart + p.blockFrames <= frame) {
        if (p.endFrame >= 0 && p.player.frame() >= p.endFrame) {
            p.cursor = p.blockFrames;  // ended: nothing more to hand out
            return QZ5M_OK;
        }
        computeBlock(p);
    }
    p.cursor = static_cast<int32_t>(frame - p.blockStart);
    while (p.nextFrame() >= p.passStart + p.passCap && p.endFrame < 0)
        cappedAt(p, p.nextFrame());
    return QZ5M_OK;
}

qz5m_status qz5m_seek_seconds(qz5m_player* player, double seconds)
{
    if (!player || !(seconds >= 0.0))
        return QZ5M_ERROR_ARGUMENT;
    if (seconds > longestSeekSeconds)
        return QZ5M_ERROR_POSITION;
    return qz5m_seek_frame(player, std::llround(seconds * player->player.geometry.rate));
}

qz5m_status qz5m_set_position(qz5m_player* player, int order, int row)
{
    if (!player)
        return QZ5M_ERROR_ARGUMENT;
    const song::Module& m = *player->module;
    if (order < 0 || order >= m.songLength)
        return QZ5M_ERROR_POSITION;
    const int pattern = m.orderTable[order];
    if (pattern >= m.patternSlotCount || row < 0 || row >= m.patterns[pattern].rowCount)
        return QZ5M_ERROR_POSITION;
    player->jumpPending = true;
    player->jumpOrder = order;
    player->jumpRow = row;
    return QZ5M_OK;
}

qz5m_status qz5m_set_muted(qz5m_player* player, uint32_t channels)
{
    if (!player)
        return QZ5M_ERROR_ARGUMENT;
    mix::setMutedChannels(player->player, channels);
    return QZ5M_OK;
}

uint32_t qz5m_muted(const qz5m_player* player) { return player ? mix::mutedChannels(player->player) : 0; }

qz5m_status qz5m_mute_channel(qz5m_player* player, int channel, int muted)
{
    if (!player || channel < 1 || channel > player->module->channelCount)
        return QZ5M_ERROR_ARGUMENT;
    const uint32_t bit = uint32_t{1} << (channel - 1);
    std::atomic<uint32_t>& mask = player->player.mutedChannels;
    if (muted)
        mask.fetch_or(bit, std::memory_order_relaxed);
    else
        mask.fetch_and(~bit, std::memory_order_relaxed);
    return QZ5M_OK;
}

qz5m_status qz5m_solo_channel(qz5m_player* player, int channel)
{
    if (!player || channel < 1 || channel > player->module->channelCount)
        return QZ5M_ERROR_ARGUMENT;
    mix::setMutedChannels(player->player, ~(uint32_t{1} << (channel - 1)));
    return QZ5M_OK;
}

qz5m_status qz5m_synth_builtin(int index, int16_t** samples, size_t* length, int* instrument)
{
    if (!samples || !length || index < 0 || index >= synth::bakedProgramCount)
        return QZ5M_ERROR_ARGUMENT;
    *samples = nullptr;
    *length = 0;
    return guarded([&] {
        // The programs before it run too: the noise they draw moves the
        // random sequence on, as in the bake.
        synth::RandomSequence random;
        for (int k = 0; k < index; ++k)
            synth::renderProgramPcm(synth::synthProgramTable[static_cast<size_t>(k)], random);
        const auto pcm = synth::renderProgramPcm(synth::synthProgramTable[static_cast<size_t>(index)], random);
        if (instrument)
            *instrument = synth::bakedInstrumentTable[static_cast<size_t>(index)];
        return handOut(pcm, samples, length);
    });
}

qz5m_status qz5m_synth_program(const void* bytes, size_t size, int16_t** samples, size_t* length)
{
    if (!samples || !length || (!bytes && size > 0))
        return QZ5M_ERROR_ARGUMENT;
    *samples = nullptr;
    *length = 0;
    if (size < static_cast<size_t>(synth::programHeaderSize))
        return QZ5M_ERROR_PROGRAM;
    return guarded([&] {
        synth::RandomSequence random;
        const auto pcm = synth::renderProgramPcm(synth::SynthProgram(static_cast<const uint8_t*>(bytes), size), random);
        return handOut(pcm, samples, length);
    });
}

qz5m_status qz5m_synth_builtin_program(int index, const uint8_t** bytes, size_t* size)
{
    if (!bytes || !size || index < 0 || index >= synth::bakedProgramCount)
        return QZ5M_ERROR_ARGUMENT;
    const synth::SynthProgram program = synth::synthProgramTable[static_cast<size_t>(index)];
    *bytes = program.data();
    *size = program.size();
    return QZ5M_OK;
}

void qz5m_free(void* memory) { std::free(memory); }

}  // extern "C"
