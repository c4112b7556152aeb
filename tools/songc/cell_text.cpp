/*
 * Parses the text fields of one pattern cell (note, instrument, volume column and effect) and
 * prints notes back as text. Each field parser returns nullopt for bad text and zero for its dot
 * placeholder; parseCell runs them over up to four positional tokens and throws invalid_argument
 * with a message naming the bad field. noteName reverses parseNote.
 */
#include "tools/songc/cell_text.h"

#include <stdexcept>

namespace qz5m::songc {

namespace {

constexpr uint8_t volumeSetBase = 0x10;   // 0x10..0x50: set volume 0..64
constexpr int maxVolume = 64;
// The effects a song may name, by their letters: 0-9 and A-F, then G H K
// L P R T X (global volume and its slide, key off, envelope position,
// panning slide, retrigger, tremor, extra-fine portamento). The other
// letters are effects the player does not have.
constexpr uint8_t setSpeedEffect = 15;  // F
// Only uppercase letters are listed, so lowercase effect letters are rejected.
constexpr std::string_view effectLetters = "0123456789ABCDEFGHKLPRTX";

// Letters past F continue the count: G gives 16, K gives 20, X gives 33; a letter not listed gives
// -1.
int effectNumber(char letter) {
    if (effectLetters.find(letter) == std::string_view::npos) return -1;
    if (letter >= '0' && letter <= '9') return letter - '0';
    return letter - 'A' + 10;
}

// Any run of one or more dots, so ".." and "..." both match; the empty token does not.
bool isPlaceholder(std::string_view token) {
    return !token.empty() && token.find_first_not_of('.') == std::string_view::npos;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One to three digits with no sign, so the value is at most 999.
std::optional<int> decimal(std::string_view text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Volume-column commands with a one-digit hex argument, by their letter.
struct VolumeCommand {
    char letter;
    uint8_t base;
};
// Each command is its base plus one hex digit: "+3" gives 0x73; letters are matched
// case-sensitively, so "V3" is vibrato depth while "v3" sets volume.
constexpr VolumeCommand volumeCommands[] = {
    {'-', 0x60},  // slide down every tick
    {'+', 0x70},  // slide up every tick
    {'D', 0x80},  // fine slide down
    {'U', 0x90},  // fine slide up
    {'S', 0xA0},  // vibrato speed
    {'V', 0xB0},  // vibrato depth
    {'P', 0xC0},  // panning
    {'L', 0xD0},  // panning slide left
    {'R', 0xE0},  // panning slide right
    {'M', 0xF0},  // tone portamento
};

}  // namespace

std::optional<uint8_t> parseNote(std::string_view token) {
    // Exactly three dots; other dot runs are not an empty note.
    if (token == "..." ) return uint8_t{0};
    if (token == "off" || token == "===") return keyOffNote;
    if (token.size() != 3) return std::nullopt;
    // Semitone offsets from C for the letters A to G.
    static constexpr int semitoneOf[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (token[0] < 'A' || token[0] > 'G') return std::nullopt;
    int semitone = semitoneOf[token[0] - 'A'];
    if (token[1] == '#') {
        semitone += 1;
    } else if (token[1] != '-') {
        return std::nullopt;
    }
    if (token[2] < '0' || token[2] > '7') return std::nullopt;
    // C-0 gives 1, C-4 gives 49 and A-4 gives 4 * 12 + 9 + 1 = 58; "B#3" also gives 49, the same
    // as C-4.
    int note = (token[2] - '0') * 12 + semitone + 1;
    if (note < 1 || note > highestNote) return std::nullopt;
    return static_cast<uint8_t>(note);
}

std::optional<uint8_t> parseInstrumentNumber(std::string_view token) {
    if (token == "..") return uint8_t{0};
    // Exactly two decimal digits of value at least 1: "07" gives 7, while "7" and "00" are
    // rejected.
    if (token.size() != 2) return std::nullopt;
    auto value = decimal(token);
    if (!value || *value < 1 || *value > 128) return std::nullopt;
    return static_cast<uint8_t>(*value);
}

std::optional<uint8_t> parseVolumeColumn(std::string_view token) {
    if (isPlaceholder(token)) return uint8_t{0};
    // "v" and one to three digits up to 64: "v5" gives 0x15 and "v64" gives 0x50.
    if (token.size() >= 2 && token[0] == 'v') {
        auto value = decimal(token.substr(1));
        if (!value || *value > maxVolume) return std::nullopt;
        return static_cast<uint8_t>(volumeSetBase + *value);
    }
    // Every other command is a letter followed by one hex digit.
    if (token.size() != 2) return std::nullopt;
    int argument = hexDigit(token[1]);
    if (argument < 0) return std::nullopt;
    for (const auto& command : volumeCommands) {
        if (command.letter == token[0]) return static_cast<uint8_t>(command.base + argument);
    }
    return std::nullopt;
}

std::optional<std::pair<uint8_t, uint8_t>> parseEffect(std::string_view token) {
    if (token == "...") return std::pair<uint8_t, uint8_t>{0, 0};
    if (token.size() != 3) return std::nullopt;
    int effect = effectNumber(token[0]);
    int high = hexDigit(token[1]);
    int low = hexDigit(token[2]);
    if (effect < 0 || high < 0 || low < 0) return std::nullopt;
    // "A0F" gives effect 10 with parameter 0x0F.
    return std::pair<uint8_t, uint8_t>{static_cast<uint8_t>(effect), static_cast<uint8_t>(high * 16 + low)};
}

// Fields are positional from first; trailing fields that are left out stay zero.
Cell parseCell(const std::vector<std::string>& tokens, size_t first) {
    Cell cell;
    size_t count = tokens.size() - first;
    if (count == 0) throw std::invalid_argument("a cell needs at least a note field");
    if (count > 4) throw std::invalid_argument("a cell has at most four fields (note instrument volume effect)");
    auto note = parseNote(tokens[first]);
    if (!note) throw std::invalid_argument("bad note '" + tokens[first] + "' (C-4, C#4, off or ...)");
    cell.note = *note;
    if (count > 1) {
        auto instrument = parseInstrumentNumber(tokens[first + 1]);
        if (!instrument) throw std::invalid_argument("bad instrument '" + tokens[first + 1] + "' (01..16 or ..)");
        cell.instrument = *instrument;
    }
    if (count > 2) {
        auto volume = parseVolumeColumn(tokens[first + 2]);
        if (!volume) throw std::invalid_argument("bad volume column '" + tokens[first + 2] + "' (v0..v64, -y +y Dy Uy Sy Vy Py Ly Ry My, or ..)");
        cell.volume = *volume;
    }
    if (count > 3) {
        const std::string& token = tokens[first + 3];
        auto effect = parseEffect(token);
        // A well-shaped token whose letter is not a known effect, such as "Z01", gets a message
        // naming the letter instead of the generic one.
        if (!effect && token.size() == 3 && token[0] >= 'A' && token[0] <= 'Z' && effectNumber(token[0]) < 0) {
            throw std::invalid_argument("unknown effect '" + std::string(1, token[0]) + "' in '" + token +
                                        "' (0-9, A-H, K, L, P, R, T or X)");
        }
        if (!effect) throw std::invalid_argument("bad effect '" + tokens[first + 3] + "' (three characters, e.g. A0F, or ...)");
        if (effect->first == setSpeedEffect && effect->second == 0) {
            throw std::invalid_argument("effect F00 would set speed 0 (a new row every tick here, the song's end in "
                                        "other players); give a speed 1..31 or a tempo 32..255");
        }
        cell.effect = effect->first;
        cell.param = effect->second;
    }
    return cell;
}

std::string noteName(uint8_t note) {
    if (note == 0) return "...";
    if (note == keyOffNote) return "off";
    static constexpr const char* names[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    // Inverts parseNote: note 49 gives index 48, so "C-" with octave 4.
    int index = note - 1;
    return std::string(names[index % 12]) + static_cast<char>('0' + index / 12);
}

}  // namespace qz5m::songc
