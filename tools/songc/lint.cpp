#include "tools/songc/lint.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "tools/songc/cell_text.h"

namespace qz5m::songc {

namespace {

// Effects by their stored number, and volume-column commands by their base.
constexpr uint8_t effectPortaUp = 1;
constexpr uint8_t effectPortaDown = 2;
constexpr uint8_t effectTonePorta = 3;
constexpr uint8_t effectTonePortaVolumeSlide = 5;
constexpr uint8_t effectVibratoVolumeSlide = 6;
constexpr uint8_t effectVolumeSlide = 0xA;
constexpr uint8_t effectJump = 0xB;
constexpr uint8_t effectSetVolume = 0xC;
constexpr uint8_t effectBreak = 0xD;
constexpr uint8_t effectExtended = 0xE;
constexpr uint8_t effectSpeed = 0xF;
constexpr uint8_t effectKeyOff = 20;         // K
constexpr uint8_t effectExtraFinePorta = 33; // X
constexpr uint8_t firstTempoValue = 0x20;    // F: below sets the speed, from here the BPM
constexpr uint8_t volumeSetBase = 0x10;      // 0x10..0x50
constexpr uint8_t volumeSetLast = 0x50;
constexpr uint8_t volumeSlideFirst = 0x60;   // slides and fine slides, 0x60..0x9F
constexpr uint8_t volumeSlideLast = 0x9F;
constexpr uint8_t volumePorta = 0xF0;
constexpr int unitsPerSemitone = 64;         // linear periods
constexpr int fadeoutStart = 65536;
constexpr int unstoredPatternRows = 64;      // the player plays a missing pattern as 64 empty rows
constexpr double middleRate = 8363.0;        // playback rate of C-4 at relative note 0
constexpr long never = LONG_MAX / 4;
constexpr int rowsPerBeat = 4;               // a row is a sixteenth
// Below this volume a note is not heard as a pitch against another (-24 dB).
constexpr int audibleVolume = 4;
// A slide that stops further than this from a semitone is heard out of tune.
constexpr double landingCents = 15.0;
// A decaying note rings against a new chord until it falls under this part
// of full level (volume times envelope, -18 dB).
constexpr double ringingLevel = 8.0;  // of 64

bool playsNote(uint8_t note) { return note >= 1 && note <= highestNote; }

struct ChannelState {
    int instrument = 0;        // 1-based; 0 none yet
    bool started = false;
    long envelopeTick = 0;     // song tick the envelope and volume were last reset
    long triggerTick = 0;      // song tick the sample last started
    int note = 0;              // the note that started it
    bool released = false;
    long releaseTick = 0;
    int releaseLine = 0;
    int volume = -1;           // -1 while a slide makes it unknown
    int pitch = 0;             // linear units: note * 64
    int target = 0;
    int portaSpeed = 0;
    bool gliding = false;
    int glideLine = 0;
    std::string glideWhere;
    int lastLine = 0;          // the last line that started or released a note here
    std::string lastWhere;
    // Portamento up and down: each form keeps its own memory.
    uint8_t slideUp = 0, slideDown = 0, fineUp = 0, fineDown = 0, extraFineUp = 0, extraFineDown = 0;
    bool sliding = false;      // in a run of rows that carry a portamento up or down
    int slideFrom = 0;         // pitch where the run began
    int slideLine = 0;         // the run's last row
    std::string slideWhere;
    // Where the last run ended, until what follows shows how long it was held.
    bool landing = false;
    int landPitch = 0;
    long landTick = 0;
    int landFrom = 0;
    int landLine = 0;
    std::string landWhere;
    // The steady pitch sounding now, for the clash check.
    bool holding = false;
    size_t segment = 0;        // index into the linter's segments
    bool hangWarned = false;   // the note now sounding has been reported as hanging
    // An echo's key-off that its delay wrapped to the start of the pattern,
    // before the notes it was written to end.
    bool wrappedOff = false;
    long wrappedOffTick = 0;
    int wrappedOffRow = 0;
    int wrappedOffDelay = 0;
    int wrappedOffLine = 0;
    std::string wrappedOffWhere;
};

// A stretch of one steady, pitched note on one channel.
struct Segment {
    int channel = 0;
    long start = 0, end = 0;   // song ticks; a pluck ends where it falls under half its top
    long ringEnd = 0;          // a decaying note rings on, quieter, until here
    bool decays = false;       // a pluck, or a sample without loop or envelope
    int pitch = 0;             // semitones (note numbers)
    int volume = -1;           // -1: a slide made it unknown
    long beat = 24;            // ticks in a beat when it started
    int line = 0;
    std::string where;
};

class Linter {
public:
    explicit Linter(const SongSpec& song) : song_(song), channels_(static_cast<size_t>(song.channels)) {}

