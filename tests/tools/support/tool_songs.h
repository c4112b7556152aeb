// Small songs for the tools' tests, made with the XM fixture builder.
#pragma once

#include <cmath>
#include <vector>

#include "tests/support/xm_builder.h"

namespace qz5m::tools::testing {

// A looping tone of period frames.
inline test::SampleSpec toneSample(int period, int frames = 400)
{
    std::vector<int> values(static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k)
        values[static_cast<size_t>(k)] = static_cast<int>(std::lround(12000.0 * std::sin(k * 6.283185307179586 / period)));
    return test::SampleSpec::sixteenBitFrames(values).loop(test::fileLoopForward, 0, static_cast<uint32_t>(frames));
}

// Two channels, order {0, 1}, 8 rows each at speed 3 and 125 BPM: a note on
// every other row. One pass: 16 rows of 3 ticks of 882 frames.
inline test::XmBuilder shortSong()
{
    std::vector<test::CellAt> first, second;
    for (int row = 0; row < 8; row += 2) {
        first.push_back({row, 0, {static_cast<uint8_t>(49 + row), 1, 0, 0, 0}});
        second.push_back({row, 1, {static_cast<uint8_t>(37 + row), 2, 0x30, 0, 0}});
    }
    return test::XmBuilder()
        .name("short tune")
        .channels(2)
        .speed(3)
        .bpm(125)
        .order({0, 1})
        .pattern(8, first)
        .pattern(8, second)
        .instrument(test::InstrumentSpec::withSample(toneSample(100)))
        .instrument(test::InstrumentSpec::withSample(toneSample(37)));
}
inline constexpr int shortSongFrames = 16 * 3 * 882;

}  // namespace qz5m::tools::testing
