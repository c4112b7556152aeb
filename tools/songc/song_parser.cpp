/*
 * Turns the source text's token lines into a SongSpec, checking each value against the range the
 * image can hold. parseSong walks the lines once. Single-line settings fill the song directly,
 * while instrument, track and pattern blocks go to readInstrument or to the Arrangement, and each
 * returns the index just past its block. The Arrangement exists only once 'channels' has been
 * read. Checks that need the whole file, such as order entries against defined patterns and the
 * highest used instrument, run after the loop, and every failure is a SourceError naming a line.
 */
#include "tools/songc/song_parser.h"

#include <optional>
#include <set>

#include "tools/songc/arrangement.h"

namespace qz5m::songc {

namespace {

// These are the limits the parser enforces; the envelope, order and name limits match the fixed
// slots that xm_image writes.
constexpr int maxChannels = 32;
constexpr int maxInstruments = 128;
constexpr int maxEnvelopePoints = 12;
constexpr int maxOrder = 256;
constexpr long maxFadeout = 4095;
constexpr size_t songNameBytes = 20;
constexpr size_t instrumentNameBytes = 22;

// A name the image stores in a fixed field: longer ones would be cut.
const std::string& fittingName(const SourceLine& line, const std::string& name, size_t bytes, const char* what) {
    // A long name is refused rather than cut: a 23-byte instrument name reports "is 23 bytes; at
    // most 22 fit".
    if (name.size() > bytes) {
        throw SourceError(line.number, std::string(what) + " '" + name + "' is " + std::to_string(name.size()) +
                                           " bytes; at most " + std::to_string(bytes) + " fit");
    }
    return name;
}

void expectCount(const SourceLine& line, size_t count, const char* usage) {
    // The count includes the directive word itself, so 'volume 40' has a count of 2.
    if (line.tokens.size() != count) throw SourceError(line.number, std::string("expected: ") + usage);
}

// "volenv 0,64 10,32 40,0 sustain 1 loop 1 2"
EnvelopeSpec parseEnvelope(const SourceLine& line) {
    EnvelopeSpec envelope;
    // Points are the leading tokens that hold a comma, and the first token without one begins the
    // sustain and loop words. The example above gives (0,64), (10,32) and (40,0) with last = 2, so
    // 'sustain 1' and 'loop 1 2' are in range.
    size_t i = 1;
    for (; i < line.tokens.size(); ++i) {
        const std::string& token = line.tokens[i];
        size_t comma = token.find(',');
        if (comma == std::string::npos) break;
        long tick = parseNumber(line, token.substr(0, comma), 0, 65535, "envelope tick");
        long level = parseNumber(line, token.substr(comma + 1), 0, 64, "envelope level");
        // Ticks must rise strictly, so two points on the same tick are refused rather than merged.
        if (!envelope.points.empty() && tick <= envelope.points.back().tick) {
            throw SourceError(line.number, "envelope ticks must rise from point to point");
        }
        envelope.points.push_back({static_cast<uint16_t>(tick), static_cast<uint16_t>(level)});
    }
    // A line whose first token has no comma ends up here with zero points.
    if (envelope.points.size() < 2) throw SourceError(line.number, "an envelope needs at least two points tick,level");
    if (envelope.points.size() > maxEnvelopePoints) throw SourceError(line.number, "an envelope has at most 12 points");
    if (envelope.points.front().tick != 0) throw SourceError(line.number, "an envelope starts at tick 0");
    int last = static_cast<int>(envelope.points.size()) - 1;
    // Sustain and loop may come in either order and may repeat, with a later one overwriting the
    // earlier. A 'sustain' with no number after it falls to the error branch.
    while (i < line.tokens.size()) {
        const std::string& word = line.tokens[i];
        if (word == "sustain" && i + 1 < line.tokens.size()) {
            envelope.sustain = static_cast<int>(parseNumber(line, line.tokens[i + 1], 0, last, "sustain point"));
            i += 2;
        } else if (word == "loop" && i + 2 < line.tokens.size()) {
            envelope.loopStart = static_cast<int>(parseNumber(line, line.tokens[i + 1], 0, last, "loop start point"));
            // The loop end's lower bound is the loop start, so 'loop 2 1' is refused while 'loop 1
            // 1' passes.
            envelope.loopEnd = static_cast<int>(parseNumber(line, line.tokens[i + 2], envelope.loopStart, last, "loop end point"));
            i += 3;
        } else {
            throw SourceError(line.number, "after the points: 'sustain P' and/or 'loop A B'");
        }
    }
    return envelope;
}

// Reads the block whose head is at index and returns the index just past its 'end'. Settings may
// come in any order, a repeated one overwrites the earlier, and unset ones keep InstrumentSpec's
// defaults.
size_t readInstrument(const std::vector<SourceLine>& lines, size_t index, SongSpec& song) {
    const SourceLine& head = lines[index];
    expectCount(head, 3, "instrument NUMBER \"name\"");
    InstrumentSpec instrument;
    instrument.number = static_cast<int>(parseNumber(head, head.tokens[1], 1, maxInstruments, "instrument number"));
    // Numbers must run 1, 2, 3 and so on, so each instrument lands at vector index number - 1.
    // Declaring instrument 3 when only one is defined reports "expected 2".
    if (instrument.number != static_cast<int>(song.instruments.size()) + 1) {
        throw SourceError(head.number, "instruments must be numbered in order; expected " +
                                           std::to_string(song.instruments.size() + 1));
    }
    instrument.name = fittingName(head, head.tokens[2], instrumentNameBytes, "the instrument name");
    instrument.line = head.number;
    bool hasData = false;
    size_t i = index + 1;
    for (; i < lines.size(); ++i) {
        const SourceLine& line = lines[i];
        const std::string& key = line.tokens[0];
        // An 'end' with extra tokens does not close the block; it falls through to "unknown
        // instrument setting".
        if (key == "end" && line.tokens.size() == 1) break;
        // A song-level word here means the block ran on without 'end', and the error names the
        // instrument's head line.
        if (isTopLevelDirective(key)) {
            throw SourceError(head.number, "instrument " + std::to_string(instrument.number) + " has no 'end' before line " +
                                               std::to_string(line.number));
        }
        if (key == "data") {
            expectCount(line, 3, "data OFFSET FRAMES");
            instrument.dataOffset = static_cast<uint32_t>(parseNumber(line, line.tokens[1], 0, 999999999, "data offset"));
            instrument.frames = static_cast<uint32_t>(parseNumber(line, line.tokens[2], 0, 99999999, "frames"));
            hasData = true;
        } else if (key == "volume") {
            expectCount(line, 2, "volume 0..64");
            instrument.volume = static_cast<uint8_t>(parseNumber(line, line.tokens[1], 0, 64, "volume"));
        } else if (key == "panning") {
            expectCount(line, 2, "panning 0..255");
            instrument.panning = static_cast<uint8_t>(parseNumber(line, line.tokens[1], 0, 255, "panning"));
        } else if (key == "tune") {
            expectCount(line, 3, "tune RELATIVE_NOTE FINETUNE");
            instrument.relativeNote = static_cast<int8_t>(parseNumber(line, line.tokens[1], -96, 96, "relative note"));
            instrument.finetune = static_cast<int8_t>(parseNumber(line, line.tokens[2], -128, 127, "finetune"));
        } else if (key == "loop") {
            // 'loop none' clears only the kind; an earlier start and length stay, but the sample
            // header ignores them when the kind is none.
            if (line.tokens.size() == 2 && line.tokens[1] == "none") {
                instrument.loop = LoopKind::none;
            } else {
                expectCount(line, 4, "loop none | loop forward|pingpong START LENGTH (frames)");
                if (line.tokens[1] == "forward") {
                    instrument.loop = LoopKind::forward;
                } else if (line.tokens[1] == "pingpong") {
                    instrument.loop = LoopKind::pingPong;
                } else {
                    throw SourceError(line.number, "loop kind is none, forward or pingpong");
                }
                instrument.loopStart = static_cast<uint32_t>(parseNumber(line, line.tokens[2], 0, 99999999, "loop start"));
                instrument.loopLength = static_cast<uint32_t>(parseNumber(line, line.tokens[3], 1, 99999999, "loop length"));
            }
        } else if (key == "volenv") {
            instrument.volumeEnvelope = parseEnvelope(line);
        } else if (key == "panenv") {
            instrument.panningEnvelope = parseEnvelope(line);
        } else if (key == "fadeout") {
            expectCount(line, 2, "fadeout 0..4095");
            instrument.fadeout = static_cast<uint16_t>(parseNumber(line, line.tokens[1], 0, maxFadeout, "fadeout"));
        } else if (key == "unpitched") {
            expectCount(line, 1, "unpitched");
            instrument.pitched = false;
        } else if (key == "autovibrato") {
            expectCount(line, 5, "autovibrato sine|square|rampdown|rampup SWEEP DEPTH RATE");
            // The stored vibrato type is the word's position in this list: 0 for sine up to 3 for
            // rampup.
            static const char* types[] = {"sine", "square", "rampdown", "rampup"};
            int type = -1;
            for (int t = 0; t < 4; ++t) {
                if (line.tokens[1] == types[t]) type = t;
            }
            if (type < 0) throw SourceError(line.number, "auto-vibrato type is sine, square, rampdown or rampup");
            instrument.vibratoType = static_cast<uint8_t>(type);
            instrument.vibratoSweep = static_cast<uint8_t>(parseNumber(line, line.tokens[2], 0, 255, "sweep"));
            instrument.vibratoDepth = static_cast<uint8_t>(parseNumber(line, line.tokens[3], 0, 15, "depth"));
            instrument.vibratoRate = static_cast<uint8_t>(parseNumber(line, line.tokens[4], 0, 63, "rate"));
        } else {
            throw SourceError(line.number, "unknown instrument setting '" + key + "'");
        }
    }
    // Running out of lines means the file ended inside the block.
    if (i == lines.size()) throw SourceError(head.number, "instrument has no 'end'");
    if (!hasData) throw SourceError(head.number, "instrument needs 'data OFFSET FRAMES' (where its sample data must lie)");
    // Each value is at most 99999999, so the sum cannot wrap. With frames 1000, 'loop forward 900
    // 200' ends at 1100 and is refused, while 'loop forward 900 100' ends exactly at 1000 and
    // passes.
    if (instrument.loop != LoopKind::none && instrument.loopStart + instrument.loopLength > instrument.frames) {
        throw SourceError(head.number, "the loop ends past the sample's last frame");
    }
    song.instruments.push_back(std::move(instrument));
    return i + 1;
}

}  // namespace

// Repeated 'order' and 'unstored' lines append; most other repeated settings overwrite, but
// 'channels' may appear only once.
SongSpec parseSong(const std::string& text) {
    std::vector<SourceLine> lines = splitSourceLines(text);
    SongSpec song;
    std::set<int> unstored;
    std::optional<Arrangement> arrangement;
    int orderLine = 0;
    int restartLine = 0;
    int unstoredLine = 0;
    size_t i = 0;
    while (i < lines.size()) {
        const SourceLine& line = lines[i];
        const std::string& key = line.tokens[0];
        if (key == "song") {
            expectCount(line, 2, "song \"name\"");
            song.name = fittingName(line, line.tokens[1], songNameBytes, "the song name");
        } else if (key == "tracker") {
            expectCount(line, 2, "tracker \"name\"");
            song.tracker = fittingName(line, line.tokens[1], songNameBytes, "the tracker name");
        } else if (key == "channels") {
            expectCount(line, 2, "channels COUNT");
            // The Arrangement is built from the channel count, so a second 'channels' line is
            // refused even before any track.
            if (arrangement) throw SourceError(line.number, "channels must be set once, before any track");
            song.channels = static_cast<int>(parseNumber(line, line.tokens[1], 1, maxChannels, "channels"));
            arrangement.emplace(song.channels);
        } else if (key == "speed") {
            expectCount(line, 2, "speed TICKS");
            song.speed = static_cast<int>(parseNumber(line, line.tokens[1], 1, 31, "speed"));
        } else if (key == "bpm") {
            expectCount(line, 2, "bpm BEATS");
            song.bpm = static_cast<int>(parseNumber(line, line.tokens[1], 32, 255, "bpm"));
        } else if (key == "restart") {
            expectCount(line, 2, "restart ORDER_POSITION");
            song.restart = static_cast<int>(parseNumber(line, line.tokens[1], 0, maxOrder - 1, "restart"));
            // Kept so that the later check against the order list's length can name this line.
            restartLine = line.number;
        } else if (key == "frequencies") {
            expectCount(line, 2, "frequencies linear|amiga");
            if (line.tokens[1] != "linear" && line.tokens[1] != "amiga") {
                throw SourceError(line.number, "frequencies are linear or amiga");
            }
            song.linear = line.tokens[1] == "linear";
        } else if (key == "image") {
            expectCount(line, 2, "image SIZE_IN_BYTES");
            song.imageSize = static_cast<uint32_t>(parseNumber(line, line.tokens[1], 1, 999999999, "image size"));
        } else if (key == "unstored") {
            // Only the last 'unstored' line is remembered for messages, and the set merges
            // repeated numbers.
            unstoredLine = line.number;
            for (size_t t = 1; t < line.tokens.size(); ++t) {
                unstored.insert(static_cast<int>(parseNumber(line, line.tokens[t], 0, 255, "pattern number")));
            }
        } else if (key == "order") {
            // Entries from every 'order' line are appended, and the last such line is the one
            // named in messages.
            orderLine = line.number;
            for (size_t t = 1; t < line.tokens.size(); ++t) {
                song.order.push_back(static_cast<int>(parseNumber(line, line.tokens[t], 0, 255, "order entry")));
            }
        } else if (key == "instrument") {
            i = readInstrument(lines, i, song);
            // Blocks return the next line index themselves, so the loop's ++i is skipped.
            continue;
        } else if (key == "track" || key == "pattern") {
            if (!arrangement) throw SourceError(line.number, "set 'channels' before tracks and patterns");
            i = key == "track" ? arrangement->readTrack(lines, i) : arrangement->readPattern(lines, i, song.patterns);
            continue;
        } else {
            throw SourceError(line.number, "unknown directive '" + key + "'");
        }
        ++i;
    }

    if (arrangement) song.overwrites = arrangement->overwrites();
    // Missing directives have no line of their own, so they are reported at the last source line,
    // or at 0 for an empty text.
    int last = lines.empty() ? 0 : lines.back().number;
    if (song.channels == 0) throw SourceError(last, "the song needs 'channels'");
    if (song.order.empty()) throw SourceError(last, "the song needs an 'order' list");
    if (song.order.size() > maxOrder) throw SourceError(orderLine, "the order list holds at most 256 entries");
    // This is checked only now because 'restart' may come before 'order'. For example, order 0 1 2
    // with restart 3 reports "lies beyond the order list (3 entries)".
    if (song.restart >= static_cast<int>(song.order.size())) {
        throw SourceError(restartLine, "restart " + std::to_string(song.restart) + " lies beyond the order list (" +
                                           std::to_string(song.order.size()) +
                                           (song.order.size() == 1 ? " entry)" : " entries)"));
    }
    if (song.imageSize == 0) throw SourceError(last, "the song needs 'image SIZE' (the exact size of the image)");
    // Defined patterns take the numbers 0 to stored - 1. With 3 defined patterns, 'order 0 1 5'
    // needs 'unstored 5', and 'unstored 2' is refused because pattern 2 is defined.
    int stored = static_cast<int>(song.patterns.size());
    for (int entry : song.order) {
        if (entry >= stored && !unstored.count(entry)) {
            throw SourceError(orderLine, "order names pattern " + std::to_string(entry) +
                                             ", which is neither defined nor declared 'unstored'");
        }
    }
    for (int number : unstored) {
        if (number < stored) throw SourceError(unstoredLine, "pattern " + std::to_string(number) + " is declared unstored but defined");
    }
    // The arrangement is set here: 'channels' is the only line that sets song.channels and it
    // builds the Arrangement, and a zero channel count has already thrown.
    const InstrumentUse& used = arrangement->highestInstrument();
    if (used.number > static_cast<int>(song.instruments.size())) {
        throw SourceError(used.line, "instrument " + std::to_string(used.number) + " is not defined (the song defines " +
                                         std::to_string(song.instruments.size()) + ")");
    }
    return song;
}

}  // namespace qz5m::songc