    std::vector<LintWarning> run();

private:
    const InstrumentSpec* instrument(int number) const {
        if (number < 1 || number > static_cast<int>(song_.instruments.size())) return nullptr;
        return &song_.instruments[static_cast<size_t>(number) - 1];
    }
    double tickSeconds() const { return 2.5 / bpm_; }
    long silentAt(const ChannelState& c) const;
    long tailAt(const ChannelState& c) const;
    long ringAt(const ChannelState& c) const;
    bool decays(const ChannelState& c) const;
    bool sounding(const ChannelState& c) const { return c.started && !c.released && silentAt(c) > now_; }
    void enterPattern(const PatternSpec& pattern, int patternNumber, int order, int startRow);
    void leavePattern();
    void checkPreEcho(const Cell& cell, const CellOrigin& origin, int line, const std::string& where);
    int rowsToNextNote(const PatternSpec& pattern, int row, int channel) const;
    void playCell(const PatternSpec& pattern, int patternNumber, int row, int channel);
    void warn(int line, std::string message) { warnings_.push_back({line, std::move(message)}); }
    void startHolding(ChannelState& c, int channel, int line, const std::string& where);
    void stopHolding(ChannelState& c, long tick);
    void settleLanding(ChannelState& c, long tick);
    void endSlideRun(ChannelState& c, int channel);
    void findClashes();
    std::string where(const PatternSpec& pattern, int patternNumber, int row, int channel) const;

    const SongSpec& song_;
    std::vector<ChannelState> channels_;
    std::vector<LintWarning> warnings_;
    std::vector<Segment> segments_;
    std::map<long, std::vector<int>> noteStarts_;  // song tick: the notes started then, on any channel
    long now_ = 0;  // song ticks
    int speed_ = 6;
    int bpm_ = 125;
};

// The song tick at which the channel's sound has ended for certain: the
// sample ran out, the envelope reached its final 0, the release faded, or
// the volume is 0. `never` while it may still sound.
long Linter::silentAt(const ChannelState& c) const {
    const InstrumentSpec* setup = instrument(c.instrument);
    if (!c.started || !setup || setup->frames == 0 || c.volume == 0) return c.triggerTick;
    long end = never;
    if (setup->loop == LoopKind::none) {
        int realNote = c.note + setup->relativeNote - 1;
        double rate = middleRate * std::pow(2.0, (realNote * 64 + setup->finetune / 2 - 3072) / 768.0);
        end = std::min(end, c.triggerTick + static_cast<long>(std::ceil(setup->frames / rate / tickSeconds())));
    }
    const EnvelopeSpec& envelope = setup->volumeEnvelope;
    if (envelope.points.empty()) {
        if (c.released) end = std::min(end, c.releaseTick);
        return end;
    }
    long lastTick = envelope.points.back().tick;
    bool endsSilent = envelope.points.back().level == 0 && envelope.loopStart < 0;
    if (endsSilent) {
        if (envelope.sustain < 0) {
            end = std::min(end, c.envelopeTick + lastTick);
        } else if (c.released) {
            long held = std::min<long>(c.releaseTick - c.envelopeTick, envelope.points[envelope.sustain].tick);
            end = std::min(end, c.releaseTick + lastTick - held);
        }
    }
    if (c.released && setup->fadeout > 0) end = std::min(end, c.releaseTick + (fadeoutStart + setup->fadeout - 1) / setup->fadeout);
    return end;
}

// A steady note begins on the channel (a pitched instrument that can sound).
void Linter::startHolding(ChannelState& c, int channel, int line, const std::string& where) {
    stopHolding(c, now_);
    const InstrumentSpec* setup = instrument(c.instrument);
    if (!c.started || !setup || !setup->pitched || setup->frames == 0 || c.released) return;
    Segment s;
    s.channel = channel;
    s.start = now_;
    s.pitch = static_cast<int>(std::lround(static_cast<double>(c.pitch) / unitsPerSemitone));
    s.volume = c.volume;
    s.beat = static_cast<long>(rowsPerBeat) * speed_;
    s.decays = decays(c);
    s.line = line;
    s.where = where;
    c.holding = true;
    c.segment = segments_.size();
    segments_.push_back(std::move(s));
}

// The steady note stops sounding: its key-off, the next note, a glide, or
// its sound ending earlier on its own.
void Linter::stopHolding(ChannelState& c, long tick) {
    if (!c.holding) return;
    c.holding = false;
    Segment& s = segments_[c.segment];
    s.end = std::max(s.start, std::min({tick, silentAt(c), tailAt(c)}));
    s.ringEnd = std::max(s.start, std::min({tick, silentAt(c), ringAt(c)}));
}

// The tick, counted from the envelope's start, where an envelope without
// sustain or loop falls under `level` after its top; -1 when it never does.
long envelopeFallsUnder(const EnvelopeSpec& envelope, double level) {
    const auto& points = envelope.points;
    int top = 0;
    size_t peak = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].level > top) top = points[i].level, peak = i;
    }
    for (size_t i = peak + 1; i < points.size(); ++i) {
        const EnvelopePoint &a = points[i - 1], &b = points[i];
        if (b.level >= level) continue;
        // Where the segment from a to b falls through the level.
        double through = a.level == b.level ? 0.0 : (a.level - level) / double(a.level - b.level);
        return a.tick + static_cast<long>(std::ceil(through * (b.tick - a.tick)));
    }
    return -1;
}

