#include "module/mod_loader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "module/instrument_reader.h"
#include "module/mod_format.h"
#include "module/song_loader.h"
#include "module/sample_reader.h"
#include "sequencer/format_rules.h"
#include "sequencer/pitch.h"
#include "sequencer/sequencer.h"

namespace qz5m::song {

namespace {

struct Signature {
    int channels;
    bool pairedPatterns;  // FLT8: an 8-channel pattern is stored as two 4-channel ones
};

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The four bytes at offset 1080 that say a file has 31 samples, and how
// many channels its patterns hold.
std::optional<Signature> signatureOf(const uint8_t* s)
{
    const auto is = [s](const char* text) { return std::memcmp(s, text, mod::signatureLength) == 0; };
    if (is("M.K.") || is("M!K!") || is("M&K!") || is("4CHN") || is("FLT4") || is("N.T."))
        return Signature{4, false};
    if (is("FLT8"))
        return Signature{8, true};
    if (is("CD81") || is("OKTA") || is("OCTA"))
        return Signature{8, false};
    // "6CHN", "8CHN": 1 to 9 channels.
    if (isDigit(s[0]) && s[0] != '0' && std::memcmp(s + 1, "CHN", 3) == 0)
        return Signature{s[0] - '0', false};
    // "10CH" .. "32CH", and the same with "CN".
    if (isDigit(s[0]) && isDigit(s[1]) && s[2] == 'C' && (s[3] == 'H' || s[3] == 'N')) {
        const int channels = (s[0] - '0') * 10 + (s[1] - '0');
        if (channels >= 1 && channels <= mod::maxChannels)
            return Signature{channels, false};
        return std::nullopt;
    }
    // "TDZ1" .. "TDZ3".
    if (std::memcmp(s, "TDZ", 3) == 0 && s[3] >= '1' && s[3] <= '3')
        return Signature{s[3] - '0', false};
    return std::nullopt;
}

uint16_t bigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

struct SampleHeader {
    uint32_t length;     // bytes
    int8_t finetune;     // -8..7, eighths of a semitone
    uint8_t volume;
    uint32_t loopStart;  // bytes
    uint32_t loopLength; // bytes
};

SampleHeader sampleHeaderAt(const uint8_t* p)
{
    const uint8_t* fields = p + mod::sampleNameLength;
    SampleHeader header;
    header.length = uint32_t{bigEndian16(fields)} * 2;
    // A signed nibble.
    header.finetune = static_cast<int8_t>((fields[2] & 0x0F) >= 8 ? (fields[2] & 0x0F) - 16 : fields[2] & 0x0F);
    header.volume = fields[3];
    header.loopStart = uint32_t{bigEndian16(fields + 4)} * 2;
    header.loopLength = uint32_t{bigEndian16(fields + 6)} * 2;
    return header;
}

// What the header says, before the patterns are read.
struct Layout {
    int sampleCount;
    int channels;
    bool pairedPatterns;
    int32_t headerLength;
    int filePatterns;  // 4-channel halves for paired patterns
    std::string variant;
};

// A 15-sample file has no signature: its header must look like one a
// tracker wrote, so that text or random bytes are not taken for a song.
// The patterns are checked as well, once read (plausibleCells).
bool plausibleSoundtrackerHeader(const uint8_t* header)
{
    for (int i = 0; i < mod::soundtrackerSamples; ++i) {
        const uint8_t* p = header + mod::titleLength + i * mod::sampleHeaderLength;
        const SampleHeader sample = sampleHeaderAt(p);
        // Soundtracker had no finetune; its samples held at most 32 KB.
        if (p[mod::sampleNameLength + 2] != 0 || sample.volume > mod::maxVolume || sample.length > 65535)
            return false;
    }
    const uint8_t* song = header + mod::titleLength + mod::soundtrackerSamples * mod::sampleHeaderLength;
    const int length = song[0];
    if (length == 0 || length > mod::orderTableLength)
        return false;
    for (int i = 0; i < mod::orderTableLength; ++i)
        if (song[2 + i] >= 64)
            return false;
    return true;
}

// Every cell of a 15-sample file names one of its samples and a period that
// its tracker could write (or none).
bool plausibleCells(const uint8_t* cells, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* cell = cells + i * mod::cellBytes;
        const int sample = (cell[0] & 0xF0) | cell[2] >> 4;
        const int period = (cell[0] & 0x0F) << 8 | cell[1];
        if (sample > mod::soundtrackerSamples || (period != 0 && (period < 100 || period > 1000)))
            return false;
    }
    return true;
}

// The cell note (1..96) of a stored period: the nearest note of the table,
// continued by octaves beyond its three; 0 for no note.
uint8_t noteOfPeriod(int period)
{
    if (period <= 0)
        return 0;
    // Geometric midpoints between neighbouring notes' periods (falling).
    static const auto bounds = [] {
        std::array<double, 96> b{};
        for (int note = 0; note < 96; ++note)
            b[note] = seq::protrackerPeriod(note, 0) / double{mod::periodScale} * std::pow(2.0, -1.0 / 24.0);
        return b;
    }();
    int note = 0;
    while (note < 95 && period < bounds[note])
        ++note;
    return static_cast<uint8_t>(note + 1);
}

// A MOD cell in the one vocabulary (song.h): its period as a note, its
// effect in XM's numbering, pans mirrored to the engine's sense.
NoteCell translateCell(const uint8_t* raw)
{
    NoteCell cell{};
    cell.instrument = static_cast<uint8_t>((raw[0] & 0xF0) | raw[2] >> 4);
    cell.note = noteOfPeriod((raw[0] & 0x0F) << 8 | raw[1]);
    cell.effect = raw[2] & 0x0F;
    cell.param = raw[3];
    constexpr uint8_t setPanning = 0x8;
    constexpr uint8_t extended = 0xE;
    if (cell.effect == setPanning) {
        cell.param = static_cast<uint8_t>(255 - cell.param);
    } else if (cell.effect == extended && cell.param >> 4 == 0x8) {
        // E8x: sixteen positions across the whole width.
        cell.effect = setPanning;
        cell.param = static_cast<uint8_t>(255 - (cell.param & 0x0F) * 17);
    }
    return cell;
}

}  // namespace

