// The song as a listener meets it: its source lints clean, its pitched
// instruments sound in tune, the climax never repeats a pattern, and one
// pass, as the program plays it, has a shape: kick and bass carry the low
// end of the grooves, the climax lifts well above the breakdown, and the
// pass ends in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mixer/offline_render.h"
#include "module/song.h"
#include "module/music_resource.h"
#include "module/xm_loader.h"
#include "synth/bake.h"
#include "synth/music_bake.h"
#include "tools/songc/lint.h"
#include "tools/songc/perceived_pitch.h"
#include "tools/songc/song_parser.h"

namespace {

using qz5m::song::Module;

constexpr int sampleRate = 44100;
constexpr int64_t framesPerRow = 6 * 848;  // speed 6, 130 BPM
constexpr int64_t framesPerBar = 16 * framesPerRow;
constexpr int songOrders = 28;
// Order positions 13 and 27 play the empty pattern 26 from row 48: a bar.
constexpr int64_t rowsAt(int position) {
    int64_t rows = 0;
    for (int p = 0; p < position; ++p) rows += (p == 13 || p == 27) ? 16 : 64;
    return rows;
}
constexpr int64_t frameAt(int position) { return rowsAt(position) * framesPerRow; }
// Order positions: the grooves (build, themes, second build, climax); the
// stretch between the intro and the outro.
constexpr int buildFirst = 4, themesFirst = 6, breakdownFirst = 11, build2First = 14, climaxFirst = 15, outroFirst = 23;
constexpr int introEnd = 4;

qz5m::songc::SongSpec songSource() {
    std::ifstream file(QZ5M_SONG_SOURCE, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return qz5m::songc::parseSong(text.str());
}

TEST(SongSource, LintsClean) {
    for (const auto& warning : qz5m::songc::lintSong(songSource())) {
        ADD_FAILURE() << "zerith.song:" << warning.line << ": " << warning.message;
    }
}

TEST(SongSource, ClimaxNeverRepeatsAPatternNoteForNote) {
    qz5m::songc::SongSpec song = songSource();
    auto same = [](const qz5m::songc::PatternSpec& a, const qz5m::songc::PatternSpec& b) {
        if (a.rows != b.rows) return false;
        for (size_t i = 0; i < a.cells.size(); ++i) {
            const auto &x = a.cells[i], &y = b.cells[i];
            if (x.note != y.note || x.instrument != y.instrument || x.volume != y.volume || x.effect != y.effect ||
                x.param != y.param) {
                return false;
            }
        }
        return true;
    };
    for (int i = climaxFirst; i < outroFirst; ++i) {
        for (int j = i + 1; j < outroFirst; ++j) {
            const auto& a = song.patterns.at(static_cast<size_t>(song.order.at(i)));
            const auto& b = song.patterns.at(static_cast<size_t>(song.order.at(j)));
            EXPECT_FALSE(same(a, b)) << "order positions " << i << " and " << j;
        }
    }
}

double energy(const std::vector<int16_t>& stereo, int64_t fromFrame, int64_t toFrame) {
    double sum = 0;
    for (int64_t i = 2 * fromFrame; i < 2 * toFrame; ++i) sum += double(stereo[static_cast<size_t>(i)]) * stereo[static_cast<size_t>(i)];
    return sum / double(2 * (toFrame - fromFrame));
}

double dbfs(double meanSquare) { return 10.0 * std::log10(std::max(meanSquare, 1e-9) / (32768.0 * 32768.0)); }

// Energy of the mono sum below 120 Hz: a fourth-order Butterworth low-pass
// (two biquads), over the frames [from, to).
double lowEnergy(const std::vector<int16_t>& stereo, int64_t from, int64_t to) {
    constexpr double cutoff = 120.0;
    double sum = 0;
    std::vector<double> x(static_cast<size_t>(to - from));
    for (int64_t i = from; i < to; ++i) {
        x[static_cast<size_t>(i - from)] = stereo[static_cast<size_t>(2 * i)] + double(stereo[static_cast<size_t>(2 * i + 1)]);
    }
    for (double q : {0.54119610, 1.30656296}) {
        double w = 2 * std::numbers::pi * cutoff / sampleRate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        double a0 = 1 + alpha, b0 = (1 - c) / 2 / a0, b1 = (1 - c) / a0, b2 = b0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x) {
            double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = v, y2 = y1, y1 = y;
            v = y;
        }
    }
    for (double v : x) sum += v * v;
    return sum;
}

class SongShape : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qz5m::synth::bakeSongSamples();
        module_ = qz5m::song::loadMusic();
        if (!module_) return;
        pass_ = render(frameAt(songOrders));
    }
    static void TearDownTestSuite() {
        qz5m::song::freeModule(module_);
        module_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(module_, nullptr);
        ASSERT_EQ(pass_.size(), static_cast<size_t>(2 * frameAt(songOrders)));
    }
    static std::vector<int16_t> render(int64_t frames) {
        std::vector<int16_t> out;
        out.reserve(static_cast<size_t>(frames) * 2);
        qz5m::mix::Player player(module_);
        qz5m::mix::renderOffline(
            player, frames, [&](const int16_t* samples, int32_t count) { out.insert(out.end(), samples, samples + 2 * count); },
            2);
        return out;
    }
    static Module* module_;
    static std::vector<int16_t> pass_;
};
Module* SongShape::module_ = nullptr;
std::vector<int16_t> SongShape::pass_;