bool isPluck(const EnvelopeSpec& envelope) {
    return !envelope.points.empty() && envelope.sustain < 0 && envelope.loopStart < 0;
}

int topLevel(const EnvelopeSpec& envelope) {
    int top = 0;
    for (const EnvelopePoint& point : envelope.points) top = std::max<int>(top, point.level);
    return top;
}

// A note whose volume envelope has no sustain point fades on its own (a
// pluck): once the envelope is below half its top (-6 dB) its tail is no
// longer heard as a held pitch. `never` for other envelopes.
long Linter::tailAt(const ChannelState& c) const {
    const InstrumentSpec* setup = instrument(c.instrument);
    if (!setup || !isPluck(setup->volumeEnvelope)) return never;
    long at = envelopeFallsUnder(setup->volumeEnvelope, topLevel(setup->volumeEnvelope) / 2.0);
    return at < 0 ? never : c.envelopeTick + at;
}

// A note that decays on its own: a pluck, or a sample played once through
// without an envelope.
bool Linter::decays(const ChannelState& c) const {
    const InstrumentSpec* setup = instrument(c.instrument);
    if (!setup) return false;
    return isPluck(setup->volumeEnvelope) || (setup->volumeEnvelope.points.empty() && setup->loop == LoopKind::none);
}

// Where a decaying note, its volume and envelope together, falls under an
// eighth of full level (-18 dB): until then it still rings against what
// starts around it. `never` while only its sound's end silences it.
long Linter::ringAt(const ChannelState& c) const {
    const InstrumentSpec* setup = instrument(c.instrument);
    if (!setup) return never;
    const double volume = c.volume < 0 ? 64.0 : c.volume;
    const double level = ringingLevel * 64.0 / std::max(volume, 1.0);  // of the envelope's 0..64
    if (!isPluck(setup->volumeEnvelope)) return volume >= ringingLevel ? never : c.triggerTick;
    long at = envelopeFallsUnder(setup->volumeEnvelope, level);
    if (topLevel(setup->volumeEnvelope) < level) return c.envelopeTick;
    return at < 0 ? never : c.envelopeTick + at;
}

// Now that what follows a slide is known, warn if it stopped between two
// semitones and was heard there for at least a beat.
void Linter::settleLanding(ChannelState& c, long tick) {
    if (!c.landing) return;
    c.landing = false;
    long held = std::min(tick, silentAt(c)) - c.landTick;
    if (held < static_cast<long>(rowsPerBeat) * speed_) return;
    int nearest = static_cast<int>(std::lround(static_cast<double>(c.landPitch) / unitsPerSemitone));
    double cents = (c.landPitch - nearest * unitsPerSemitone) * 100.0 / unitsPerSemitone;
    if (std::fabs(cents) <= landingCents) return;
    auto fixed = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", value);
        return std::string(text);
    };
    double moved = (c.landPitch - c.landFrom) / double(unitsPerSemitone);
    std::string name = nearest >= 1 && nearest <= highestNote ? noteName(static_cast<uint8_t>(nearest))
                                                               : "note " + std::to_string(nearest);
    warn(c.landLine, std::string("portamento ") + (moved >= 0 ? "up " : "down ") + fixed(std::fabs(moved)) +
                         " semitones lands " + fixed(std::fabs(cents)) + " cents " + (cents > 0 ? "sharp" : "flat") +
                         " of " + name + " and is held there " + std::to_string(held) + " ticks (" + c.landWhere +
                         "): let the run end on a semitone");
}

