/*
 * Measures a module's mix by rendering it channel by channel into a MixAnalyser, and writes the
 * figures out as a text report. measureMix sets heardTick as the player's tick listener, which
 * records order positions, bar starts, section changes, instrument changes and note starts in a
 * Follower. The render callback feeds the analyser once the last channel's block has arrived,
 * cutting each block at the section changes and bar starts recorded so far. After finish,
 * positions that start past the end of the pass are dropped, and the figures then yield each
 * position's resemblances and the notes held through positions. readReference reads a reference
 * either as a WAV file, measured through a one-channel analyser, or as text lines of band centre
 * and level; formatMixReport puts it all in tables.
 */
#include "mix_report.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <sstream>

#include "command_line.h"
#include "input_file.h"
#include "mixer/output_settings.h"
#include "mixer/stem_render.h"
#include "progress.h"
#include "sequencer/pattern_access.h"
#include "tool_text.h"

namespace qz5m::render {

namespace {

// Interleaved samples per frame: every block holds frames * stereo values, left then right.
constexpr int stereo = 2;
// Order positions accepted from the module; also the size of the section-of-order table and the
// upper bound for --sections.
constexpr int orderPositions = 256;
// A bar, as trackers write music: four beats of four rows.
constexpr int rowsPerBar = 16;
// A channel that still sounds at least this loud (mean square, -60 dBFS)
// at both ends of an order position is heard there.
constexpr double heardLevel = 1e-6;

// Output longer than the 255 characters the buffer holds is cut short by snprintf.
std::string format(const char* pattern, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// The floor keeps zero from reaching log10: a mean square of 0 gives -300 dB, and 1e-6 gives -60
// dB.
double decibels(double meanSquare) { return 10.0 * std::log10(std::max(meanSquare, 1e-30)); }

// Mean square over both sides, so the divisor is 2 * frames: an energy of 2000 over 1000 frames is
// a mean square of 1, printed as 0.00 dBFS.
std::string level(double energy, int64_t frames)
{
    if (energy <= 0 || frames <= 0)
        return "silent";
    return format("%.2f dBFS", decibels(energy / (stereo * static_cast<double>(frames))));
}

std::string lufs(const std::optional<double>& loudness)
{
    return loudness ? format("%.1f LUFS", *loudness) : std::string("silent");
}

// Where the tick listener keeps what it learns while the song plays.
struct Follower {
    MixAnalyser* analyser;
    const std::vector<int32_t>* sectionOfOrder;
    uint32_t channels;
    // Starts at 0 to match the section measureMix feeds from, so only later sections are recorded
    // as changes.
    int32_t section = 0;
    std::vector<std::pair<int64_t, int32_t>> changes;  // frame, section from there on
    // -1 is never a played order, so the first row tick always opens a position.
    int32_t order = -1;
    std::vector<int64_t> positionStarts;
    std::vector<MixReport::Position> positions;
    std::vector<uint32_t> positionNotes;  // per position: bit c, a note of channel c + 1 starts
    std::vector<int64_t> barStarts;       // frames where a row that starts a bar is played
};

// Works only on row ticks of orders 0 to 255; the context is the Follower that measureMix passes
// with the listener.
void heardTick(mix::Player& player, bool rowTick, void* context)
{
    auto& follower = *static_cast<Follower*>(context);
    const song::Module& module = *player.module;
    if (!rowTick || module.order < 0 || module.order >= orderPositions)
        return;
    // A position is opened each time the row's order differs from the previous row's, with its
    // start frame, its order and the pattern the order table gives there.
    if (module.order != follower.order) {
        follower.order = module.order;
        follower.positionStarts.push_back(player.frame());
        follower.positions.push_back({module.order, module.orderTable[module.order]});
        follower.positionNotes.push_back(0);
    }
    // Rows 0, 16, 32 ... start a bar; their frames later become the analyser's marks.
    if (module.row % rowsPerBar == 0)
        follower.barStarts.push_back(player.frame());
    const int32_t section = (*follower.sectionOfOrder)[static_cast<std::size_t>(module.order)];
    // Only changes are kept, each as the frame and the section from there on, so the render
    // callback can step through them in order.
    if (section != follower.section) {
        follower.section = section;
        follower.changes.emplace_back(player.frame(), section);
    }
    const song::NoteCell* cells = seq::currentRowCells(module);
    // Without row cells there is nothing to read for instruments or notes, but the position, bar
    // and section are already recorded.
    if (!cells)
        return;
    for (int c = 0; c < seq::playingChannels(module); ++c) {
        // Instrument changes go to the analyser for every channel, whether or not the channel is
        // selected in the mask.
        if (cells[c].instrument != 0)
            follower.analyser->playsInstrument(c, cells[c].instrument);
        // Note values 1 to 96 count as note starts, and only for channels whose bit is set in the
        // mask; each sets the channel's bit for the current position.
        if (cells[c].note >= 1 && cells[c].note <= 96 && (follower.channels >> c & 1u)) {
            follower.analyser->noteStarts(section, c);
            follower.positionNotes.back() |= 1u << c;
        }
    }
}

// The last order is one before the next section's first, or the song's last. With sections at 0
// and 4 in a ten-order song: "0-3" and "4-9"; a one-order section prints a single number.
std::string orderRange(const std::vector<MixSection>& sections, std::size_t s, int songLength)
{
    const int first = sections[s].firstOrder;
    const int last = s + 1 < sections.size() ? sections[s + 1].firstOrder - 1 : songLength - 1;
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// Little-endian reads; the top byte is cast to unsigned first so shifting it by 24 stays unsigned.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The octave bands of a WAV file's sound, its sides averaged: measured by
// the analyser, as the mix's are.
std::string measureWav(const std::string& path, const std::vector<uint8_t>& bytes, ReferenceBands& bands)
{
    // Filled by the "fmt " chunk; a "data" chunk met before it sees format 0 and is rejected.
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    // Chunks start after the 12-byte RIFF header that readReference has already checked.
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::size_t size = le32(bytes.data() + at + 4);
        const uint8_t* body = bytes.data() + at + 8;
        // A chunk's declared size is clamped to the bytes that remain, so a short file is read
        // only as far as it goes.
        size = std::min(size, bytes.size() - at - 8);
        // The fmt body gives the format tag at 0, channels at 2, rate at 4 and bits per sample at
        // 14.
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            format = le16(body);
            channels = le16(body + 2);
            rate = le32(body + 4);
            bits = le16(body + 14);
            // In the extensible header the sub-format's first two bytes at offset 24 hold the
            // actual format tag (1 PCM, 3 float).
            if (format == 0xFFFE && size >= 26)
                format = le16(body + 24);  // the extensible header's sub-format
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            const bool pcm = format == 1 && (bits == 16 || bits == 24);
            const bool floats = format == 3 && bits == 32;
            // An unusable data chunk ends the walk, so the unsupported-format message below is
            // returned.
            if (channels == 0 || rate < 1000 || rate > 768000 || !(pcm || floats))
                break;
            const std::size_t width = bits / 8u, frameBytes = width * channels;
            // A trailing partial frame is dropped by the integer division.
            const std::size_t frames = size / frameBytes;
            if (frames == 0)
                return "'" + path + "' holds no sound";
            // One channel, one section, at the file's own rate, so the bands are measured exactly
            // as a mix's are.
            MixAnalyser analyser(1, 1, rate);
            std::vector<float> block;
            constexpr std::size_t blockFrames = 4096;
            for (std::size_t first = 0; first < frames; first += blockFrames) {
                const std::size_t count = std::min(blockFrames, frames - first);
                // The channels' average is written to both sides of a stereo block, because the
                // analyser takes interleaved stereo.
                block.assign(2 * count, 0.0f);
                for (std::size_t f = 0; f < count; ++f) {
                    double sum = 0;
                    for (std::size_t c = 0; c < channels; ++c) {
                        const uint8_t* v = body + (first + f) * frameBytes + c * width;
                        if (floats) {
                            float x;
                            std::memcpy(&x, v, 4);
                            // NaN and infinite floats count as silence so they cannot poison the
                            // sums.
                            sum += std::isfinite(x) ? x : 0.0f;
                        } else if (bits == 16) {
                            sum += static_cast<int16_t>(le16(v)) / 32768.0;
                        } else {
                            // The three bytes go into the top 24 bits and the arithmetic shift
                            // sign-extends: bytes 00 00 80 give 0x80000000 >> 8 = -8388608, which
                            // is -1.0.
                            const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(v[0]) << 8 | static_cast<uint32_t>(v[1]) << 16 |
                                                                   static_cast<uint32_t>(v[2]) << 24) >> 8;
                            sum += x / 8388608.0;
                        }
                    }
                    block[2 * f] = block[2 * f + 1] = static_cast<float>(sum / channels);
                }
                const float* one = block.data();
                // A span of one channel pointer; the whole file is one section, 0.
                analyser.add(0, std::span<const float* const>(&one, 1), static_cast<int32_t>(count));
            }
            const MixFigures figures = analyser.finish();
            double total = 0;
            // Zero energy in every band means nothing was heard in the bands' range, reported as
            // silent rather than as levels of -300 dB.
            for (double energy : figures.bands)
                total += energy;
            if (total <= 0)
                return "'" + path + "' is silent";
            for (std::size_t b = 0; b < bands.size(); ++b)
                bands[b] = bandLevel(figures.bands, b);
            return {};
        }
        // RIFF chunks are padded to an even length, so an odd size skips one more byte.
        at += 8 + size + (size & 1);
    }
    return "'" + path + "': only 16-bit or 24-bit PCM and 32-bit float WAV files are read";
}

}  // namespace