bool startsLikeMod(const uint8_t* header, int32_t count)
{
    if (count >= mod::headerLength && signatureOf(header + mod::signatureOffset))
        return true;
    return count >= mod::soundtrackerHeaderLength && plausibleSoundtrackerHeader(header);
}

bool parseMod(Module& module, ByteReader& in, LoadNotes& notes)
{
    uint8_t header[mod::headerLength] = {};
    in.seekTo(0);
    const int32_t got = in.peek(header, mod::headerLength);
    Layout layout{};
    if (got >= mod::headerLength && signatureOf(header + mod::signatureOffset)) {
        const Signature signature = *signatureOf(header + mod::signatureOffset);
        layout = {mod::samplesWithSignature, signature.channels, signature.pairedPatterns, mod::headerLength, 0,
                  std::string(reinterpret_cast<const char*>(header + mod::signatureOffset), mod::signatureLength)};
    } else if (got >= mod::soundtrackerHeaderLength && plausibleSoundtrackerHeader(header)) {
        layout = {mod::soundtrackerSamples, 4, false, mod::soundtrackerHeaderLength, 0, "15 samples"};
    } else {
        return notes.refuse(unrecognisedSong);
    }
    // Text from the signature is shown as the variant: keep it printable.
    for (char& c : layout.variant)
        if (c < ' ' || c > '~')
            c = '?';

    const uint8_t* song = header + mod::titleLength + layout.sampleCount * mod::sampleHeaderLength;
    const int songLength = std::clamp<int>(song[0], 0, mod::orderTableLength);
    if (songLength == 0)
        return notes.refuse("its order list is empty (song length 0)");
    const uint8_t restart = song[1];
    const uint8_t* orders = song + 2;
    // Every order entry counts, also those past the song's length: the
    // patterns stored are as many as the highest entry names.
    int highest = 0;
    for (int i = 0; i < mod::orderTableLength; ++i)
        highest = std::max<int>(highest, orders[i] & 0x7F);
    const int patterns = layout.pairedPatterns ? highest / 2 + 1 : highest + 1;
    const int storedChannels = layout.pairedPatterns ? 4 : layout.channels;
    layout.filePatterns = layout.pairedPatterns ? patterns * 2 : patterns;

    module.tickCallback = seq::sequencerTick;
    module.rules = &seq::modRules;
    module.format = SongFormat::mod;
    std::snprintf(module.variant, sizeof module.variant, "%s", layout.variant.c_str());
    module.initialGlobalVolume = 64;
    module.songLength = static_cast<int16_t>(songLength);
    // Only a restart position within the song restarts there; ProTracker's
    // own files hold 127 in this byte.
    module.restartPosition = static_cast<int16_t>(restart < songLength ? restart : 0);
    module.channelCount = static_cast<int16_t>(layout.channels);
    module.instrumentCount = static_cast<int16_t>(layout.sampleCount);
    module.flags = 0;  // Amiga periods
    module.defaultSpeed = 6;
    module.defaultBpm = 125;
    for (int i = 0; i < mod::orderTableLength; ++i)
        module.orderTable[i] = static_cast<uint8_t>(layout.pairedPatterns ? (orders[i] & 0x7F) / 2 : orders[i] & 0x7F);
    // Left, right, right, left: the Amiga's hard panning.
    for (int c = 0; c < layout.channels; ++c)
        module.initialPanning[c] = (c % 4 == 0 || c % 4 == 3) ? 255 : 0;

    if (SongText* text = notes.text()) {
        text->name = fixedWidthText(std::span<const uint8_t>(header, mod::titleLength), 0, mod::titleLength);
        text->tracker = layout.sampleCount == mod::soundtrackerSamples ? "Soundtracker" : "";
        text->instruments.clear();
        text->samples.clear();
    }

    module.usedPatternCount = patterns;
    module.patternSlotCount = patterns;
    module.patterns = new (std::nothrow) Pattern[static_cast<size_t>(patterns)]();
    module.instruments = new (std::nothrow) Instrument[static_cast<size_t>(layout.sampleCount)]();
    if (!module.patterns || !module.instruments)
        return notes.outOfMemory();

    // Patterns: 64 rows of 4 bytes per channel.
    in.seekTo(layout.headerLength);
    const size_t rowBytes = static_cast<size_t>(storedChannels) * mod::cellBytes;
    const size_t patternBytes = rowBytes * mod::rowsPerPattern;
    std::vector<uint8_t> raw;
    int missingPatterns = 0;
    for (int p = 0; p < patterns; ++p) {
        Pattern& pattern = module.patterns[p];
        pattern.rowCount = mod::rowsPerPattern;
        pattern.cells = new (std::nothrow) NoteCell[static_cast<size_t>(layout.channels) * mod::rowsPerPattern]();
        if (!pattern.cells)
            return notes.outOfMemory();
        const int halves = layout.pairedPatterns ? 2 : 1;
        for (int half = 0; half < halves; ++half) {
            raw.assign(patternBytes, 0);
            if (in.failed() || !in.read(raw.data(), static_cast<int32_t>(patternBytes))) {
                ++missingPatterns;
                if (layout.sampleCount == mod::soundtrackerSamples && p == 0)
                    return notes.refuse(unrecognisedSong);
            }
            if (layout.sampleCount == mod::soundtrackerSamples &&
                !plausibleCells(raw.data(), patternBytes / mod::cellBytes))
                return notes.refuse(unrecognisedSong);
            for (int row = 0; row < mod::rowsPerPattern; ++row)
                for (int c = 0; c < storedChannels; ++c)
                    pattern.cells[row * layout.channels + half * storedChannels + c] =
                        translateCell(raw.data() + row * rowBytes + static_cast<size_t>(c) * mod::cellBytes);
        }
    }
    if (missingPatterns > 0)
        notes.repaired(counted(missingPatterns, "pattern") + " missing from the file: empty");

    // Samples: one instrument each, 8-bit signed data in header order.
    SampleCuts cuts;
    for (int i = 0; i < layout.sampleCount; ++i) {
        Instrument& instrument = module.instruments[i];
        for (Sample*& slot : instrument.samples)
            slot = &emptySample;
        const uint8_t* at = header + mod::titleLength + i * mod::sampleHeaderLength;
        if (SongText* text = notes.text()) {
            text->instruments.push_back(fixedWidthText(std::span<const uint8_t>(at, mod::sampleNameLength), 0,
                                                       mod::sampleNameLength));
            text->samples.emplace_back();
        }
        const SampleHeader stored = sampleHeaderAt(at);
        if (stored.length == 0)
            continue;
        auto* sample = new (std::nothrow) Sample{};
        if (!sample)
            return notes.outOfMemory();
        instrument.samples[0] = sample;
        instrument.sampleCount = 1;
        if (SongText* text = notes.text())
            text->samples.back().push_back(text->instruments.back());
        sample->length = stored.length;
        sample->volume = std::min(stored.volume, mod::maxVolume);
        // Sixteen steps of a 1/128 semitone make one eighth.
        sample->finetune = static_cast<int8_t>(stored.finetune * 16);
        sample->panning = 128;
        sample->bitsPerSample = 8;
        uint32_t loopStart = stored.loopStart;
        uint32_t loopLength = stored.loopLength;
        // Some trackers wrote the loop start in bytes rather than words: a
        // loop that overruns the sample as words but fits as bytes is one.
        if (loopStart + loopLength > stored.length && loopStart / 2 + loopLength <= stored.length)
            loopStart /= 2;
        // Soundtracker counted the loop start in bytes.
        if (layout.sampleCount == mod::soundtrackerSamples)
            loopStart = stored.loopStart / 2;
        if (loopLength > mod::shortestLoopWords * 2 && loopStart < stored.length) {
            sample->loopType = loopForward;
            sample->loopStart = loopStart;
            sample->loopLength = loopLength;
        } else {
            sample->loopType = loopNone;
        }
        if (sample->loopType == loopNone) {
            sample->loopStart = 0;
            sample->loopLength = sample->length;
        }
        clampSampleLoop(*sample);
        const SampleDataRead read = readSampleData(*sample, {SampleCoding::pcm8, stored.length}, in);
        if (read.status == SampleDataStatus::outOfMemory)
            return notes.outOfMemory();
        if (read.status == SampleDataStatus::cutShort)
            cuts.cut(i + 1, 1, read.missingBytes, notes);
    }
    cuts.finish(notes);
    return true;
}

}  // namespace qz5m::song