TEST_F(SongShape, PitchedInstrumentsSoundInTuneAsHeard) {
    // Each measured over the part of its sample the song plays.
    struct Range {
        int instrument;
        uint32_t from, to;
    };
    const Range ranges[] = {{11, 1000, 16000},  {12, 2000, 40000},  {13, 39820, 80250},
                            {14, 10781, 17770}, {15, 24674, 32531}, {16, 20000, 75195}};
    constexpr double middleC = 261.6256;
    for (const auto& range : ranges) {
        SCOPED_TRACE("instrument " + std::to_string(range.instrument));
        const qz5m::song::Sample* sample = module_->instruments[range.instrument - 1].samples[0];
        ASSERT_NE(sample->data, nullptr);
        std::vector<double> x(sample->data, sample->data + sample->length);
        // C-4 plays the sample at this many frames per second (linear table).
        double rate = 8363.0 * std::pow(2.0, (sample->relativeNote * 64 + sample->finetune / 2) / 768.0);
        double nominal = middleC * sampleRate / rate;  // where the fundamental should lie
        auto heard = qz5m::songc::perceivedPitch(x, range.from, range.to, sampleRate, nominal);
        double cents = 1200.0 * std::log2(heard.frequency * rate / sampleRate / middleC);
        EXPECT_LE(std::fabs(cents), 5.0) << "C-4 is heard " << cents << " cents from middle C";
    }
}

// Kick and bass carry a third of every groove's energy below 120 Hz, and
// the climax at least as much of its own as the themes.
TEST_F(SongShape, LowEndCarriesTheGrooves) {
    double themes = 0, climax = 0;
    for (auto [first, end] : {std::pair{buildFirst, themesFirst}, std::pair{themesFirst, breakdownFirst},
                              std::pair{build2First, climaxFirst}, std::pair{climaxFirst, outroFirst}}) {
        const int64_t from = frameAt(first), to = frameAt(end);
        double all = 0;
        for (int64_t i = from; i < to; ++i) {
            const double mono = double(pass_[static_cast<size_t>(2 * i)]) + pass_[static_cast<size_t>(2 * i + 1)];
            all += mono * mono;
        }
        const double share = lowEnergy(pass_, from, to) / all;
        EXPECT_GE(share, 0.30) << "order positions " << first << ".." << end - 1;
        std::printf("[ low end  ] %.1f %% below 120 Hz in order positions %d..%d\n", 100 * share, first, end - 1);
        if (first == themesFirst) themes = share;
        if (first == climaxFirst) climax = share;
    }
    EXPECT_GE(climax, themes);
}

TEST_F(SongShape, ClimaxLiftsWellAboveTheBreakdown) {
    double loudest = -200, quietest = 0;
    for (int64_t from = frameAt(introEnd); from + 8 * framesPerBar <= frameAt(outroFirst); from += framesPerBar) {
        double level = dbfs(energy(pass_, from, from + 8 * framesPerBar));
        loudest = std::max(loudest, level);
        quietest = std::min(quietest, level);
    }
    EXPECT_GE(loudest - quietest, 6.0) << "loudest 8 bars " << loudest << " dBFS, quietest " << quietest;
}

TEST_F(SongShape, OnePassEndsInAFade) {
    int64_t end = frameAt(songOrders);
    EXPECT_LT(dbfs(energy(pass_, end - sampleRate / 10, end)), -40.0);
}

}  // namespace