// The rows carrying a portamento up or down have stopped: the channel now
// holds the pitch the run reached.
void Linter::endSlideRun(ChannelState& c, int channel) {
    if (!c.sliding) return;
    c.sliding = false;
    c.landing = true;
    c.landPitch = c.pitch;
    c.landTick = now_;
    c.landFrom = c.slideFrom;
    c.landLine = c.slideLine;
    c.landWhere = c.slideWhere;
    startHolding(c, channel, c.slideLine, c.slideWhere);
}

// Rows from `row` to the channel's next started note in the pattern, or to
// the pattern's end.
int Linter::rowsToNextNote(const PatternSpec& pattern, int row, int channel) const {
    for (int r = row + 1; r < pattern.rows; ++r) {
        const Cell& cell = pattern.cells[static_cast<size_t>(r) * song_.channels + channel];
        bool porta = cell.effect == effectTonePorta || cell.effect == effectTonePortaVolumeSlide;
        if (playsNote(cell.note) && !porta) return r - row;
    }
    return pattern.rows - row;
}

std::string Linter::where(const PatternSpec& pattern, int patternNumber, int row, int channel) const {
    std::string text = "pattern " + std::to_string(patternNumber) + " row " + std::to_string(row) + " channel " +
                       std::to_string(channel + 1);
    const CellOrigin& origin = pattern.origins[static_cast<size_t>(row) * song_.channels + channel];
    if (!origin.track.empty()) text += ", track " + origin.track + " row " + std::to_string(origin.trackRow);
    if (origin.placement != 0) text += (origin.track.empty() ? ", placed at line " : " placed at line ") + std::to_string(origin.placement);
    return text;
}

// A new order position begins: a note still held on a channel that the
// pattern never touches hangs on through it, and an echo whose key-off
// wrapped to the start of the last pattern leaves its last note for this
// one to end by that row.
void Linter::enterPattern(const PatternSpec& pattern, int patternNumber, int order, int startRow) {
    for (int channel = 0; channel < song_.channels; ++channel) {
        ChannelState& c = channels_[static_cast<size_t>(channel)];
        auto cellAt = [&](int row) -> const Cell& { return pattern.cells[static_cast<size_t>(row) * song_.channels + channel]; };
        auto ends = [&](const Cell& cell) {
            bool porta = cell.effect == effectTonePorta || cell.effect == effectTonePortaVolumeSlide;
            return (playsNote(cell.note) && !porta) || cell.note == keyOffNote || cell.effect == effectKeyOff;
        };
        if (c.wrappedOff) {
            c.wrappedOff = false;
            bool ended = false;
            for (int row = startRow; row <= std::min(c.wrappedOffRow, pattern.rows - 1) && !ended; ++row) ended = ends(cellAt(row));
            if (!ended) {
                warn(c.wrappedOffLine, "the echo's key-off (" + c.wrappedOffWhere + ") is delayed " +
                                           std::to_string(c.wrappedOffDelay) + " rows past the span's end and wraps to row " +
                                           std::to_string(c.wrappedOffRow) + ", before the notes it was written to end: the " +
                                           noteName(static_cast<uint8_t>(c.note)) + " (" + c.lastWhere + ") sounds on into pattern " +
                                           std::to_string(patternNumber) + " (order " + std::to_string(order) +
                                           "), which does not end it by row " + std::to_string(c.wrappedOffRow));
            }
        }
        // Sounds through the whole pattern: a held note, not a tail that ends on its own.
        const long end = now_ + static_cast<long>(pattern.rows - startRow) * speed_;
        if (!sounding(c) || c.hangWarned || silentAt(c) < end) continue;
        bool touched = false;
        for (int row = startRow; row < pattern.rows && !touched; ++row) touched = !cellAt(row).empty();
        if (touched) continue;
        c.hangWarned = true;
        warn(c.lastLine, noteName(static_cast<uint8_t>(c.note)) + " (" + c.lastWhere + ") still sounds when pattern " +
                             std::to_string(patternNumber) + " starts (order " + std::to_string(order) +
                             "), which never touches channel " + std::to_string(channel + 1) +
                             ": nothing ends the note there, it hangs on");
    }
}

