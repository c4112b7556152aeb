// Tiny MOD files made in code for the tests: ProTracker's layout with a
// signature (31 samples), or the 15-sample layout without one.
//
//   auto bytes = ModBuilder().order({0})
//                    .pattern({{0, 0, {428, 1, 0xC, 0x20}}})
//                    .sample(ModSample::constant(64, 100))
//                    .bytes();
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz5m::test {

struct ModCellSpec {
    uint16_t period;  // 0: no note
    uint8_t sample;   // 0: none
    uint8_t effect;   // 0..15
    uint8_t param;
};

struct ModCellAt {
    int row;
    int channel;
    ModCellSpec cell;
};

struct ModSample {
    std::vector<int8_t> data;   // an even count of bytes is what a tracker stores
    uint8_t volume = 64;
    int8_t finetune = 0;        // -8..7
    uint16_t loopStartWords = 0;
    uint16_t loopLengthWords = 1;  // 1: no loop
    std::string name = "sample";

    // count bytes of one value, without a loop.
    static ModSample constant(int count, int8_t value);
    ModSample& loop(uint16_t startWords, uint16_t lengthWords);
};

class ModBuilder {
public:
    // The 4 bytes at offset 1080 ("M.K." by default); empty writes the
    // 15-sample layout, which has none.
    ModBuilder& signature(std::string text);
    // Channels per stored pattern row (4 by default).
    ModBuilder& channels(int count);
    ModBuilder& title(std::string text);
    ModBuilder& order(std::vector<uint8_t> entries);
    ModBuilder& restartByte(uint8_t value);
    // Pattern p is the p-th call; 64 rows each.
    ModBuilder& pattern(const std::vector<ModCellAt>& cells);
    ModBuilder& sample(ModSample described);

    std::vector<uint8_t> bytes() const;

private:
    std::string signature_ = "M.K.";
    int channels_ = 4;
    std::string title_ = "test";
    std::vector<uint8_t> order_{0};
    uint8_t restart_ = 127;
    std::vector<std::vector<ModCellAt>> patterns_;
    std::vector<ModSample> samples_;
};

}  // namespace qz5m::test