std::string readReference(const std::string& path, ReferenceBands& bands)
{
    // Cleared first, so bands a text file does not list stay absent.
    bands.fill(std::nullopt);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!tools::readWholeInput(path, bytes, error))
        return error;
    // The RIFF and WAVE tags pick the WAV reader; anything else is read as text.
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0)
        return measureWav(path, bytes, bands);
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::string line;
    int number = 0;
    while (std::getline(text, line)) {
        ++number;
        // '#' starts a comment that runs to the end of the line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string centre, level, extra;
        // Blank and comment-only lines are skipped, but still counted for the line numbers in
        // errors.
        if (!(words >> centre))
            continue;
        const std::string where = "'" + path + "' line " + std::to_string(number);
        // Exactly two words: a third makes the line an error.
        if (!(words >> level) || (words >> extra))
            return where + ": expected CENTRE LEVEL (an octave band's centre in Hz and its level in dB), or a WAV file";
        const std::optional<double> hertz = tools::parseDecimal(centre), decibels = tools::parseDecimal(level);
        // Levels are against the whole, so they must lie from -200 to 0 dB.
        if (!hertz || !decibels || *decibels > 0 || *decibels < -200)
            return where + ": '" + line + "' is not a band centre and a level in dB (0 or less)";
        std::size_t band = octaveCentres.size();
        for (std::size_t b = 0; b < octaveCentres.size(); ++b) {
            // A centre matches within 0.5 Hz, or within 1 Hz from 1 kHz up, so 1000.8 counts as
            // 1000; the windows do not overlap, and a band listed twice keeps its last level.
            if (std::abs(*hertz - octaveCentres[b]) < 0.5 || (octaveCentres[b] >= 1000 && std::abs(*hertz - octaveCentres[b]) < 1))
                band = b;
        }
        if (band == octaveCentres.size())
            return where + ": " + centre + " Hz is not an octave band's centre (31.5, 63, 125 ... 16000)";
        bands[band] = *decibels;
    }
    if (std::none_of(bands.begin(), bands.end(), [](const std::optional<double>& b) { return b.has_value(); }))
        return "'" + path + "' gives no octave band";
    return {};
}

