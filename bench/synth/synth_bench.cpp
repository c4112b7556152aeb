// Start-up cost of the synthesizer: the whole bake of the fifteen programs,
// and each step kind on a typical sound of 32,768 samples.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "synth/bake.h"
#include "synth/music_bake.h"
#include "synth/program_builder.h"
#include "synth/program_table.h"
#include "synth/sample_render.h"
#include "synth/synth_machine.h"

namespace qz5m::synth {
namespace {

using namespace build;

constexpr std::size_t songImageSize = 1116557;
constexpr int typicalLengthUnits = 64;  // 32,768 samples
constexpr int32_t typicalLength = typicalLengthUnits * samplesPerLengthUnit;

void BM_BakeFifteenPrograms(benchmark::State& state)
{
    std::vector<uint8_t> image(songImageSize, 0);
    for (auto _ : state) {
        renderProgramsIntoImage(image, sampleOffsetTable, synthProgramTable);
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_BakeFifteenPrograms)->Unit(benchmark::kMillisecond);

// The start-up entry itself: work copy, resource lookup (a missing resource
// on a platform without embedded songs), the fifteen programs.
void BM_BakeSongSamples(benchmark::State& state)
{
    for (auto _ : state) {
        bakeSongSamples();
    }
}
BENCHMARK(BM_BakeSongSamples)->Unit(benchmark::kMillisecond);

// One program of each kind of instrument, run whole (allocation included).
void BM_RunProgram(benchmark::State& state)
{
    const SynthProgram program = synthProgramTable[state.range(0)];
    for (auto _ : state) {
        SynthResult result = runSynthProgram(program);
        benchmark::DoNotOptimize(result.outputBuffer.data());
    }
    state.SetLabel("instrument " + std::to_string(bakedInstrumentTable[state.range(0)]));
}
BENCHMARK(BM_RunProgram)->DenseRange(0, bakedProgramCount - 1)->Unit(benchmark::kMicrosecond);

// A machine of the typical length holding a saw, with slot 1 a decaying
// envelope; each iteration restores that sound, untimed, and times one step.
template <std::size_t N>
void benchmarkStep(benchmark::State& state, const std::array<uint8_t, N>& record)
{
    SynthMachine machine;
    machine.start(typicalLength);
    runStep(machine, slotEnvelope(1, 0, 4, 0, 28, 0, 27, 50, 100, 0).data());
    runStep(machine, saw(220, 16384, 0, 0, 0).data());
    const std::vector<float> sound(machine.outputBuffer.data(), machine.outputBuffer.data() + typicalLength);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(machine.outputBuffer.data(), sound.data(), sizeof(float) * sound.size());
        state.ResumeTiming();
        runStep(machine, record.data());
        benchmark::DoNotOptimize(machine.outputBuffer.data());
    }
    state.SetItemsProcessed(state.iterations() * typicalLength);
}

BENCHMARK_CAPTURE(benchmarkStep, Noise, noise(32767, 1))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkStep, Saw, saw(440, 16384, 0, 0, 0))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkStep, SawModulated, saw(440, 16384, 1, 1, 0))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkStep, Sine, sine(440, 32767, 1, 0, 0))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkStep, Square, square(490, 16384, 1, 1, 0))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkStep, Triangle, triangle(880, 16384, 0, 0, 0))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkStep, ModulatedGain, modulatedGain(100, 1))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkStep, ResonantLowPass, resonantLowPass(2881, 20, 0, 0))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkStep, ResonantLowPassModulated, resonantLowPass(2881, 1, 1, 0))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkStep, Echo, echo(50, 25))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkStep, DriftingDelay, driftingDelay(9, 7))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkStep, Fold, fold(3, 4))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkStep, TwoStageHighPass, twoStageHighPass(2881, 60, 1080, 3, 0, 0, 0, 0))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkStep, TwoStageHighPassModulated, twoStageHighPass(2881, 60, 1080, 3, 1, 1, 1, 1))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchmarkStep, SlotEnvelope, slotEnvelope(2, 0, 4, 0, 28, 0, 27, 50, 100, 0))
    ->Unit(benchmark::kMicrosecond);

// The note sequence replaces the machine's buffers, so each iteration gets
// a fresh machine (untimed).
void benchmarkNoteSequence(benchmark::State& state)
{
    std::array<uint8_t, noteSequenceSteps> notes = {69, 255, 57, 254, 60, 255, 81, 69,
                                                    64, 255, 67, 254, 72, 255, 76, 69};
    const auto record = noteSequence(125, notes);
    for (auto _ : state) {
        state.PauseTiming();
        SynthMachine machine;
        machine.start(typicalLength);
        runStep(machine, saw(220, 16384, 0, 0, 0).data());
        state.ResumeTiming();
        runStep(machine, record.data());
        benchmark::DoNotOptimize(machine.outputBuffer.data());
    }
}
BENCHMARK(benchmarkNoteSequence)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz5m::synth