// A wrapped key-off matters only while a note started after it still sounds.
void Linter::leavePattern() {
    for (ChannelState& c : channels_) {
        if (c.wrappedOff && !(sounding(c) && c.triggerTick > c.wrappedOffTick)) c.wrappedOff = false;
    }
}

// An echo's note that its delay wrapped to the start of its span stands for
// the tail of what was played the delay's rows before: when nothing played
// that note then, it arrives before the part it echoes.
void Linter::checkPreEcho(const Cell& cell, const CellOrigin& origin, int line, const std::string& where) {
    if (!origin.wrapped || origin.delay <= 0) return;
    const auto found = noteStarts_.find(now_ - static_cast<long>(origin.delay) * speed_);
    if (found != noteStarts_.end() && std::find(found->second.begin(), found->second.end(), cell.note) != found->second.end()) return;
    warn(line, noteName(cell.note) + " (" + where + ") is an echo before the part it echoes: its " +
                   std::to_string(origin.delay) + "-row delay wraps it to the span's start, but no channel started " +
                   noteName(cell.note) + " " + std::to_string(origin.delay) + " rows earlier");
}

void Linter::playCell(const PatternSpec& pattern, int patternNumber, int row, int channel) {
    size_t at = static_cast<size_t>(row) * song_.channels + channel;
    const Cell& cell = pattern.cells[at];
    int line = pattern.origins[at].line ? pattern.origins[at].line : pattern.line;
    ChannelState& c = channels_[static_cast<size_t>(channel)];
    bool porta = cell.effect == effectTonePorta || cell.effect == effectTonePortaVolumeSlide;
    bool volumePortaRow = (cell.volume & 0xF0) == volumePorta;
    bool slideRow = cell.effect == effectPortaUp || cell.effect == effectPortaDown ||
                    (cell.effect == effectExtended && (cell.param >> 4 == 1 || cell.param >> 4 == 2)) ||
                    (cell.effect == effectExtraFinePorta && (cell.param >> 4 == 1 || cell.param >> 4 == 2));
    if (c.sliding && !slideRow) endSlideRun(c, channel);
    // A new note or a key-off ends the steady note (before this row changes
    // what the channel knows).
    if ((playsNote(cell.note) && !porta) || cell.note == keyOffNote || cell.effect == effectKeyOff) stopHolding(c, now_);
    if (playsNote(cell.note) && !porta) {
        settleLanding(c, now_);
        c.sliding = false;
    }

    // A glide moves only on the rows that carry it.
    if (c.gliding && !porta && !volumePortaRow) {
        c.gliding = false;
        if (c.pitch != c.target) {
            warn(c.glideLine, "tone portamento to " + noteName(static_cast<uint8_t>(c.target / unitsPerSemitone)) +
                                  " stops " + std::to_string(std::abs(c.target - c.pitch) * 100 / unitsPerSemitone) +
                                  " cents short: the rows after it do not carry it on (" + c.glideWhere + ")");
        }
    }

    if (cell.instrument != 0 && !porta) c.instrument = cell.instrument;
    const InstrumentSpec* setup = instrument(c.instrument);
    bool trigger = playsNote(cell.note) && !porta;
    std::string noteText = noteName(cell.note) + " (" + where(pattern, patternNumber, row, channel) + ")";
    if (trigger) {
        if (c.instrument == 0) {
            warn(line, noteText + " makes no sound: no instrument has played on this channel yet");
        } else if (!setup) {
            warn(line, noteText + " makes no sound: instrument " + std::to_string(c.instrument) + " is not defined");
        } else if (setup->frames == 0) {
            warn(line, noteText + " makes no sound: instrument " + std::to_string(c.instrument) + " has no sample data");
        } else if (cell.instrument == 0 && c.released) {
            warn(line, noteText + " makes no sound: without an instrument number it plays on in the release of the "
                              "key-off at line " + std::to_string(c.releaseLine));
        } else if (cell.instrument == 0 && c.started && !setup->volumeEnvelope.points.empty() &&
                   setup->volumeEnvelope.sustain < 0 && setup->volumeEnvelope.loopStart < 0 &&
                   setup->volumeEnvelope.points.back().level == 0 &&
                   now_ >= c.envelopeTick + setup->volumeEnvelope.points.back().tick) {
            warn(line, noteText + " makes no sound: without an instrument number it does not restart the envelope, "
                              "which has ended");
        }
    }
    if (cell.instrument != 0 && setup) {
        // An instrument number restarts envelope, fade-out and volume, even on a glide.
        c.released = false;
        c.envelopeTick = now_;
        c.volume = setup->volume;
    }
    if (cell.volume >= volumeSetBase && cell.volume <= volumeSetLast) c.volume = cell.volume - volumeSetBase;
    if (cell.effect == effectSetVolume) c.volume = std::min<int>(cell.param, 64);
    bool slides = (cell.volume >= volumeSlideFirst && cell.volume <= volumeSlideLast) ||
                  cell.effect == effectVolumeSlide || cell.effect == effectTonePortaVolumeSlide ||
                  cell.effect == effectVibratoVolumeSlide ||
                  (cell.effect == effectExtended && (cell.param >> 4 == 0xA || cell.param >> 4 == 0xB));
    if (slides) c.volume = -1;
    if (!trigger && c.holding && c.volume >= 0 && c.volume < audibleVolume) stopHolding(c, now_);
    if (trigger) {
        if (c.volume == 0) warn(line, noteText + " makes no sound: its volume is 0");
        checkPreEcho(cell, pattern.origins[at], line, where(pattern, patternNumber, row, channel));
        noteStarts_[now_].push_back(cell.note);
        c.hangWarned = false;
        c.started = true;
        c.triggerTick = now_;
        c.note = cell.note;
        c.pitch = cell.note * unitsPerSemitone;
        c.lastLine = line;
        c.lastWhere = where(pattern, patternNumber, row, channel);
        if (!slideRow) startHolding(c, channel, line, c.lastWhere);
    }

    const CellOrigin& origin = pattern.origins[at];
    if ((cell.note == keyOffNote || cell.effect == effectKeyOff) && origin.wrapped && origin.delay > 0) {
        c.wrappedOff = true;
        c.wrappedOffTick = now_;
        c.wrappedOffRow = row;
        c.wrappedOffDelay = origin.delay;
        c.wrappedOffLine = line;
        c.wrappedOffWhere = where(pattern, patternNumber, row, channel);
    }

    // Key-off: the release must be over before the next note or the pattern's end.
    if ((cell.note == keyOffNote || cell.effect == effectKeyOff) && !c.released && silentAt(c) > now_) {
        c.released = true;
        c.releaseTick = now_;
        c.releaseLine = line;
        long release = silentAt(c) - now_;
        int rows = rowsToNextNote(pattern, row, channel);
        if (release > static_cast<long>(rows) * speed_) {
            std::string what =
                setup ? "instrument " + std::to_string(c.instrument) + " \"" + setup->name + "\"" : "the note";
            std::string length = release >= never / 2 ? "never falls silent"
                                                      : "needs " + std::to_string(release) + " ticks to fall silent";
            warn(line, "key-off (" + where(pattern, patternNumber, row, channel) + "): " + what + " " + length +
                           " (fadeout " + std::to_string(setup ? setup->fadeout : 0) + "), but only " +
                           std::to_string(rows * speed_) + " ticks (" + std::to_string(rows) +
                           (rows == 1 ? " row" : " rows") + ") remain before the channel's next note or the pattern's end");
        }
        c.lastLine = line;
        c.lastWhere = where(pattern, patternNumber, row, channel);
    }

    // Tone portamento: the effect column, the volume column, or both.
    if (porta || volumePortaRow) {
        if (cell.effect == effectTonePorta && cell.param != 0) c.portaSpeed = cell.param;
        if (volumePortaRow && (cell.volume & 0x0F) != 0) c.portaSpeed = (cell.volume & 0x0F) * 16;
        if (playsNote(cell.note)) {
            c.target = cell.note * unitsPerSemitone;
            // The volume column's glide does not hold back the note.
            if (!porta) c.pitch = c.target;
        }
        settleLanding(c, now_);
        if (c.pitch != c.target) stopHolding(c, now_);
        int moves = (porta ? 1 : 0) + (volumePortaRow ? 1 : 0);
        int step = c.portaSpeed * 4 * (speed_ - 1) * moves;
        c.pitch = c.pitch < c.target ? std::min(c.pitch + step, c.target) : std::max(c.pitch - step, c.target);
        if (playsNote(cell.note) && c.pitch != c.target) {
            c.gliding = true;
            c.glideLine = line;
            c.glideWhere = where(pattern, patternNumber, row, channel);
        }
        if (c.pitch == c.target) {
            c.gliding = false;
            if (!c.holding) startHolding(c, channel, line, where(pattern, patternNumber, row, channel));
        }
    }

    // Portamento up or down: the period moves by four units a tick after
    // the row's first (regular), by four once (fine), or by one once
    // (extra fine); a parameter of 0 takes the form's memory.
    if (slideRow) {
        if (!c.sliding) {
            settleLanding(c, now_);
            stopHolding(c, now_);
            c.sliding = true;
            c.slideFrom = c.pitch;
        }
        uint8_t low = cell.param & 0x0F;
        auto remember = [](uint8_t& memory, uint8_t value) -> int {
            if (value != 0) memory = value;
            return memory;
        };
        if (cell.effect == effectPortaUp) {
            c.pitch += remember(c.slideUp, cell.param) * 4 * (speed_ - 1);
        } else if (cell.effect == effectPortaDown) {
            c.pitch -= remember(c.slideDown, cell.param) * 4 * (speed_ - 1);
        } else if (cell.effect == effectExtended) {
            c.pitch += (cell.param >> 4 == 1 ? 4 * remember(c.fineUp, low) : -4 * remember(c.fineDown, low));
        } else {
            c.pitch += (cell.param >> 4 == 1 ? remember(c.extraFineUp, low) : -remember(c.extraFineDown, low));
        }
        c.slideLine = line;
        c.slideWhere = where(pattern, patternNumber, row, channel);
    }
}