// For each band, the median of the references that give that band; a band none gives stays absent.
// Four levels -3, -5, -8, -10 sort to -10, -8, -5, -3, and the median is the middle pair's mean,
// -6.5.
ReferenceBands referenceMedians(const std::vector<ReferenceBands>& references)
{
    ReferenceBands medians;
    for (std::size_t b = 0; b < medians.size(); ++b) {
        std::vector<double> levels;
        for (const ReferenceBands& reference : references) {
            if (reference[b])
                levels.push_back(*reference[b]);
        }
        if (levels.empty())
            continue;
        std::sort(levels.begin(), levels.end());
        const std::size_t half = levels.size() / 2;
        medians[b] = levels.size() % 2 ? levels[half] : 0.5 * (levels[half - 1] + levels[half]);
    }
    return medians;
}

// A position's loudness parts are those whose first frame lies in its half-open span, up to the
// next position's start or the pass's end; first and last are the lowest and highest such indices.
std::vector<HeldNote> heldNotes(const MixFigures& figures, const std::vector<int64_t>& positionStarts,
                                const std::vector<uint32_t>& positionNotes, uint32_t channels)
{
    std::vector<HeldNote> held;
    for (std::size_t p = 0; p < positionStarts.size() && p < positionNotes.size(); ++p) {
        const int64_t start = positionStarts[p];
        const int64_t end = p + 1 < positionStarts.size() ? positionStarts[p + 1] : figures.frames;
        std::size_t first = figures.parts.size(), last = 0;
        for (std::size_t i = 0; i < figures.parts.size(); ++i) {
            if (figures.parts[i].first >= start && figures.parts[i].first < end) {
                first = std::min(first, i);
                last = i;
            }
        }
        // first > last only when no part starts in the position, as for one shorter than a part.
        if (first > last)
            continue;
        for (std::size_t c = 0; c < figures.channelParts.size(); ++c) {
            // Only selected channels that start no note in the position are candidates.
            if (!(channels >> c & 1u) || (positionNotes[p] >> c & 1u))
                continue;
            const auto& parts = figures.channelParts[c];
            // A channel is held when its mean square is at least heardLevel in both the first and
            // last part; its level is the mean of its mean squares over those parts, which the
            // report prints in dBFS.
            if (last >= parts.size() || parts[first] < heardLevel || parts[last] < heardLevel)
                continue;
            double sum = 0;
            for (std::size_t i = first; i <= last; ++i)
                sum += parts[i];
            held.push_back({p, static_cast<int32_t>(c), sum / static_cast<double>(last - first + 1)});
        }
    }
    return held;
}

