// Helpers for the synthesizer tests: a machine holding a given sound, and
// a way to run one record on it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "synth/synth_machine.h"

namespace qz5m::synth::testing {

// A started machine whose sound is these samples.
inline SynthMachine machineWithSound(const std::vector<float>& sound)
{
    SynthMachine machine;
    machine.start(static_cast<int32_t>(sound.size()));
    for (std::size_t i = 0; i < sound.size(); ++i) {
        machine.outputBuffer[i] = sound[i];
    }
    return machine;
}

// A started machine of this many silent samples.
inline SynthMachine silentMachine(int32_t length)
{
    SynthMachine machine;
    machine.start(length);
    return machine;
}

template <std::size_t N>
void run(SynthMachine& machine, const std::array<uint8_t, N>& record)
{
    runStep(machine, record.data());
}

template <std::size_t N>
std::vector<uint8_t> bytesOf(const std::array<uint8_t, N>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline std::vector<float> soundOf(const SynthMachine& machine)
{
    return std::vector<float>(machine.outputBuffer.data(), machine.outputBuffer.data() + machine.sampleLength);
}

inline std::vector<float> resultOf(const SynthResult& result)
{
    return std::vector<float>(result.outputBuffer.data(), result.outputBuffer.data() + result.resultLength);
}

}  // namespace qz5m::synth::testing