// Two pitched notes on different channels a semitone (or a major seventh,
// octaves aside) apart, the later starting while the earlier still sounds:
// heard together for at least a beat, or the earlier one decaying (a pluck,
// a bass note played out) and ringing into the later for more than a row.
void Linter::findClashes() {
    std::vector<size_t> order(segments_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return segments_[a].start < segments_[b].start; });
    auto name = [](int pitch) {
        return pitch >= 1 && pitch <= highestNote ? noteName(static_cast<uint8_t>(pitch)) : "note " + std::to_string(pitch);
    };
    std::vector<size_t> sounding;
    for (size_t j : order) {
        const Segment& later = segments_[j];
        std::erase_if(sounding, [&](size_t i) { return std::max(segments_[i].end, segments_[i].ringEnd) <= later.start; });
        bool heard = later.volume < 0 || later.volume >= audibleVolume;
        for (size_t i : sounding) {
            const Segment& held = segments_[i];
            if (!heard || held.channel == later.channel || (held.volume >= 0 && held.volume < audibleVolume)) continue;
            int apart = std::abs(held.pitch - later.pitch);
            if (apart % 12 != 1 && apart % 12 != 11) continue;
            std::string interval = apart % 12 == 1 ? "a semitone" : "a major seventh";
            if (apart >= 12) interval += " (and " + std::to_string(apart / 12) + (apart >= 24 ? " octaves)" : " octave)");
            const std::string both = name(held.pitch) + " (" + held.where + ") ";
            const std::string other = name(later.pitch) + " at line " + std::to_string(later.line) + " starts (" + later.where + ")";
            long together = std::min(held.end, later.end) - later.start;
            if (together >= later.beat) {
                warn(held.line, both + "still sounds when the " + other + ": " + interval + " apart for " +
                                    std::to_string(together) + " ticks");
                continue;
            }
            const long row = later.beat / rowsPerBeat;
            const long ringing = std::min(held.ringEnd, std::max(later.end, later.ringEnd)) - later.start;
            if (held.decays && held.start < later.start && ringing > row) {
                warn(held.line, both + "rings on with its decay when the " + other + ": " + interval + " apart for " +
                                    std::to_string(ringing) + " ticks, more than a row");
            }
        }
        if (std::max(later.end, later.ringEnd) > later.start) sounding.push_back(j);
    }
}

