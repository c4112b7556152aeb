// --mix-report: one pass of a song rendered channel by channel and heard
// as a whole: per section of the order list, each channel's level, its share
// of the cells where it is the loudest, its share of the low end, and the
// mix's loudness; channels a listener can hardly hear are flagged.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mix_analysis.h"
#include "module/song.h"

namespace qz5m::render {

// A section: a name and the order position it starts at; it runs to the
// next section's start.
struct MixSection {
    std::string name;
    int32_t firstOrder = 0;
};

// "intro=0,build=4,6": names with their first order position, rising from
// 0; a position alone is named after itself. An error message, or empty.
std::string parseMixSections(std::string_view text, std::vector<MixSection>& sections);

// Octave band levels (dB against the whole, by octaveCentres) of a
// reference the mix is compared with; a reference may give only some.
using ReferenceBands = std::array<std::optional<double>, octaveCentres.size()>;

// A reference: a WAV file (16-bit or 24-bit PCM, or 32-bit float), measured
// as the mix is; or a text file of "CENTRE LEVEL" lines ("63 -5.5", '#'
// begins a comment), for references kept only as figures. An error
// message, or empty.
std::string readReference(const std::string& path, ReferenceBands& bands);

// Per band, the median of the references that give it.
ReferenceBands referenceMedians(const std::vector<ReferenceBands>& references);

// A channel heard through an order position in which it starts no note.
struct HeldNote {
    std::size_t position = 0;  // index into the positions as played
    int32_t channel = 0;       // 0-based
    double level = 0;          // its mean square over the position
};

// Each channel heard at both ends of an order position in which it starts
// nothing: a note held through it.
std::vector<HeldNote> heldNotes(const MixFigures& figures, const std::vector<int64_t>& positionStarts,
                                const std::vector<uint32_t>& positionNotes, uint32_t channels);

struct MixReportSettings {
    int64_t frames = 0;
    std::vector<MixSection> sections;  // none: one per order position
    uint32_t channels = ~0u;           // bit c: channel c + 1 is part of the mix
    double minimumShare = 0.40;        // flag a channel whose share above the mix is less
    bool progress = false;
    std::vector<std::string> referenceNames;
    std::vector<ReferenceBands> references;  // the octave bands are compared with their medians
};

// Renders and measures; the sections as used (the default, or the given ones
// checked against the song). Empty error on success.
struct MixReport {
    std::vector<MixSection> sections;
    int songLength = 0;
    MixFigures figures;
    // Each order position as played, in the order played: where it starts
    // and the pattern it plays, and how like an earlier one it sounds.
    struct Position {
        int32_t order = 0;
        int32_t pattern = 0;
    };
    std::vector<Position> positions;
    std::vector<Resemblance> resemblances;     // beat by beat, as written
    std::vector<Resemblance> barResemblances;  // bar by bar, in any key
    std::vector<HeldNote> held;
    std::string error;
    bool sectionsWrong = false;  // the error is the command line's
};
MixReport measureMix(song::Module& module, const MixReportSettings& settings, std::FILE* errors);

// The report as printed, for songName.
std::string formatMixReport(const std::string& songName, const MixReport& report, const MixReportSettings& settings);

}  // namespace qz5m::render