// Items are comma-separated NAME=POSITION or bare POSITION, the latter named "order N". For
// "intro=0,verse=8,12" this gives intro at 0, verse at 8 and "order 12" at 12. On any error the
// sections parsed so far remain in the vector.
std::string parseMixSections(std::string_view text, std::vector<MixSection>& sections)
{
    sections.clear();
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t equals = item.find('=');
        const std::string_view position = equals == std::string_view::npos ? item : item.substr(equals + 1);
        const std::optional<long> first = tools::parseWholeNumber(position, 0, orderPositions - 1);
        if (!first)
            return "option '--sections' needs NAME=POSITION or POSITION items (order positions 0 to 255), not '" +
                   std::string(item) + "'";
        std::string name = equals == std::string_view::npos ? "order " + std::string(position)
                                                            : std::string(item.substr(0, equals));
        if (name.empty())
            return "option '--sections' has an empty name in '" + std::string(item) + "'";
        // Positions must start at 0 so every order has a section, and rise strictly so none is
        // empty.
        if (sections.empty() && *first != 0)
            return "option '--sections' must start at order position 0, not " + std::to_string(*first);
        if (!sections.empty() && *first <= sections.back().firstOrder)
            return "option '--sections' needs rising order positions: " + std::to_string(*first) + " after " +
                   std::to_string(sections.back().firstOrder);
        sections.push_back({std::move(name), static_cast<int32_t>(*first)});
        if (comma == std::string_view::npos)
            return {};
        text.remove_prefix(comma + 1);
    }
}

