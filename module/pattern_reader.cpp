#include "module/pattern_reader.h"

#include <cstddef>
#include <new>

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

bool readPattern(Pattern& pattern, int16_t channels, ByteReader& in)
{
    in.u32();  // header length: always taken as 9 bytes
    in.u8();   // packing type
    const uint16_t rows = in.u16();
    const uint16_t packedSize = in.u16();
    // Row counts are bounded so that what a few header bytes can make us
    // allocate stays small (at most 256 x 32 cells per pattern).
    if (in.failed() || rows > xm::maxPatternRows)
        return false;
    // A pattern without rows would leave the row step nothing to read; it
    // plays as empty rows, like a pattern the file lacks.
    if (rows == 0)
        return allocateCells(pattern, xm::missingPatternRows, channels);
    if (!allocateCells(pattern, rows, channels))
        return false;
    if (packedSize == 0)
        return true;
    // The packed size is only tested against 0: cells are decoded until the
    // pattern is full. Checking per row keeps a truncated pattern short work.
    for (int32_t row = 0; row < rows; ++row) {
        NoteCell* cells = pattern.cells + static_cast<size_t>(row) * channels;
        for (int16_t channel = 0; channel < channels; ++channel)
            readCell(cells[channel], in);
        if (in.failed())
            return false;
    }
    return true;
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

bool readPatterns(Module& module, int32_t filePatternCount, ByteReader& in)
{
    for (int32_t p = 0; p < filePatternCount; ++p)
        if (!readPattern(module.patterns[p], module.channelCount, in))
            return false;
    for (int32_t p = filePatternCount; p < module.patternSlotCount; ++p)
        if (!allocateCells(module.patterns[p], xm::missingPatternRows, module.channelCount))
            return false;
    return true;
}

}  // namespace qz5m::song
