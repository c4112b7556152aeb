#include "module/pattern_reader.h"

#include <cstddef>
#include <new>
#include <string>

#include "module/xm_format.h"

namespace qz5m::song {

namespace {

void readCell(NoteCell& cell, ByteReader& in)
{
    const uint8_t first = in.u8();
    if (first & xm::packedCell) {
        if (first & xm::packedNote)
            cell.note = in.u8();
        if (first & xm::packedInstrument)
            cell.instrument = in.u8();
        if (first & xm::packedVolume)
            cell.volume = in.u8();
        if (first & xm::packedEffect)
            cell.effect = in.u8();
        if (first & xm::packedParam)
            cell.param = in.u8();
    } else {
        cell.note = first;
        cell.instrument = in.u8();
        cell.volume = in.u8();
        cell.effect = in.u8();
        cell.param = in.u8();
    }
    if (cell.note == xm::fileKeyOffNote)
        cell.note = keyOffNote;
    if (cell.instrument > xm::highestInstrumentNumber)
        cell.instrument = 0;
}

bool allocateCells(Pattern& pattern, int32_t rows, int16_t channels)
{
    pattern.rowCount = rows;
    pattern.cells = new (std::nothrow) NoteCell[static_cast<size_t>(rows) * channels]();
    return pattern.cells != nullptr;
}

enum class PatternRead { complete, cutShort, missing, refused, outOfMemory };

PatternRead readPattern(Pattern& pattern, int32_t number, int16_t channels, bool shortHeader, int32_t& cutRow,
                        ByteReader& in, LoadNotes& notes)
{
    const int64_t start = in.tell();
    const int32_t fieldsLength = shortHeader ? xm::patternHeaderLength102 : xm::patternHeaderLength;
    uint8_t header[xm::patternHeaderLength];
    if (!in.read(header, fieldsLength))
        return PatternRead::missing;
    // Byte 4 is the packing type, not used. Version 1.02 stores rows - 1 in
    // one byte.
    const uint32_t length = littleEndian32(header);
    const uint32_t rows = shortHeader ? header[5] + 1u : littleEndian16(header + 5);
    const uint16_t packedSize = littleEndian16(header + fieldsLength - 2);
    // Row counts are bounded so that what a few header bytes can make us
    // allocate stays small (at most 256 x 32 cells per pattern).
    if (rows > xm::maxPatternRows) {
        notes.refuse("pattern " + std::to_string(number) + " has " + std::to_string(rows) +
                     " rows; at most 256 can play");
        return PatternRead::refused;
    }
    // A longer header (some writers add fields) is skipped to the length it
    // gives; a shorter one cannot hold its own fields and is taken as usual.
    if (length > static_cast<uint32_t>(fieldsLength))
        in.seekTo(start + length);
    // A pattern without rows would leave the row step nothing to read; it
    // plays as empty rows, like a pattern the file lacks.
    if (rows == 0)
        return allocateCells(pattern, xm::missingPatternRows, channels) ? PatternRead::complete
                                                                        : PatternRead::outOfMemory;
    if (!allocateCells(pattern, static_cast<int32_t>(rows), channels))
        return PatternRead::outOfMemory;
    if (packedSize == 0)
        return PatternRead::complete;
    // The packed size is only tested against 0: cells are decoded until the
    // pattern is full. A pattern the end of the file cuts keeps the cells
    // (and fields) that arrived; the rest stay empty.
    for (uint32_t row = 0; row < rows; ++row) {
        NoteCell* cells = pattern.cells + static_cast<size_t>(row) * channels;
        for (int16_t channel = 0; channel < channels; ++channel)
            readCell(cells[channel], in);
        if (in.failed()) {
            cutRow = static_cast<int32_t>(row);
            return PatternRead::cutShort;
        }
    }
    return PatternRead::complete;
}

std::string patternRange(int32_t first, int32_t last)
{
    if (first == last)
        return "pattern " + std::to_string(first) + " is";
    return "patterns " + std::to_string(first) + " to " + std::to_string(last) + " are";
}

}  // namespace

int32_t countUsedPatterns(const Module& module)
{
    int32_t used = 0;
    for (int32_t position = 0; position < module.songLength && position < xm::orderTableLength; ++position)
        if (module.orderTable[position] >= used)
            used = module.orderTable[position] + 1;
    return used;
}

bool readPatterns(Module& module, int32_t filePatternCount, bool shortHeaders, ByteReader& in, LoadNotes& notes)
{
    int32_t p = 0;
    for (; p < filePatternCount; ++p) {
        int32_t cutRow = 0;
        const PatternRead read = readPattern(module.patterns[p], p, module.channelCount, shortHeaders, cutRow, in, notes);
        if (read == PatternRead::refused)
            return false;
        if (read == PatternRead::outOfMemory)
            return notes.outOfMemory();
        if (read == PatternRead::missing)
            break;
        if (read == PatternRead::cutShort)
            notes.repaired("pattern " + std::to_string(p) + " is cut short in row " + std::to_string(cutRow) +
                           ": the rest is empty");
    }
    // Nothing of the song's patterns arrived: there is nothing to mend.
    if (p == 0 && filePatternCount > 0)
        return notes.refuse("the file ends before its first pattern");
    if (p < filePatternCount)
        notes.repaired(patternRange(p, filePatternCount - 1) + " missing from the file: 64 empty rows");
    for (; p < module.patternSlotCount; ++p)
        if (!allocateCells(module.patterns[p], xm::missingPatternRows, module.channelCount))
            return notes.outOfMemory();
    return true;
}

}  // namespace qz5m::song
