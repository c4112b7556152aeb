// The text of one pattern cell, tracker style: "C#4 05 v40 A0F".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/songc/song_source.h"

namespace qz5m::songc {

// Each parser returns nothing when the token is not of its kind; the
// placeholders "...", ".." and "..." read as an empty field.
std::optional<uint8_t> parseNote(std::string_view token);          // 0, 1..96, keyOffNote
std::optional<uint8_t> parseInstrumentNumber(std::string_view token);
std::optional<uint8_t> parseVolumeColumn(std::string_view token);
// Effect and parameter as one token: "A0F", "E92", "...".
std::optional<std::pair<uint8_t, uint8_t>> parseEffect(std::string_view token);

// Up to four tokens: note, instrument, volume column, effect. Missing
// trailing fields are empty. Throws std::invalid_argument with the reason.
Cell parseCell(const std::vector<std::string>& tokens, size_t first);

std::string noteName(uint8_t note);

}  // namespace qz5m::songc
