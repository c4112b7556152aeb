// Instruments: the header with keymap, envelopes, auto-vibrato and fade-out,
// the instrument's sample headers, and its samples' data. Files before
// version 1.04 store the headers of all instruments apart from the data, so
// the two are read by separate steps.
#pragma once

#include <cstdint>

#include "module/byte_reader.h"
#include "module/load_report.h"
#include "module/sample_reader.h"
#include "module/song.h"

namespace qz5m::song {

// What the loader keeps of one instrument between its headers and its data.
struct InstrumentLayout {
    StoredSample kept[instrumentSampleSlots];
    uint64_t skippedBytes;  // the data of the samples after the 16th
};

enum class InstrumentHeaders {
    loaded,   // possibly cut short: what arrived is in the record
    missing,  // the file ended before its sample count: an empty instrument
    refused,  // the notes say why (or out of memory)
};

// Reads the instrument header and the sample headers at the stream's
// position into a zero-filled record; every sample slot is set, also when
// the headers are missing or cut. number (from 1, as pattern cells name
// instruments) names the instrument in the notes.
InstrumentHeaders readInstrumentHeaders(Instrument& instrument, InstrumentLayout& layout, int number,
                                        ByteReader& in, LoadNotes& notes);

// Samples whose data the end of the file cut: the first is named with what
// it lacks; those after it, which receive nothing, are counted in one line.
class SampleCuts {
public:
    void cut(int instrumentNumber, int sampleNumber, uint64_t missingBytes, LoadNotes& notes);
    void finish(LoadNotes& notes) const;

private:
    bool any_ = false;
    int later_ = 0;
};

// Reads the data of the instrument's samples and skips that of the samples
// left out. False when refused (the notes say why) or out of memory; what
// was allocated stays in the record, for release.
bool readInstrumentData(Instrument& instrument, const InstrumentLayout& layout, int number, ByteReader& in,
                        SampleCuts& cuts, LoadNotes& notes);

// Keeps both envelopes within what the envelope stepper may index: at most
// 12 points in use, switched off below 2 points, and the loop and sustain
// switched off when they name a point beyond those in use.
void clampEnvelopes(Instrument& instrument);

// Releases the samples an instrument owns (slots below sampleCount).
void releaseInstrumentSamples(Instrument& instrument);

}  // namespace qz5m::song