MixReport measureMix(song::Module& module, const MixReportSettings& settings, std::FILE* errors)
{
    MixReport report;
    report.sections = settings.sections;
    // The song length is clamped to 1..256 so an empty or oversized order count still yields valid
    // ranges.
    const int songLength = std::clamp<int>(module.songLength, 1, orderPositions);
    report.songLength = songLength;
    if (report.sections.empty()) {
        // Without --sections each order position is its own section.
        for (int order = 0; order < songLength; ++order)
            report.sections.push_back({"order " + std::to_string(order), order});
    } else if (report.sections.back().firstOrder >= songLength) {
        report.error = "--sections names order position " + std::to_string(report.sections.back().firstOrder) +
                       " but the song has " + std::to_string(songLength);
        report.sectionsWrong = true;
        return report;
    }
    std::vector<int32_t> sectionOfOrder(orderPositions, 0);
    // Each section overwrites the table from its first order to the end, so each order maps to the
    // last section starting at or before it.
    for (std::size_t s = 0; s < report.sections.size(); ++s) {
        for (int order = report.sections[s].firstOrder; order < orderPositions; ++order)
            sectionOfOrder[static_cast<std::size_t>(order)] = static_cast<int32_t>(s);
    }

    const int32_t channels = module.channelCount;
    MixAnalyser analyser(channels, static_cast<int32_t>(report.sections.size()), mix::mixRate);
    Follower follower{&analyser, &sectionOfOrder, settings.channels, 0, {}, -1, {}, {}, {}, {}};
    // One float block per channel, reused across blocks; heard holds each channel's block, or null
    // for one that is silent or not selected.
    std::vector<std::vector<float>> blocks(static_cast<std::size_t>(channels));
    std::vector<const float*> heard(static_cast<std::size_t>(channels));
    std::size_t nextChange = 0, nextBar = 0;
    int32_t section = follower.section;
    int64_t done = 0;
    ProgressBar bar(errors, settings.progress, "mix report", settings.frames);
    mix::Player player(&module);
    player.tickListener = {&heardTick, &follower};
    // The callback gets one block per channel; each sample is scaled from 16-bit to full scale 1.
    const bool rendered = mix::renderChannels(
        player, channels, settings.frames, [&](int32_t channel, const int16_t* samples, int32_t frames) {
            auto& block = blocks[static_cast<std::size_t>(channel)];
            block.resize(static_cast<std::size_t>(frames) * stereo);
            bool sounds = false;
            for (std::size_t i = 0; i < block.size(); ++i) {
                block[i] = static_cast<float>(samples[i]) / 32768.0f;
                sounds = sounds || samples[i] != 0;
            }
            heard[static_cast<std::size_t>(channel)] =
                sounds && (settings.channels >> channel & 1u) ? block.data() : nullptr;
            // The analyser is fed only once the last channel's block has arrived, using every
            // channel's most recent block.
            if (channel != channels - 1)
                return;
            // The block, cut where the song enters another section.
            int32_t at = 0;
            // Each run ends at the next recorded section change or bar start, so each add call
            // lies within one section and mark() comes right before a bar's first frame.
            while (at < frames) {
                int64_t end = done + frames;
                // Changes at or before the current frame set the section; the first one still
                // ahead bounds the run.
                while (nextChange < follower.changes.size() && follower.changes[nextChange].first <= done + at) {
                    section = follower.changes[nextChange].second;
                    ++nextChange;
                }
                if (nextChange < follower.changes.size())
                    end = std::min(end, follower.changes[nextChange].first);
                while (nextBar < follower.barStarts.size() && follower.barStarts[nextBar] <= done + at) {
                    analyser.mark();
                    ++nextBar;
                }
                if (nextBar < follower.barStarts.size())
                    end = std::min(end, follower.barStarts[nextBar]);
                // Never zero: every change and bar at or before the current frame has been
                // consumed, so the nearer bound lies past it.
                const auto run = static_cast<int32_t>(end - done - at);
                // Each channel's pointer moves forward by the frames already given, two samples a
                // frame.
                std::vector<const float*> part(heard.size());
                for (std::size_t c = 0; c < heard.size(); ++c)
                    part[c] = heard[c] ? heard[c] + static_cast<std::size_t>(at) * stereo : nullptr;
                analyser.add(section, part, run);
                at += run;
            }
            done += frames;
            bar.update(done);
        });
    bar.finish("");
    player.tickListener = {};
    if (!rendered) {
        report.error = "the channels cannot be rendered: out of memory";
        return report;
    }
    // Positions, resemblances and held notes all depend on figures.frames, so they come after
    // finish.
    report.figures = analyser.finish();
    // The return to the start that ends a pass is not part of it.
    while (!follower.positionStarts.empty() && follower.positionStarts.back() >= report.figures.frames) {
        // positionNotes keeps its extra entries; heldNotes reads only as many positions as
        // positionStarts has left.
        follower.positionStarts.pop_back();
        follower.positions.pop_back();
    }
    report.positions = follower.positions;
    // Beat by beat in the same key, then bar by bar in any key, both over the same position
    // starts.
    report.resemblances = resemblances(report.figures, follower.positionStarts);
    report.barResemblances = resemblances(report.figures, follower.positionStarts, barSlots, true);
    report.held = heldNotes(report.figures, follower.positionStarts, follower.positionNotes, settings.channels);
    return report;
}

