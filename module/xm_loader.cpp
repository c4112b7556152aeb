#include "module/xm_loader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "module/byte_reader.h"
#include "module/instrument_reader.h"
#include "module/pattern_reader.h"
#include "module/xm_format.h"
#include "sequencer/format_rules.h"
#include "sequencer/sequencer.h"

namespace qz5m::song {

namespace {

// H itself is the first field that it counts.
constexpr uint32_t headerSizeField = 4;

// Offsets within the file header after H (which ends at file offset 64).
enum HeaderOffset : size_t {
    songLengthOffset = 0,
    restartPositionOffset = 2,
    channelCountOffset = 4,
    patternCountOffset = 6,
    instrumentCountOffset = 8,
    flagsOffset = 10,
    defaultSpeedOffset = 12,
    defaultBpmOffset = 14,
    orderTableOffset = 16,
    headerFieldsLength = 272,
};
static_assert(headerSizeField + headerFieldsLength == xm::usualHeaderSize);

// What the header says about the rest of the file.
struct FileLayout {
    int32_t patternCount;
    int32_t instrumentCount;  // as stored; up to 128 are loaded
    bool instrumentsFirst;    // versions 1.02 and 1.03
    bool shortPatternHeaders; // version 1.02
};

bool identify(ByteReader& in, LoadNotes& notes)
{
    uint8_t text[xm::identificationLength];
    in.seekTo(0);
    const int32_t got = in.readUpTo(text, xm::identificationLength);
    if (got == 0)
        return notes.refuse("the file is empty");
    if (!startsLikeXm(text, got))
        return notes.refuse("the file does not start with the XM identification text");
    if (got < xm::identificationLength)
        return notes.refuse("the file ends inside its header");
    return true;
}

// Values the song plays otherwise than a reader of the header would expect,
// said as what the engine does with them. Speed and tempo are kept as
// stored; the sequencer takes one below 1 as 1.
void noteUnusualHeader(const Module& module, uint16_t songLength, uint16_t restartPosition, LoadNotes& notes)
{
    if (songLength > xm::maxSongLength)
        notes.repaired("its order list has " + std::to_string(songLength) + " entries: the first " +
                       std::to_string(xm::maxSongLength) + " play");
    if (restartPosition >= module.songLength && restartPosition != 0)
        notes.repaired("its restart position " + std::to_string(restartPosition) +
                       " lies beyond the order list: it restarts at 0");
    if (module.defaultSpeed <= 0)
        notes.repaired("its speed is " + std::to_string(static_cast<uint16_t>(module.defaultSpeed)) +
                       ": it plays at speed 1, a row every tick");
    if (module.defaultBpm <= 0)
        notes.repaired("its tempo is " + std::to_string(static_cast<uint16_t>(module.defaultBpm)) +
                       " BPM: it plays at 1 BPM, 2.5 s a tick");
}

// Reads the header fields and the order table, leaving the stream where the
// header ends; false (with the reason) for a header that is truncated or
// describes no playable song.
bool readHeader(Module& module, FileLayout& layout, ByteReader& in, LoadNotes& notes)
{
    if (SongText* text = notes.text()) {
        uint8_t texts[xm::versionOffset] = {};
        in.seekTo(0);
        const int32_t got = in.peek(texts, xm::versionOffset);
        const std::span<const uint8_t> head(texts, static_cast<size_t>(std::max(got, 0)));
        text->name = fixedWidthText(head, xm::songNameOffset, xm::songNameLength);
        text->tracker = fixedWidthText(head, xm::trackerNameOffset, xm::trackerNameLength);
    }
    in.seekTo(xm::versionOffset);
    const uint16_t version = in.u16();
    const uint32_t headerSize = in.u32();
    if (in.failed())
        return notes.refuse("the file ends inside its header");
    if (headerSize < xm::minimumHeaderSize)
        return notes.refuse("its header size " + std::to_string(headerSize) + " is too small for the song's counts");
    // A header shorter than usual holds a shorter order table: the entries
    // past it are not in the file and read as pattern 0.
    uint8_t fields[headerFieldsLength] = {};
    in.read(fields, static_cast<int32_t>(std::min(headerSize, xm::usualHeaderSize) - headerSizeField));
    if (in.failed())
        return notes.refuse("the file ends inside its header");

    const uint16_t songLength = littleEndian16(fields + songLengthOffset);
    const uint16_t restartPosition = littleEndian16(fields + restartPositionOffset);
    const uint16_t channelCount = littleEndian16(fields + channelCountOffset);
    const uint16_t patternCount = littleEndian16(fields + patternCountOffset);
    const uint16_t instrumentCount = littleEndian16(fields + instrumentCountOffset);
    // Nothing to play, more channels than the channel table holds, or more
    // patterns than the order list can name: refused.
    if (songLength == 0)
        return notes.refuse("its order list is empty (song length 0)");
    if (channelCount == 0)
        return notes.refuse("it has no channels");
    if (channelCount > xm::maxChannels)
        return notes.refuse("it has " + std::to_string(channelCount) + " channels; at most 32 can play");
    if (patternCount > xm::maxFilePatterns)
        return notes.refuse("it stores " + std::to_string(patternCount) + " patterns; at most 256 can be named");

    module.songLength = static_cast<int16_t>(std::min<int>(songLength, xm::maxSongLength));
    // Past the end of the song the sequencer would leave the order table.
    module.restartPosition = static_cast<int16_t>(restartPosition < module.songLength ? restartPosition : 0);
    module.channelCount = static_cast<int16_t>(channelCount);
    // A cell names instruments 1..128 only; later ones could never play.
    module.instrumentCount = static_cast<int16_t>(std::min<int>(instrumentCount, xm::maxInstruments));
    module.flags = littleEndian16(fields + flagsOffset);
    module.defaultSpeed = static_cast<int16_t>(littleEndian16(fields + defaultSpeedOffset));
    module.defaultBpm = static_cast<int16_t>(littleEndian16(fields + defaultBpmOffset));
    std::memcpy(module.orderTable, fields + orderTableOffset, xm::orderTableLength);
    noteUnusualHeader(module, songLength, restartPosition, notes);

    layout.patternCount = patternCount;
    layout.instrumentCount = instrumentCount;
    layout.instrumentsFirst = version == xm::version102 || version == xm::version103;
    layout.shortPatternHeaders = version == xm::version102;
    // A seek beyond 32-bit positions leaves the input ended: the patterns
    // then count as missing, and the song is refused before its first.
    in.seekTo(int64_t{xm::headerSizeOffset} + headerSize);
    return true;
}

// Reads instrument i's headers, counting it among the missing when the file
// ended before it.
bool readHeadersOf(Module& module, InstrumentLayout& layout, int i, int& missing, ByteReader& in, LoadNotes& notes)
{
    switch (readInstrumentHeaders(module.instruments[i], layout, i + 1, in, notes)) {
    case InstrumentHeaders::loaded:
        return true;
    case InstrumentHeaders::missing:
        ++missing;
        return true;
    case InstrumentHeaders::refused:
        return false;
    }
    return false;
}

// Files before version 1.04 store every instrument header with its sample
// headers first, then the patterns, then the data of every sample in
// instrument order.
bool readInstrumentsFirst(Module& module, const FileLayout& file, int& missing, SampleCuts& cuts, ByteReader& in,
                          LoadNotes& notes)
{
    std::vector<InstrumentLayout> layouts(static_cast<size_t>(module.instrumentCount));
    for (int i = 0; i < module.instrumentCount; ++i)
        if (!readHeadersOf(module, layouts[static_cast<size_t>(i)], i, missing, in, notes))
            return false;
    // The headers of instruments past the 128th still stand before the
    // patterns; their data comes after that of the ones loaded.
    LoadNotes unheard(nullptr);
    for (int i = module.instrumentCount; i < file.instrumentCount && !in.failed(); ++i) {
        Instrument skipped{};
        InstrumentLayout unused{};
        const InstrumentHeaders read = readInstrumentHeaders(skipped, unused, i + 1, in, unheard);
        releaseInstrumentSamples(skipped);
        if (read == InstrumentHeaders::refused)
            return notes.refuse("instrument " + std::to_string(i + 1) + ": its header is too small for its samples");
    }
    if (!readPatterns(module, file.patternCount, file.shortPatternHeaders, in, notes))
        return false;
    for (int i = 0; i < module.instrumentCount; ++i)
        if (!readInstrumentData(module.instruments[i], layouts[static_cast<size_t>(i)], i + 1, in, cuts, notes))
            return false;
    return true;
}

// Version 1.04: the patterns, then each instrument with its sample headers
// and its samples' data.
bool readPatternsFirst(Module& module, const FileLayout& file, int& missing, SampleCuts& cuts, ByteReader& in,
                       LoadNotes& notes)
{
    if (!readPatterns(module, file.patternCount, file.shortPatternHeaders, in, notes))
        return false;
    InstrumentLayout layout{};
    for (int i = 0; i < module.instrumentCount; ++i)
        if (!readHeadersOf(module, layout, i, missing, in, notes) ||
            !readInstrumentData(module.instruments[i], layout, i + 1, in, cuts, notes))
            return false;
    return true;
}

}  // namespace

bool startsLikeXm(const uint8_t* bytes, int32_t count)
{
    return count > 0 && std::memcmp(bytes, xm::identification,
                                    static_cast<size_t>(std::min(count, xm::identificationLength))) == 0;
}

bool parseXm(Module& module, ByteReader& in, LoadNotes& notes)
{
    if (!identify(in, notes))
        return false;
    module.tickCallback = seq::sequencerTick;
    module.rules = &seq::xmRules;
    module.format = SongFormat::xm;
    module.initialGlobalVolume = 64;

    FileLayout file{};
    if (!readHeader(module, file, in, notes))
        return false;

    module.usedPatternCount = countUsedPatterns(module);
    module.patternSlotCount = std::max(file.patternCount, module.usedPatternCount);
    module.patterns = new (std::nothrow) Pattern[static_cast<size_t>(module.patternSlotCount)]();
    module.instruments = new (std::nothrow) Instrument[static_cast<size_t>(module.instrumentCount)]();
    if (!module.patterns || !module.instruments)
        return notes.outOfMemory();

    // Files often end early, leaving out what is empty at their end: what is
    // missing loads as empty, and the notes say what was mended.
    int missing = 0;
    SampleCuts cuts;
    const bool read = file.instrumentsFirst ? readInstrumentsFirst(module, file, missing, cuts, in, notes)
                                            : readPatternsFirst(module, file, missing, cuts, in, notes);
    if (!read)
        return false;
    cuts.finish(notes);
    if (missing == module.instrumentCount && missing > 1)
        notes.repaired("all " + std::to_string(missing) + " instruments are missing from the file: empty");
    else if (missing > 1)
        notes.repaired("the last " + std::to_string(missing) + " instruments are missing from the file: empty");
    else if (missing == 1)
        notes.repaired("the last instrument is missing from the file: empty");
    return true;
}

}  // namespace qz5m::song
