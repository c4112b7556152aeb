/*
 * Turns synthesizer programs into 16-bit samples stored delta-coded in a song image.
 * renderProgramsIntoImage walks the offset table; for each entry renderProgramPcm runs the program
 * through the interpreter and narrows its float output with convertSample, and writeDeltaCoded
 * stores the result. One RandomSequence is shared by all programs in table order, so each
 * program's noise depends on how much the programs before it drew.
 */
#include "synth/sample_render.h"

#include <algorithm>

#include "synth/synth_machine.h"

namespace qz5m::synth {
namespace {

constexpr float pcmLimit = 32767.0f;

}  // namespace

int16_t convertSample(float value)
{
    if (value > pcmLimit) {
        value = pcmLimit;
    } else if (value < -pcmLimit) {
        value = -pcmLimit;
    } else if (!(value == value)) {
        return 0;
    }
    return static_cast<int16_t>(value);
}

HeapArray<int16_t> renderProgramPcm(SynthProgram program, RandomSequence& random)
{
    SynthResult result = runSynthProgram(program, random);
    // A negative length gives an empty array, and a failed allocation leaves pcm empty, so the
    // loop then copies nothing.
    auto pcm = HeapArray<int16_t>::zeroed(static_cast<std::size_t>(std::max(result.resultLength, 0)));
    const float* out = result.outputBuffer.data();
    for (std::size_t j = 0; j < pcm.size(); ++j) {
        pcm[j] = convertSample(out[j]);
    }
    return pcm;
}

void writeDeltaCoded(uint8_t* destination, std::span<const int16_t> pcm)
{
    uint16_t previous = 0;
    for (int16_t sample : pcm) {
        // Differences are taken modulo 2^16: 32767 then -32767 stores 2.
        const auto value = static_cast<uint16_t>(sample);
        const auto delta = static_cast<uint16_t>(value - previous);
        *destination++ = static_cast<uint8_t>(delta & 0xFF);
        *destination++ = static_cast<uint8_t>(delta >> 8);
        previous = value;
    }
}

void renderProgramsIntoImage(std::span<uint8_t> image, std::span<const uint32_t> offsets,
                             std::span<const SynthProgram> programs)
{
    RandomSequence random;
    for (std::size_t k = 0; k < offsets.size() && k < programs.size() && offsets[k] != 0; ++k) {
        const HeapArray<int16_t> pcm = renderProgramPcm(programs[k], random);
        // Summed in 64 bits so that a large offset plus twice the length cannot wrap around and
        // pass the bounds test.
        const uint64_t end = uint64_t(offsets[k]) + 2 * uint64_t(pcm.size());
        if (end <= image.size()) {
            writeDeltaCoded(image.data() + offsets[k], std::span<const int16_t>(pcm.data(), pcm.size()));
        }
    }
}

}  // namespace qz5m::synth