std::vector<LintWarning> Linter::run() {
    for (const Overwrite& overwrite : song_.overwrites) {
        warn(overwrite.line, "overwrites the " + noteName(overwrite.lost.note) + " written at line " +
                                 std::to_string(overwrite.lostLine) + " (" + overwrite.where + ")");
    }
    speed_ = song_.speed;
    bpm_ = song_.bpm;
    const PatternSpec empty{"", unstoredPatternRows, 0,
                            std::vector<Cell>(static_cast<size_t>(unstoredPatternRows) * song_.channels),
                            std::vector<CellOrigin>(static_cast<size_t>(unstoredPatternRows) * song_.channels)};
    int restart = song_.restart;
    int order = 0, startRow = 0;
    std::set<std::pair<int, int>> visited;  // (order, row) entries already played: a jump back ends the pass
    while (order < static_cast<int>(song_.order.size())) {
        int number = song_.order[static_cast<size_t>(order)];
        const PatternSpec& pattern =
            number < static_cast<int>(song_.patterns.size()) ? song_.patterns[static_cast<size_t>(number)] : empty;
        if (!visited.insert({order, startRow}).second) break;
        int nextOrder = order + 1, nextRow = 0;
        bool leave = false;
        enterPattern(pattern, number, order, startRow);
        for (int row = startRow; row < pattern.rows && !leave; ++row) {
            for (int channel = 0; channel < song_.channels; ++channel) {
                const Cell& cell = pattern.cells[static_cast<size_t>(row) * song_.channels + channel];
                if (cell.effect == effectSpeed && cell.param != 0) {
                    if (cell.param < firstTempoValue) speed_ = cell.param; else bpm_ = cell.param;
                }
            }
            for (int channel = 0; channel < song_.channels; ++channel) {
                playCell(pattern, number, row, channel);
                const Cell& cell = pattern.cells[static_cast<size_t>(row) * song_.channels + channel];
                if (cell.effect == effectJump) {
                    nextOrder = cell.param;
                    nextRow = 0;
                    leave = true;
                } else if (cell.effect == effectBreak) {
                    nextRow = (cell.param >> 4) * 10 + (cell.param & 0x0F);
                    leave = true;
                }
            }
            now_ += speed_;
        }
        leavePattern();
        if (nextOrder <= order && nextOrder < static_cast<int>(song_.order.size())) {
            restart = nextOrder;  // the pass loops here
            break;
        }
        order = nextOrder;
        startRow = nextRow;
    }

    for (size_t channel = 0; channel < channels_.size(); ++channel) {
        ChannelState& c = channels_[channel];
        endSlideRun(c, static_cast<int>(channel));
        settleLanding(c, now_);
        stopHolding(c, now_);
    }
    findClashes();

    // What still sounds when the song starts over must be taken up there.
    if (restart < static_cast<int>(song_.order.size())) {
        int number = song_.order[static_cast<size_t>(restart)];
        for (int channel = 0; channel < song_.channels; ++channel) {
            const ChannelState& c = channels_[static_cast<size_t>(channel)];
            if (!c.started || silentAt(c) <= now_) continue;
            bool touched = false;
            if (number < static_cast<int>(song_.patterns.size())) {
                const PatternSpec& pattern = song_.patterns[static_cast<size_t>(number)];
                for (int row = 0; row < pattern.rows && !touched; ++row) {
                    touched = pattern.cells[static_cast<size_t>(row) * song_.channels + channel].note != 0;
                }
            }
            if (!touched) {
                warn(c.lastLine, "channel " + std::to_string(channel + 1) + " still sounds at the end of the order list (" +
                                     c.lastWhere + "), and pattern " + std::to_string(number) +
                                     " at the restart position never touches it: it rings on into the repeat");
            }
        }
    }

    std::vector<LintWarning> unique;
    std::set<std::pair<int, std::string>> seen;
    for (auto& warning : warnings_) {
        if (seen.insert({warning.line, warning.message}).second) unique.push_back(std::move(warning));
    }
    std::stable_sort(unique.begin(), unique.end(), [](const LintWarning& a, const LintWarning& b) { return a.line < b.line; });
    return unique;
}

}  // namespace

std::vector<LintWarning> lintSong(const SongSpec& song) { return Linter(song).run(); }

}  // namespace qz5m::songc
