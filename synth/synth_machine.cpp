#include "synth/synth_machine.h"

#include <algorithm>
#include <utility>

#include "synth/synth_steps.h"

namespace qz5m::synth {

bool SynthMachine::start(int32_t length)
{
    sampleLength = length;
    headerLength = length;
    // Reads at or past sampleLength are silent by rule, so the buffers need
    // hold only the sound itself. A header longer than the slots' capacity
    // is honoured: slots read their fill past it.
    const auto size = static_cast<std::size_t>(std::max(length, 0));
    outputBuffer = HeapArray<float>::zeroed(size);
    scratchBuffer = HeapArray<float>::zeroed(size);
    slots.release();
    outOfMemory = size > 0 && (outputBuffer.empty() || scratchBuffer.empty());
    return !outOfMemory;
}

void mixScratchIntoOutput(SynthMachine& machine)
{
    float* out = machine.outputBuffer.data();
    const float* scratch = machine.scratchBuffer.data();
    for (int32_t k = 0; k < machine.sampleLength; ++k) {
        out[k] = static_cast<float>(double(out[k]) + double(scratch[k]));
    }
}

void runStep(SynthMachine& machine, const uint8_t* record)
{
    const uint8_t opcode = record[0];
    if (isSlotEnvelopeOpcode(opcode)) {
        runSlotEnvelope(machine, record);
        return;
    }
    switch (SynthOpcode(opcode)) {
    case SynthOpcode::Noise: runNoise(machine, record); break;
    case SynthOpcode::Saw: runSaw(machine, record); break;
    case SynthOpcode::Sine: runSine(machine, record); break;
    case SynthOpcode::Square: runSquare(machine, record); break;
    case SynthOpcode::Triangle: runTriangle(machine, record); break;
    case SynthOpcode::ModulatedGain: runModulatedGain(machine, record); break;
    case SynthOpcode::ResonantLowPass: runResonantLowPass(machine, record); break;
    case SynthOpcode::Echo: runEcho(machine, record); break;
    case SynthOpcode::DriftingDelay: runDriftingDelay(machine, record); break;
    case SynthOpcode::Fold: runFold(machine, record); break;
    case SynthOpcode::NoteSequence: runNoteSequence(machine, record); break;
    case SynthOpcode::TwoStageHighPass: runTwoStageHighPass(machine, record); break;
    default: break;  // not a step; the walk never passes one in
    }
}

SynthResult runSynthProgram(SynthProgram program, RandomSequence& random)
{
    if (program.size() < static_cast<std::size_t>(programHeaderSize)) {
        return {};
    }
    const int lengthUnits = program[0] | (program[1] << 8);
    SynthMachine machine;
    if (!machine.start(lengthUnits * samplesPerLengthUnit)) {
        return {};
    }
    machine.random = random;
    // Whatever ends the walk, the values drawn are gone from the sequence.
    struct CarryBack {
        SynthMachine& machine;
        RandomSequence& random;
        ~CarryBack() { random = machine.random; }
    } carryBack{machine, random};
    std::size_t position = programHeaderSize;
    while (position < program.size()) {
        const int size = recordSize(program[position]);
        // End, a byte that is no opcode, or a record cut short: the walk
        // ends here rather than guess at what follows.
        if (size == 0 || position + static_cast<std::size_t>(size) > program.size()) {
            break;
        }
        runStep(machine, program.data() + position);
        if (machine.outOfMemory) {
            return {};
        }
        position += static_cast<std::size_t>(size);
    }
    machine.slots.release();
    return SynthResult{std::move(machine.outputBuffer), machine.sampleLength};
}

SynthResult runSynthProgram(SynthProgram program)
{
    RandomSequence random;
    return runSynthProgram(program, random);
}

}  // namespace qz5m::synth