std::string formatMixReport(const std::string& songName, const MixReport& report, const MixReportSettings& settings)
{
    const MixFigures& figures = report.figures;
    // The channel count is taken from the first section's figures, 0 when there is none.
    std::string text = "mix of " + songName + ": " + tools::formatDuration(figures.frames) + ", " +
                       std::to_string(figures.sections.empty() ? 0 : figures.sections.front().channels.size()) +
                       " channels, " + std::to_string(report.sections.size()) + " sections\n";
    if (figures.peak <= 0) {
        text += "  silent: no peak, no RMS\n";
    } else {
        // The peak is squared so decibels, which takes a mean square, gives 20 log10 of the peak.
        const double peak = decibels(figures.peak * figures.peak);
        text += format("  peak %.2f dBFS, RMS %s, DC %+.5f left %+.5f right\n", peak,
                       level(figures.mixEnergy, figures.frames).c_str(), figures.dc[0], figures.dc[1]);
        if (figures.peak > 1.0)
            text += format("  the peak is over full scale: the rendering clips there (%.2f dB of gain less would avoid it)\n",
                           peak);
    }
    text += "  loudness " + lufs(figures.loudness) + ", range " +
            (figures.loudnessRange ? format("%.1f LU", *figures.loudnessRange) : std::string("unmeasured (under 3 s)")) +
            "\n\n";

    // The name column is at least as wide as the word "section".
    std::size_t nameWidth = 7;
    for (const MixSection& section : report.sections)
        nameWidth = std::max(nameWidth, section.name.size());
    const int width = static_cast<int>(nameWidth);
    text += format("%-*s  %-7s  %-9s  %-9s  %-11s  %-11s  %-12s  %s\n", width, "section", "orders", "start", "length",
                   "loudness", "RMS", "below 120 Hz", "correlation");
    for (std::size_t s = 0; s < report.sections.size(); ++s) {
        const SectionFigures& section = figures.sections[s];
        const std::string orders = orderRange(report.sections, s, report.songLength);
        if (section.firstFrame < 0) {
            text += format("%-*s  %-7s  not played\n", width, report.sections[s].name.c_str(), orders.c_str());
            continue;
        }
        const std::optional<double> correlation = section.correlation();
        // The below-120-Hz column is the mix's share, mixLowShare; a silent side prints "-" for
        // the correlation.
        text += format("%-*s  %-7s  %-9s  %-9s  %-11s  %-11s  %10.1f %%  %s\n", width, report.sections[s].name.c_str(),
                       orders.c_str(), tools::formatDuration(section.firstFrame).c_str(),
                       tools::formatDuration(section.frames).c_str(), lufs(section.loudness).c_str(),
                       level(section.mixEnergy, section.frames).c_str(), section.mixLowShare() * 100.0,
                       correlation ? format("%.2f", *correlation).c_str() : "-");
    }

    text += format("\nbars of %d rows, RMS (dBFS):\n", rowsPerBar);
    text += format("%-*s  %4s  %-16s  %-16s  %-6s  %s\n", width, "section", "bars", "quietest", "loudest", "last",
                   "loudest - quietest");
    for (std::size_t s = 0; s < report.sections.size(); ++s) {
        const SectionFigures& section = figures.sections[s];
        std::vector<double> bars;
        // A bar belongs to the section its first frame falls in; silent bars are given -300 dB.
        for (const MarkedStretch& bar : figures.marks) {
            if (bar.frames > 0 && bar.first >= section.firstFrame && bar.first < section.firstFrame + section.frames)
                bars.push_back(bar.energy > 0 ? decibels(bar.energy / (stereo * static_cast<double>(bar.frames))) : -300.0);
        }
        if (section.firstFrame < 0 || bars.empty())
            continue;
        // Silent bars (a stop, the rest at the end) do not count as the quietest.
        std::vector<double> heard;
        // Silent bars become 1e9 so min_element passes over them; the loudest is still taken from
        // all bars. Indices match bars, so the bar numbers printed are 1-based within the section.
        for (double bar : bars)
            heard.push_back(bar > -200 ? bar : 1e9);
        const auto quiet = std::min_element(heard.begin(), heard.end()), loud = std::max_element(bars.begin(), bars.end());
        const bool someSilent = std::any_of(bars.begin(), bars.end(), [](double bar) { return bar <= -200; });
        const std::string last = bars.back() > -200 ? format("%6.1f", bars.back()) : std::string("silent");
        // Every bar silent leaves only 1e9 entries, and the row reads "silent".
        if (*quiet > 1e8) {
            text += format("%-*s  %4zu  silent\n", width, report.sections[s].name.c_str(), bars.size());
            continue;
        }
        text += format("%-*s  %4zu  %-16s  %-16s  %6s  %.1f dB%s\n", width, report.sections[s].name.c_str(), bars.size(),
                       format("%.1f (bar %td)", *quiet, quiet - heard.begin() + 1).c_str(),
                       format("%.1f (bar %td)", *loud, loud - bars.begin() + 1).c_str(), last.c_str(), *loud - *quiet,
                       someSilent ? " (silent bars left out)" : "");
    }

    text += "\noctave bands against the whole (dB):\n";
    // With references the label column must fit "references".
    const int bandWidth = settings.references.empty() ? width : std::max(width, 10);
    text += format("%-*s ", bandWidth, "");
    for (double centre : octaveCentres)
        text += centre < 1000 ? format(" %5g", centre) : format(" %4gk", centre / 1000);
    text += "\n";
    auto bandRow = [&](const std::string& name, const OctaveBands& bands) {
        std::string row = format("%-*s ", bandWidth, name.c_str());
        for (std::size_t b = 0; b < bands.size(); ++b)
            row += bands[b] > 0 ? format(" %5.1f", bandLevel(bands, b)) : std::string("     -");
        return row + "\n";
    };
    for (std::size_t s = 0; s < report.sections.size(); ++s) {
        if (figures.sections[s].firstFrame >= 0)
            text += bandRow(report.sections[s].name, figures.sections[s].bands);
    }
    text += bandRow("pass", figures.bands);
    if (!settings.references.empty()) {
        const ReferenceBands medians = referenceMedians(settings.references);
        std::string row = format("%-*s ", bandWidth, "references");
        for (const auto& median : medians)
            row += median ? format(" %5.1f", *median) : std::string("     -");
        text += row + format("  (the median of %zu)\n", settings.references.size());
        text += "\nagainst the references' median (dB, + more than they have):\n";
        auto differenceRow = [&](const std::string& name, const OctaveBands& bands) {
            std::string line = format("%-*s ", bandWidth, name.c_str());
            for (std::size_t b = 0; b < bands.size(); ++b)
                line += bands[b] > 0 && medians[b] ? format(" %+5.1f", bandLevel(bands, b) - *medians[b]) : std::string("     -");
            return line + "\n";
        };
        for (std::size_t s = 0; s < report.sections.size(); ++s) {
            if (figures.sections[s].firstFrame >= 0)
                text += differenceRow(report.sections[s].name, figures.sections[s].bands);
        }
        text += differenceRow("pass", figures.bands);
    }

    text += "\norder positions as played, each against the earlier one it sounds most like (chroma beat by beat; and "
            "bar by bar in any key):\n";
    text += "  at  pattern  start      loudness     most like  similarity   any key: like  shift  similarity\n";
    // Bounded by both vectors' sizes; closest indexes the positions, and its order is what is
    // printed.
    for (std::size_t p = 0; p < report.positions.size() && p < report.resemblances.size(); ++p) {
        const Resemblance& r = report.resemblances[p];
        std::string like = format("%-21s", "-");
        if (r.closest >= 0)
            like = format("%-9d  %5.2f     ", report.positions[static_cast<std::size_t>(r.closest)].order, r.similarity);
        std::string keyless = "-";
        if (p < report.barResemblances.size() && report.barResemblances[p].closest >= 0) {
            const Resemblance& k = report.barResemblances[p];
            keyless = format("%-4d  %+5d  %5.2f", report.positions[static_cast<std::size_t>(k.closest)].order, k.shift,
                             k.similarity);
        }
        text += format("  %2d  %-7d  %-9s  %-11s  %s    %s\n", report.positions[p].order, report.positions[p].pattern,
                       tools::formatDuration(r.first).c_str(), lufs(r.loudness).c_str(), like.c_str(), keyless.c_str());
    }

    std::vector<std::string> masked;
    // minimumShare is a fraction; the floor and the messages use percent.
    const double floor = settings.minimumShare * 100.0;
    for (std::size_t s = 0; s < report.sections.size(); ++s) {
        const SectionFigures& section = figures.sections[s];
        if (section.firstFrame < 0)
            continue;
        text += "\n" + report.sections[s].name + ":\n";
        text += "  channel  level       above mix  below 120 Hz  over rest  under rest\n";
        for (std::size_t c = 0; c < section.channels.size(); ++c) {
            const ChannelFigures& channel = section.channels[c];
            if (!channel.sounds())
                continue;
            const double share = channel.aboveShare() * 100.0;
            std::string note;
            // A channel that starts no note in the section is marked as ringing on and is never
            // listed as masked, however low its share.
            if (!channel.startsNotes)
                note = "  (rings on, no note starts)";
            else if (share < floor) {
                note = format("  masked: under %.0f %%", floor);
                // Channels print 1-based, with the name of the section they were masked in.
                masked.push_back(std::to_string(c + 1) + " in " + report.sections[s].name);
            }
            const std::string over = channel.overRest ? format("%+6.1f dB  %8.1f %%", *channel.overRest, channel.underRestShare * 100.0)
                                                      : std::string("        -           -");
            // The channel's level is over the section's frames, and its low share is against the
            // mix's low energy.
            text += format("  %7zu  %-10s  %7.1f %%  %10.1f %%  %s%s\n", c + 1, level(channel.energy, section.frames).c_str(),
                           share, section.lowShare(c) * 100.0, over.c_str(), note.c_str());
        }
    }
    text += "\n";
    if (masked.empty()) {
        text += format("every channel stands above the mix in at least %.0f %% of its energy where it plays\n", floor);
    } else {
        text += format("%zu masked (under %.0f %% above the mix where they play): channel ", masked.size(), floor);
        for (std::size_t i = 0; i < masked.size(); ++i)
            text += (i ? ", " : "") + masked[i];
        text += "\n";
    }
    if (report.held.empty()) {
        text += "no channel is heard through an order position without starting a note in it\n";
    } else {
        text += format("%zu held through an order position without a new note:\n", report.held.size());
        for (const HeldNote& held : report.held) {
            const MixReport::Position& position = report.positions[held.position];
            // The start time comes from the beat resemblance at the same position index.
            text += format("  channel %d at order %d (pattern %d, from %s), %.1f dBFS\n", held.channel + 1, position.order,
                           position.pattern, tools::formatDuration(report.resemblances[held.position].first).c_str(),
                           decibels(held.level));
        }
    }
    return text;
}

}  // namespace qz5m::render
