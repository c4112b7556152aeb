/*
 * Reads track and pattern blocks from tokenized source lines into named Track tables and
 * PatternSpec cell grids. readTrack fills a track's rows from explicit "ROW cell" lines or from
 * hits step strings and stores it by name. readPattern builds a rows-by-channels grid, which may
 * start as a copy of an earlier pattern, then fills it from "cell" lines and from channel lines
 * whose placements expand stored tracks through place. Every cell goes through writeTrackRow or
 * write, which record an Overwrite when a note is replaced, while noteInstrument keeps the highest
 * instrument number named and its line. A track must be read before any pattern places it, and
 * patterns must come numbered in order.
 */
#include "tools/songc/arrangement.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "tools/songc/cell_text.h"

namespace qz5m::songc {

namespace {

// Upper bound for track rows, pattern rows and every decimal placement modifier.
constexpr int maxRows = 256;
constexpr uint8_t panningEffect = 8;
// Volume-column code for "set volume 0": volume v is stored as base + v, so 0x10..0x50.
constexpr uint8_t volumeSetBase = 0x10;

// A hits line: "hits x...x.8.x... C-4 01": each character is one row;
// '.' leaves the row alone, 'x' writes the cell, a hex digit d writes it
// with volume (d + 1) * 4.
// Writes one track row, noting a note that an earlier line put there.
void writeTrackRow(Track& track, const std::string& name, int row, const Cell& cell, int line,
                   std::vector<Overwrite>& overwrites) {
    // Only a non-zero note (key off included) counts as lost; a cell with just an instrument or
    // effect is replaced without a report.
    if (track.cells[row].note != 0) {
        overwrites.push_back({line, track.lines[row], track.cells[row], "track " + name + " row " + std::to_string(row)});
    }
    track.cells[row] = cell;
    // The line is kept so that later overwrites, and the origins that place records, can point
    // back at this source line.
    track.lines[row] = line;
}

// Returns the cell the steps write.
Cell readHits(const SourceLine& line, Track& track, const std::string& name, int& row,
              std::vector<Overwrite>& overwrites) {
    // Token 0 is "hits", token 1 the step string, and the cell fields start at token 2.
    if (line.tokens.size() < 3) throw SourceError(line.number, "hits needs a step string and a cell");
    Cell cell;
    try {
        cell = parseCell(line.tokens, 2);
    } catch (const std::invalid_argument& error) {
        // Adds the source line number to the parser's message.
        throw SourceError(line.number, error.what());
    }
    // row is shared across all hits lines of one track (hitsRow in readTrack), so each hits line
    // continues where the previous one stopped.
    for (char step : line.tokens[1]) {
        // Checked before every step, '.' included, so a step string may end exactly on the last
        // row but not pass it.
        if (row >= track.rows) throw SourceError(line.number, "hits run past the track's last row");
        if (step == 'x') {
            writeTrackRow(track, name, row, cell, line.number, overwrites);
        } else if (std::isxdigit(static_cast<unsigned char>(step))) {
            // Maps the digit to a level from 0 to 15: '8' gives level 8, then volume 0x10 + 9 * 4
            // = 0x34 (set volume 36); 'f' gives 0x10 + 64, the maximum.
            int level = std::isdigit(static_cast<unsigned char>(step)) ? step - '0' : std::tolower(step) - 'a' + 10;
            Cell accented = cell;
            // The accent replaces whatever volume column the cell text gave.
            accented.volume = static_cast<uint8_t>(volumeSetBase + (level + 1) * 4);
            writeTrackRow(track, name, row, accented, line.number, overwrites);
        } else if (step != '.') {
            throw SourceError(line.number, std::string("unknown step '") + step + "' in hits (x . or a hex digit)");
        }
        ++row;
    }
    // The unaccented cell is returned; accents change only the volume, so its instrument is the
    // one every step used.
    return cell;
}

bool isBlockEnd(const SourceLine& line) { return line.tokens.size() == 1 && line.tokens[0] == "end"; }

// Scans forward for the block's "end"; meeting a top-level directive first means the end is
// missing, and the error is reported at the block's opening line.
size_t findEnd(const std::vector<SourceLine>& lines, size_t index) {
    const std::string& kind = lines[index].tokens[0];
    for (size_t i = index + 1; i < lines.size(); ++i) {
        if (isBlockEnd(lines[i])) return i;
        if (isTopLevelDirective(lines[i].tokens[0])) {
            throw SourceError(lines[index].number, kind + " has no 'end' before line " + std::to_string(lines[i].number));
        }
    }
    throw SourceError(lines[index].number, kind + " has no 'end'");
}

// One parsed placement; each default leaves the track's cells unchanged.
struct Placement {
    std::string name;
    int transpose = 0;
    int startRow = 0;
    int repeat = 1;
    int volume = -1;      // forced volume on note cells, -1 keep
    int instrument = -1;  // forced instrument on cells that name one, -1 keep
    int panning = -1;     // panning effect on notes that reset it, if they have no effect
    int delay = 0;        // rows; cells pushed past the span wrap to its start
    int attack = -1;      // instrument given to the first note, -1 none
};

// name[+N|-N][@ROW][xN][dN][vVOL][iINS][aINS][pHEX], modifiers in any order.
Placement parsePlacement(const SourceLine& line, const std::string& text) {
    Placement placement;
    // The name ends at the first modifier sign; letter modifiers follow a
    // sign-introduced one or are separated by a colon: "hat:x4" or "bass+5x2".
    size_t nameEnd = text.find_first_of("+-@:");
    placement.name = text.substr(0, nameEnd);
    if (placement.name.empty()) throw SourceError(line.number, "placement '" + text + "' has no track name");
    // With no modifier, nameEnd is npos, which is past the text's end, so the loop below never
    // runs.
    size_t pos = nameEnd;
    // Reads the decimal digits starting at from, leaves to just past them and bounds the value to
    // 0..maxRows; called as number(next, next) it also advances next.
    auto number = [&](size_t from, size_t& to) {
        to = from;
        while (to < text.size() && std::isdigit(static_cast<unsigned char>(text[to]))) ++to;
        if (to == from) throw SourceError(line.number, "placement '" + text + "': a modifier needs a number");
        // No modifier means anything beyond a pattern's rows, and a bound
        // keeps the row arithmetic below within int.
        return static_cast<int>(parseNumber(line, text.substr(from, to - from), 0, maxRows, "placement modifier"));
    };
    while (pos < text.size()) {
        char kind = text[pos];
        size_t next = pos + 1;
        if (kind == ':') {
            pos = next;
            continue;
        }
        if (kind == 'p') {
            // Takes every hex digit that follows, so p must be followed by exactly two: "p80" sets
            // 128, but "p80d2" fails because d and 2 are hex digits too; put p last or follow it
            // with a colon.
            size_t to = next;
            while (to < text.size() && std::isxdigit(static_cast<unsigned char>(text[to]))) ++to;
            if (to - next != 2) throw SourceError(line.number, "placement '" + text + "': p needs two hex digits");
            placement.panning = std::stoi(text.substr(next, 2), nullptr, 16);
            pos = to;
            continue;
        }
        // Every modifier other than p needs a decimal number; when a modifier appears twice, the
        // last one wins, and + and - both set the same transpose.
        int value = number(next, next);
        switch (kind) {
            case '+': placement.transpose = value; break;
            case '-': placement.transpose = -value; break;
            case '@': placement.startRow = value; break;
            case 'x':
                if (value < 1) throw SourceError(line.number, "placement '" + text + "': repeat at least once");
                placement.repeat = value;
                break;
            case 'd': placement.delay = value; break;
            case 'a':
                if (value < 1 || value > 128) throw SourceError(line.number, "placement '" + text + "': bad instrument");
                placement.attack = value;
                break;
            case 'v':
                // The value is already at least 0, so volumes 0..64 pass.
                if (value > 64) throw SourceError(line.number, "placement '" + text + "': volume above 64");
                placement.volume = value;
                break;
            case 'i':
                if (value < 1 || value > 128) throw SourceError(line.number, "placement '" + text + "': bad instrument");
                placement.instrument = value;
                break;
            default:
                throw SourceError(line.number, "placement '" + text + "': unknown modifier '" + std::string(1, kind) + "'");
        }
        pos = next;
    }
    return placement;
}

}  // namespace

size_t Arrangement::readTrack(const std::vector<SourceLine>& lines, size_t index) {
    const SourceLine& head = lines[index];
    // Exactly three tokens: "track", the name and the row count.
    if (head.tokens.size() != 3) throw SourceError(head.number, "expected: track NAME ROWS");
    const std::string& name = head.tokens[1];
    // parsePlacement cuts a name at these characters, so a name containing one could never be
    // placed.
    if (name.find_first_of("+-@:") != std::string::npos) {
        throw SourceError(head.number, "a track name may not contain + - @ or :");
    }
    if (tracks_.count(name)) throw SourceError(head.number, "track '" + name + "' is already defined");
    Track track;
    track.rows = static_cast<int>(parseNumber(head, head.tokens[2], 1, maxRows, "track rows"));
    track.cells.assign(track.rows, Cell{});
    track.lines.assign(track.rows, 0);
    size_t end = findEnd(lines, index);
    int hitsRow = 0;
    for (size_t i = index + 1; i < end; ++i) {
        const SourceLine& line = lines[i];
        // Hits lines and explicit row lines may be mixed; either one may overwrite the other, and
        // the overwrite is reported.
        if (line.tokens[0] == "hits") {
            noteInstrument(readHits(line, track, name, hitsRow, overwrites_).instrument, line.number);
            continue;
        }
        // Any other line starts with a row number in 0..rows-1 followed by the cell fields.
        int row = static_cast<int>(parseNumber(line, line.tokens[0], 0, track.rows - 1, "row"));
        Cell cell;
        try {
            cell = parseCell(line.tokens, 1);
        } catch (const std::invalid_argument& error) {
            throw SourceError(line.number, error.what());
        }
        noteInstrument(cell.instrument, line.number);
        writeTrackRow(track, name, row, cell, line.number, overwrites_);
    }
    // Stored only after the whole block has parsed, so an error leaves no partial track behind.
    tracks_[name] = std::move(track);
    return end + 1;
}

void Arrangement::noteInstrument(int number, int line) {
    // Strictly greater, so the first line that names the highest number is the one kept; 0 (no
    // instrument) and the -1 of an unset placement never change it.
    if (number > highestInstrument_.number) highestInstrument_ = {number, line};
}

void Arrangement::write(PatternSpec& pattern, int patternNumber, int channel, int row, const Cell& cell,
                        CellOrigin origin) {
    // Cells are row-major: with 4 channels, row 2 channel 3 is at index 2 * 4 + 3 = 11.
    size_t at = static_cast<size_t>(row) * channels_ + channel;
    const CellOrigin& before = pattern.origins[at];
    // Editing a copied pattern is what 'like' is for; only this pattern's
    // own notes count as lost.
    if (pattern.cells[at].note != 0 && !before.copied) {
        // For both cells the pattern line that placed a track is preferred; placement 0 marks a
        // direct cell line, which falls back to its own line.
        overwrites_.push_back({origin.placement ? origin.placement : origin.line,
                               before.placement ? before.placement : before.line, pattern.cells[at],
                               "pattern " + std::to_string(patternNumber) + " channel " + std::to_string(channel + 1) +
                                   " row " + std::to_string(row)});
    }
    pattern.cells[at] = cell;
    pattern.origins[at] = origin;
}

void Arrangement::place(const SourceLine& line, const std::string& text, PatternSpec& pattern, int patternNumber,
                        int channel) {
    Placement placement = parsePlacement(line, text);
    // Counted even when no cell of the track takes that instrument.
    noteInstrument(std::max(placement.attack, placement.instrument), line.number);
    auto found = tracks_.find(placement.name);
    if (found == tracks_.end()) throw SourceError(line.number, "unknown track '" + placement.name + "'");
    const Track& track = found->second;
    // Every copy must fit: a 16-row track placed @32 x2 needs a pattern of at least 64 rows, and
    // modifiers bounded by maxRows keep this sum within int.
    if (placement.startRow + placement.repeat * track.rows > pattern.rows) {
        throw SourceError(line.number, "placement '" + text + "' runs past the pattern's last row");
    }
    int span = placement.repeat * track.rows;
    bool firstNote = true;
    for (int copy = 0; copy < placement.repeat; ++copy) {
        for (int r = 0; r < track.rows; ++r) {
            Cell cell = track.cells[r];
            // Empty cells are skipped, so they leave in place what earlier placements on this
            // channel wrote.
            if (cell.empty()) continue;
            // A delayed copy (an echo) keeps to the span: what the delay
            // pushes past its end comes back at its start, as the tail of
            // the phrase played before.
            const int unwrapped = copy * track.rows + r + placement.delay;
            // Example: a 4-row track x2 with d3 has span 8; copy 1 row 3 is unwrapped 4 + 3 + 3 =
            // 10 and lands on startRow + 2. A delay of a whole span or more wraps more than once.
            int row = placement.startRow + unwrapped % span;
            // Empty cells and key offs are neither transposed nor counted as a first note.
            bool hasNote = cell.note != 0 && cell.note != keyOffNote;
            if (hasNote) {
                int note = cell.note + placement.transpose;
                if (note < 1 || note > highestNote) {
                    throw SourceError(line.number, "placement '" + text + "' transposes a note out of range");
                }
                cell.note = static_cast<uint8_t>(note);
                // The first note in track order takes the attack, across all copies, even when a
                // delay wraps it to a later row than other notes.
                if (firstNote && placement.attack >= 0) cell.instrument = static_cast<uint8_t>(placement.attack);
                firstNote = false;
                // Notes without an instrument keep the channel's volume, so
                // only those that reset it (or set their own) need the new one.
                bool setsVolume = cell.instrument != 0 || (cell.volume >= volumeSetBase && cell.volume <= volumeSetBase + 64);
                if (placement.volume >= 0 && setsVolume) cell.volume = static_cast<uint8_t>(volumeSetBase + placement.volume);
                // Likewise panning: an instrument number resets it.
                if (placement.panning >= 0 && cell.instrument != 0 && cell.effect == 0 && cell.param == 0) {
                    cell.effect = panningEffect;
                    cell.param = static_cast<uint8_t>(placement.panning);
                }
            }
            // Runs after the attack, so with both a and i the first note ends up with the i
            // instrument; it also applies to cells that name an instrument without a note.
            if (placement.instrument >= 0 && cell.instrument != 0) {
                cell.instrument = static_cast<uint8_t>(placement.instrument);
            }
            // The last origin field marks a cell that the delay pushed past the span's end and
            // wrapped.
            write(pattern, patternNumber, channel, row, cell,
                  {track.lines[r], line.number, false, placement.name, r, placement.delay, unwrapped >= span});
        }
    }
}

size_t Arrangement::readPattern(const std::vector<SourceLine>& lines, size_t index, std::vector<PatternSpec>& patterns) {
    const SourceLine& head = lines[index];
    // pattern NUMBER "name" ROWS [like NUMBER]
    if (head.tokens.size() != 4 && !(head.tokens.size() == 6 && head.tokens[4] == "like")) {
        throw SourceError(head.number, "expected: pattern NUMBER \"name\" ROWS [like NUMBER]");
    }
    long number = parseNumber(head, head.tokens[1], 0, 255, "pattern number");
    // Numbers must equal the count read so far, so patterns come as 0, 1, 2 and so on.
    if (number != static_cast<long>(patterns.size())) {
        throw SourceError(head.number, "patterns must be numbered in order; expected " + std::to_string(patterns.size()));
    }
    PatternSpec pattern;
    pattern.name = head.tokens[2];
    pattern.rows = static_cast<int>(parseNumber(head, head.tokens[3], 1, maxRows, "pattern rows"));
    pattern.line = head.number;
    pattern.cells.assign(static_cast<size_t>(pattern.rows) * channels_, Cell{});
    pattern.origins.assign(pattern.cells.size(), CellOrigin{});
    if (head.tokens.size() == 6) {
        // The source must be an earlier pattern, in 0..number-1.
        long base = parseNumber(head, head.tokens[5], 0, number - 1, "pattern to copy");
        const PatternSpec& source = patterns[base];
        // Only rows both patterns have are copied: a longer new pattern keeps its extra rows empty
        // and a shorter one drops the source's tail.
        for (int row = 0; row < std::min(pattern.rows, source.rows); ++row) {
            for (int channel = 0; channel < channels_; ++channel) {
                size_t at = static_cast<size_t>(row) * channels_ + channel;
                pattern.cells[at] = source.cells[at];
                pattern.origins[at] = source.origins[at];
                // Marked copied, so that write does not report editing them as an overwrite.
                pattern.origins[at].copied = true;
            }
        }
    }
    size_t end = findEnd(lines, index);
    std::set<int> replaced;  // channels whose copied content has been dropped
    for (size_t i = index + 1; i < end; ++i) {
        const SourceLine& line = lines[i];
        // Cell lines write on top of whatever is there, copied content included, without clearing
        // the channel.
        if (line.tokens[0] == "cell") {
            // cell CHANNEL ROW fields...
            if (line.tokens.size() < 4) throw SourceError(line.number, "expected: cell CHANNEL ROW NOTE [INS VOL EFFECT]");
            // Channels are 1-based in the source and 0-based in the grid.
            int channel = static_cast<int>(parseNumber(line, line.tokens[1], 1, channels_, "channel")) - 1;
            int row = static_cast<int>(parseNumber(line, line.tokens[2], 0, pattern.rows - 1, "row"));
            Cell cell;
            try {
                cell = parseCell(line.tokens, 3);
            } catch (const std::invalid_argument& error) {
                throw SourceError(line.number, error.what());
            }
            noteInstrument(cell.instrument, line.number);
            // Placement 0 in the origin marks a direct cell line.
            write(pattern, static_cast<int>(number), channel, row, cell, {line.number, 0, false, {}, -1, 0, false});
            continue;
        }
        int channel = static_cast<int>(parseNumber(line, line.tokens[0], 1, channels_, "channel")) - 1;
        // The first channel line for a channel clears all its rows, dropping copied cells and any
        // cell lines written earlier to it; a "like" pattern keeps as copied only the channels
        // that no channel line names.
        if (!replaced.count(channel)) {
            replaced.insert(channel);
            for (int row = 0; row < pattern.rows; ++row) {
                pattern.cells[static_cast<size_t>(row) * channels_ + channel] = Cell{};
                pattern.origins[static_cast<size_t>(row) * channels_ + channel] = CellOrigin{};
            }
        }
        // "N -" leaves the channel empty.
        if (line.tokens.size() == 2 && line.tokens[1] == "-") continue;  // channel left empty
        // A bare channel number fails, but only after its channel was cleared above.
        if (line.tokens.size() < 2) throw SourceError(line.number, "a channel line needs at least one track placement");
        // Several placements on one line are laid down left to right; later ones write over
        // earlier ones and those overwrites are reported.
        for (size_t t = 1; t < line.tokens.size(); ++t) place(line, line.tokens[t], pattern, static_cast<int>(number), channel);
    }
    // Stored only after the whole block has parsed, so the next pattern's number check counts it.
    patterns.push_back(std::move(pattern));
    return end + 1;
}

}  // namespace qz5m::songc
