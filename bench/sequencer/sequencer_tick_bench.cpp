// Cost of one row of the song (a row tick and five later ticks) with all 32
// channels busy: notes, vibrato, arpeggio, volume slides, tremolo and
// running envelopes, in both frequency modes.
#include <benchmark/benchmark.h>

#include <vector>

#include "mixer/player.h"
#include "mixer/voice.h"
#include "module/song.h"
#include "sequencer/channel.h"
#include "sequencer/effects.h"
#include "sequencer/sequencer.h"

namespace {

using namespace qz5m;

constexpr int rows = 64;
// There is one column per channel the sequencer can hold, so every channel is busy.
constexpr int channelCount = seq::channelCapacity;

// The members point into each other: the sample points to frames, the pattern to cells, and the
// module to both; the player gets &module. The object must therefore stay where it was built and
// never be copied or moved.
struct BusySong {
    explicit BusySong(bool linear)
    {
        // The loop spans the whole 4,096 frames, since loopStart stays 0 from
        // value-initialisation.
        sample.length = sample.loopLength = 4096;
        sample.volume = 64;
        sample.panning = 128;
        sample.loopType = song::loopForward;
        sample.data = frames.data();

        instrument.sampleCount = 1;
        // Every sample slot points at the one sample.
        for (auto*& slot : instrument.samples)
            slot = &sample;
        // Volume falls from 64 at position 0 to 0 at 200. Panning rises from 0 to 64 over
        // positions 0 to 100.
        instrument.volumeEnvelope.points[0] = {0, 64};
        instrument.volumeEnvelope.points[1] = {200, 0};
        instrument.volumePointCount = 2;
        instrument.volumeEnvelopeFlags = song::envelopeOn;
        instrument.panningEnvelope.points[0] = {0, 0};
        instrument.panningEnvelope.points[1] = {100, 64};
        instrument.panningPointCount = 2;
        instrument.panningEnvelopeFlags = song::envelopeOn;
        instrument.vibratoDepth = 8;
        instrument.vibratoRate = 4;

        const uint8_t effects[] = {static_cast<uint8_t>(seq::Effect::vibrato), static_cast<uint8_t>(seq::Effect::arpeggio),
                                   static_cast<uint8_t>(seq::Effect::volumeSlide), static_cast<uint8_t>(seq::Effect::tremolo)};
        const uint8_t params[] = {0x48, 0x37, 0x01, 0x46};
        // Every eighth row gives each channel a new note, 37 + c (68 on channel 31), with
        // instrument 1. Effects rotate by row + channel, so neighbouring channels run different
        // ones. The pairs are vibrato 0x48, arpeggio 0x37, volume slide 0x01 and tremolo 0x46.
        for (int row = 0; row < rows; ++row) {
            for (int c = 0; c < channelCount; ++c) {
                song::NoteCell& cell = cells[row * channelCount + c];
                if (row % 8 == 0)
                    cell = {static_cast<uint8_t>(37 + c), 1, 0, 0, 0};
                cell.effect = effects[(row + c) % 4];
                cell.param = params[(row + c) % 4];
            }
        }
        pattern = {rows, cells.data()};
        module.patterns = &pattern;
        module.patternSlotCount = 1;
        module.instruments = &instrument;
        module.instrumentCount = 1;
        module.songLength = 1;
        module.channelCount = channelCount;
        module.flags = linear ? song::linearFrequencies : 0;
        // Speed 6 matches the six ticks each iteration runs, so one iteration is one row.
        module.defaultSpeed = 6;
        module.defaultBpm = 125;
        module.initialGlobalVolume = 64;
        // This runs only after the module is fully filled in.
        mix::prepareSongStart(player);
    }

    std::vector<int16_t> frames = std::vector<int16_t>(4096 + song::sampleExtraFrames, 1000);
    std::vector<song::NoteCell> cells = std::vector<song::NoteCell>(rows * channelCount);
    song::Sample sample{};
    song::Instrument instrument{};
    song::Pattern pattern{};
    song::Module module{};
    mix::Player player{&module};
};

void rowOfSixTicks(benchmark::State& state)
{
    BusySong song(state.range(0) != 0);
    // Song state is never reset, so successive iterations move on through the rows.
    for (auto _ : state) {
        for (int tick = 0; tick < 6; ++tick)
            seq::sequencerTick(song.player);
        benchmark::DoNotOptimize(song.player.voices[0].stepFraction);
    }
    state.SetLabel(state.range(0) ? "linear" : "amiga");
}
// Five repetitions are run, and only their aggregates are reported.
BENCHMARK(rowOfSixTicks)->Arg(1)->Arg(0)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
