// qz5m-render --mix-report: the measures on signals made in code (a sine's
// K-weighted loudness, the gates, the range, masking, the low end), then the
// tool on a small song made in code.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "mix_analysis.h"
#include "mix_report.h"
#include "tool_files.h"
#include "tool_process.h"
#include "tool_songs.h"

namespace qz5m::render {
namespace {

constexpr double rate = 44100;

// Stereo, both sides alike.
std::vector<float> sine(double hertz, double amplitude, double seconds)
{
    std::vector<float> frames(2 * static_cast<std::size_t>(seconds * rate));
    for (std::size_t f = 0; f < frames.size() / 2; ++f)
        frames[2 * f] = frames[2 * f + 1] =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(f) / rate));
    return frames;
}

std::vector<float> noise(double amplitude, double seconds, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spread(-amplitude, amplitude);
    std::vector<float> frames(2 * static_cast<std::size_t>(seconds * rate));
    for (float& value : frames)
        value = static_cast<float>(spread(random));
    return frames;
}

std::vector<float> joined(std::vector<float> first, const std::vector<float>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The channels' signals, in blocks of 900 frames as the renderer hands them
// over; with sectionFrames, a new section every sectionFrames (a multiple of
// 900).
MixFigures measure(const std::vector<std::vector<float>>& channels, int32_t sections = 1, int64_t sectionFrames = 0,
                   const std::vector<int32_t>& instruments = {})
{
    MixAnalyser analyser(static_cast<int32_t>(channels.size()), sections, rate);
    for (std::size_t c = 0; c < instruments.size(); ++c)
        analyser.playsInstrument(static_cast<int32_t>(c), instruments[c]);
    const int64_t frames = static_cast<int64_t>(channels.front().size() / 2);
    for (int64_t at = 0; at < frames; at += 900) {
        const auto run = static_cast<int32_t>(std::min<int64_t>(900, frames - at));
        const int32_t section = sectionFrames > 0 ? static_cast<int32_t>(at / sectionFrames) : 0;
        std::vector<const float*> block;
        for (const auto& channel : channels)
            block.push_back(channel.data() + 2 * at);
        analyser.add(section, block, run);
    }
    return analyser.finish();
}

TEST(MixAnalysis, FourierTransformMatchesTheDefinition)
{
    const std::size_t n = 16;
    std::vector<std::complex<double>> values(n), expected(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = {std::sin(0.7 * static_cast<double>(i)) + 0.1 * static_cast<double>(i), std::cos(1.3 * static_cast<double>(i))};
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t i = 0; i < n; ++i)
            expected[k] += values[i] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k * i) / n);
    }
    Fft(n).transform(values);
    for (std::size_t k = 0; k < n; ++k)
        EXPECT_NEAR(std::abs(values[k] - expected[k]), 0.0, 1e-9) << "bin " << k;
}

// A 997 Hz sine at amplitude A on both sides reads 20 log10(A) LUFS: the
// constant -0.691 cancels the weighting's gain there. The shelf lifts 10 kHz
// 3.3 dB above that, the high-pass takes 30 Hz 8.4 dB under it (the
// weighting's published response). The gates keep silence and a far
// quieter stretch from pulling the figure down: only the blocks that
// straddle the change count.
TEST(MixAnalysis, KWeightedGatedLoudnessOfKnownSignals)
{
    struct Case {
        const char* what;
        std::vector<float> signal;
        double lufs;
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"997 Hz at -20 dBFS", sine(997, 0.1, 5), -20.0, 0.05},
        {"997 Hz at -6 dBFS", sine(997, 0.5, 5), -6.02, 0.05},
        {"10 kHz, lifted by the shelf", sine(10000, 0.1, 5), -16.65, 0.1},
        {"30 Hz, cut by the high-pass", sine(30, 0.1, 5), -29.0, 0.1},
        {"then silence (absolute gate)", joined(sine(997, 0.1, 5), sine(997, 0, 5)), -20.0, 0.2},
        {"then 20 dB quieter (relative gate)", joined(sine(997, 0.1, 5), sine(997, 0.01, 5)), -20.0, 0.2},
    };
    for (const Case& c : cases) {
        const MixFigures figures = measure({c.signal});
        ASSERT_TRUE(figures.loudness) << c.what;
        EXPECT_NEAR(*figures.loudness, c.lufs, c.tolerance) << c.what << " (ungated: -22.96)";
    }
    EXPECT_FALSE(measure({sine(997, 0, 2)}).loudness) << "silence has no loudness";
}

TEST(MixAnalysis, LoudnessRangeIsTheSpreadBetweenLoudAndQuietStretches)
{
    const MixFigures steady = measure({sine(997, 0.1, 20)});
    ASSERT_TRUE(steady.loudnessRange);
    EXPECT_NEAR(*steady.loudnessRange, 0.0, 0.1);
    const MixFigures stepped = measure({joined(sine(997, 0.1, 15), sine(997, 0.0316, 15))});
    ASSERT_TRUE(stepped.loudnessRange);
    EXPECT_NEAR(*stepped.loudnessRange, 10.0, 0.5);
    EXPECT_FALSE(measure({sine(997, 0.1, 2)}).loudnessRange) << "under 3 s";
}

// A tone under a louder one of the same pitch is masked; the same tone in a
// band of its own stands out.
TEST(MixAnalysis, ShareAboveTheMixTellsAMaskedChannel)
{
    const MixFigures figures =
        measure({sine(440, 0.5, 3), sine(440, 0.05, 3), sine(3000, 0.05, 3)});
    const auto& channels = figures.sections.front().channels;
    EXPECT_GT(channels[0].aboveShare(), 0.95) << "the loud tone";
    EXPECT_LT(channels[1].aboveShare(), 0.05) << "the same pitch 20 dB under it";
    EXPECT_GT(channels[2].aboveShare(), 0.95) << "as quiet, in a band of its own";
}

TEST(MixAnalysis, LowEndShareGoesToTheBassNotTheHat)
{
    const MixFigures figures = measure({sine(60, 0.3, 3), noise(0.3, 3, 5), sine(200, 0.3, 3)});
    const SectionFigures& section = figures.sections.front();
    EXPECT_GT(section.lowShare(0), 0.95) << "a 60 Hz bass";
    EXPECT_LT(section.lowShare(1), 0.05) << "white noise: a hat's worth of low end";
    EXPECT_LT(section.lowShare(2), 0.02) << "200 Hz is above the low end";
}

// Each section measured on its own: the level, the loudness, who sounds.
TEST(MixAnalysis, SectionsAreMeasuredApart)
{
    const auto quietThenLoud = joined(sine(997, 0.01, 4), sine(997, 0.1, 4));
    const auto loudThenSilent = joined(sine(200, 0.1, 4), sine(200, 0, 4));
    const MixFigures figures = measure({quietThenLoud, loudThenSilent}, 2, 4 * 44100);
    ASSERT_EQ(figures.sections.size(), 2u);
    EXPECT_EQ(figures.sections[0].firstFrame, 0);
    EXPECT_EQ(figures.sections[1].firstFrame, 4 * 44100);
    EXPECT_EQ(figures.sections[1].frames, 4 * 44100);
    ASSERT_TRUE(figures.sections[1].loudness);
    EXPECT_NEAR(*figures.sections[1].loudness, -20.0, 0.1);
    EXPECT_TRUE(figures.sections[0].channels[1].sounds());
    EXPECT_FALSE(figures.sections[1].channels[1].sounds());
    ASSERT_TRUE(figures.sections[0].loudness);
    EXPECT_LT(*figures.sections[0].loudness, -19.0) << "the loud tone alone is -20 LUFS before the weighting";
    EXPECT_GT(figures.sections[1].channels[0].aboveShare(), 0.99) << "alone";
    EXPECT_NEAR(10 * std::log10(figures.sections[1].channels[0].energy / (2.0 * 4 * 44100)), -23.0, 0.05)
        << "a sine's level: its amplitude less 3 dB";
}

// Where the mix's energy lies by octave: two tones share it by their levels,
// each in its own band; the pass adds up its sections.
TEST(MixAnalysis, OctaveBandsShareTheEnergyByLevel)
{
    struct Case {
        const char* what;
        double lowAmplitude, highAmplitude;
        double lowLevel, highLevel;  // dB against the whole, 63 Hz and 1 kHz bands
    };
    const std::vector<Case> cases = {
        {"alike", 0.1, 0.1, -3.01, -3.01},
        {"the 1 kHz tone 10 dB over", 0.0316, 0.1, -10.41, -0.41},
        {"the 63 Hz tone alone", 0.1, 0.0, 0.0, 0.0},
    };
    const std::size_t low = 1, high = 5;  // 63 Hz, 1 kHz
    for (const Case& c : cases) {
        const MixFigures figures =
            measure({sine(63, c.lowAmplitude, 4), sine(1000, c.highAmplitude, 4)}, 2, 2 * 44100);
        EXPECT_NEAR(bandLevel(figures.bands, low), c.lowLevel, 0.1) << c.what;
        if (c.highAmplitude > 0)
            EXPECT_NEAR(bandLevel(figures.bands, high), c.highLevel, 0.1) << c.what;
        else
            EXPECT_LT(bandLevel(figures.bands, high), -60.0) << c.what;
        for (std::size_t b : {0, 2, 3, 4, 6, 7, 8, 9})
            EXPECT_LT(bandLevel(figures.bands, b), -30.0) << c.what << ": band " << octaveCentres[b];
        for (std::size_t b = 0; b < figures.bands.size(); ++b)
            EXPECT_NEAR(figures.bands[b], figures.sections[0].bands[b] + figures.sections[1].bands[b],
                        1e-9 * (1 + figures.bands[b]))
                << "the pass is its sections";
    }
}

// A melody of tones, one a quarter second, over 16 slots of 4 s.
std::vector<float> melody(const std::vector<double>& semitonesFromA4, double amplitude)
{
    std::vector<float> frames;
    for (int slot = 0; slot < 16; ++slot) {
        const double hertz = 440.0 * std::pow(2.0, semitonesFromA4[static_cast<std::size_t>(slot) % semitonesFromA4.size()] / 12);
        frames = joined(frames, sine(hertz, amplitude, 0.25));
    }
    return frames;
}

std::vector<float> added(std::vector<float> a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

// Each stretch against the earlier ones: the same notes again, even under
// a noise (a drum's worth), are a repeat; the same notes in another order,
// the melody a whole tone up, or another melody are not. A stretch too short
// to cut into slots is compared with none.
TEST(MixAnalysis, ResemblanceFindsTheStretchAPatternRepeats)
{
    const std::vector<double> tune = {0, 3, 7, 12, 7, 3, -2, 5};
    std::vector<double> reordered = tune;
    std::rotate(reordered.begin(), reordered.begin() + 3, reordered.end());
    std::vector<double> up = tune;
    for (double& note : up)
        note += 2;
    const std::vector<std::vector<float>> stretches = {
        melody({-9, -5, -2, 3}, 0.1),
        melody(tune, 0.1),
        added(melody(tune, 0.1), noise(0.1, 4, 7)),
        melody(reordered, 0.1),
        melody(up, 0.1),
        sine(997, 0.1, 1.0),
    };
    std::vector<float> pass;
    std::vector<int64_t> starts;
    for (const auto& stretch : stretches) {
        starts.push_back(static_cast<int64_t>(pass.size() / 2));
        pass = joined(pass, stretch);
    }
    const std::vector<Resemblance> found = resemblances(measure({pass}), starts);
    ASSERT_EQ(found.size(), stretches.size());
    EXPECT_EQ(found[0].closest, -1) << "nothing before the first";
    EXPECT_LT(found[1].similarity, 0.5) << "another melody";
    EXPECT_EQ(found[2].closest, 1);
    EXPECT_GT(found[2].similarity, 0.9) << "the same notes under a noise";
    for (std::size_t s : {3, 4})
        EXPECT_LT(found[s].similarity, 0.5) << "stretch " << s << " is most like " << found[s].closest;
    EXPECT_EQ(found[5].closest, -1) << "1 s is too short to compare";
    const std::vector<Resemblance> anyKey = resemblances(measure({pass}), starts, barSlots, true);
    EXPECT_EQ(anyKey[4].closest, 1) << "in any key, bar by bar";
    EXPECT_EQ(anyKey[4].shift, 2) << "a whole tone up";
    EXPECT_GT(anyKey[4].similarity, 0.9);
    EXPECT_LT(anyKey[1].similarity, 0.8) << "another melody stays another in any key";
    EXPECT_EQ(found[5].frames, 44100);
    ASSERT_TRUE(found[5].loudness);
    EXPECT_NEAR(*found[5].loudness, -20.0, 0.1) << "each stretch's own loudness";
}

// A channel over the rest in its own strongest third-octave band: a lead
// under a louder pad in its band is under the rest; the same lead over a
// quieter pad, or beside a louder echo of its own instrument, stands over it.
TEST(MixAnalysis, OverTheRestInItsOwnBandTellsAMaskedLead)
{
    struct Case {
        const char* what;
        double padAmplitude;
        int32_t padInstrument;  // the lead plays instrument 1
        double over;            // dB, the lead's median
        bool under;             // the lead under the rest in every cell
    };
    const std::vector<Case> cases = {
        {"a pad of another instrument 10 dB louder in the lead's band", 0.316, 2, -10.0, true},
        {"a pad of another instrument 10 dB softer", 0.0316, 2, 10.0, false},
        {"a louder echo of the lead's own instrument", 0.316, 1, 60.0, false},
    };
    for (const Case& c : cases) {
        const MixFigures figures = measure({sine(1000, 0.1, 3), sine(1020, c.padAmplitude, 3), sine(5000, 0.01, 3)}, 1, 0,
                                           {1, c.padInstrument, 3});
        const ChannelFigures& lead = figures.sections.front().channels[0];
        ASSERT_TRUE(lead.overRest) << c.what;
        EXPECT_NEAR(*lead.overRest, c.over, 1.0) << c.what;
        EXPECT_NEAR(lead.underRestShare, c.under ? 1.0 : 0.0, 0.02) << c.what;
        const ChannelFigures& high = figures.sections.front().channels[2];
        ASSERT_TRUE(high.overRest);
        EXPECT_GT(*high.overRest, 20.0) << c.what << ": a soft tone in a band of its own";
    }
    EXPECT_FALSE(measure({sine(1000, 0, 1)}).sections.front().channels[0].overRest) << "silent: never plays";
}

// The section's share below 120 Hz, the sides' correlation and the marked
// bars' levels.
TEST(MixAnalysis, LowShareCorrelationAndBars)
{
    const MixFigures even = measure({sine(60, 0.1, 3), sine(1000, 0.1, 3)});
    EXPECT_NEAR(even.sections.front().mixLowShare(), 0.5, 0.03) << "a bass and a tone alike";
    ASSERT_TRUE(even.sections.front().correlation());
    EXPECT_NEAR(*even.sections.front().correlation(), 1.0, 1e-9) << "both sides alike: mono";
    std::vector<float> wide = noise(0.1, 3, 1);
    const MixFigures apart = measure({wide});
    ASSERT_TRUE(apart.sections.front().correlation());
    EXPECT_NEAR(*apart.sections.front().correlation(), 0.0, 0.02) << "unrelated sides";
    EXPECT_FALSE(measure({sine(60, 0, 1)}).sections.front().correlation()) << "silence";

    MixAnalyser analyser(1, 1, rate);
    const auto loud = sine(997, 0.1, 1), soft = sine(997, 0.01, 1);
    for (const auto* part : {&loud, &soft}) {
        analyser.mark();
        const float* data = part->data();
        analyser.add(0, std::span<const float* const>(&data, 1), static_cast<int32_t>(part->size() / 2));
    }
    const MixFigures bars = analyser.finish();
    ASSERT_EQ(bars.marks.size(), 2u);
    EXPECT_EQ(bars.marks[1].first, 44100);
    EXPECT_NEAR(10 * std::log10(bars.marks[0].energy / (2.0 * 44100)), -23.0, 0.05);
    EXPECT_NEAR(10 * std::log10(bars.marks[1].energy / (2.0 * 44100)), -43.0, 0.05);
}

// A channel heard at both ends of an order position in which it starts no
// note is held through it; one that starts a note there, or has faded by
// its end, is not.
TEST(MixAnalysis, HeldNotesAreTheChannelsHeardThroughAPositionWithoutANote)
{
    const auto held = joined(sine(440, 0.1, 4), sine(440, 0.1, 4));
    const auto fading = joined(sine(440, 0.1, 4), joined(sine(440, 0.1, 2), sine(440, 0, 2)));
    const MixFigures figures = measure({held, fading, held});
    const std::vector<int64_t> starts = {0, 4 * 44100};
    const std::vector<uint32_t> notes = {0b111, 0b100};  // the third channel starts a note in the second position
    const std::vector<HeldNote> found = heldNotes(figures, starts, notes, ~0u);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].position, 1u);
    EXPECT_EQ(found[0].channel, 0);
    EXPECT_NEAR(10 * std::log10(found[0].level), -23.0, 0.1);
    EXPECT_TRUE(heldNotes(figures, starts, notes, ~1u).empty()) << "a channel left out of the mix";
}

// References: text files of band levels and WAV files measured as the mix
// is; the median per band of those that give it.
TEST(MixReference, ReadsBandTablesAndWavFilesAndTakesTheirMedian)
{
    tools::testing::ScratchDirectory scratch;
    const auto dir = scratch.path();
    ASSERT_TRUE(tools::testing::writeBytes(dir / "bands.txt", std::vector<uint8_t>{'#', ' ', 'm', '\n', '6', '3', ' ', '-', '5', '.', '5', '\n', '1', '0', '0', '0', ' ', '-', '1', '2', '\n'}));
    ReferenceBands bands;
    ASSERT_EQ(readReference((dir / "bands.txt").string(), bands), "");
    ASSERT_TRUE(bands[1] && bands[5]);
    EXPECT_DOUBLE_EQ(*bands[1], -5.5);
    EXPECT_DOUBLE_EQ(*bands[5], -12.0);
    EXPECT_FALSE(bands[0]);

    // 16-bit mono WAV of a 63 Hz tone: all of it in the 63 Hz band.
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a'};
    const uint32_t frames = 3 * 44100;
    for (int shift : {0, 8, 16, 24})
        wav.push_back(static_cast<uint8_t>((2 * frames) >> shift));
    for (uint32_t f = 0; f < frames; ++f) {
        const auto v = static_cast<int16_t>(10000 * std::sin(2 * std::numbers::pi * 63 * f / rate));
        wav.push_back(static_cast<uint8_t>(v & 0xFF));
        wav.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    ASSERT_TRUE(tools::testing::writeBytes(dir / "tone.wav", wav));
    ReferenceBands tone;
    ASSERT_EQ(readReference((dir / "tone.wav").string(), tone), "");
    ASSERT_TRUE(tone[1] && tone[5]);
    EXPECT_NEAR(*tone[1], 0.0, 0.1);
    EXPECT_LT(*tone[5], -40.0);

    const ReferenceBands medians = referenceMedians({bands, tone, bands});
    ASSERT_TRUE(medians[1] && medians[5] && medians[0]);
    EXPECT_DOUBLE_EQ(*medians[1], -5.5) << "the middle of three";
    EXPECT_DOUBLE_EQ(*medians[5], -12.0);
    EXPECT_DOUBLE_EQ(*medians[0], *tone[0]) << "the one reference that gives it";

    const struct {
        const char* text;
        const char* says;
    } wrong[] = {
        {"63\n", "expected CENTRE LEVEL"},
        {"64 -3\n", "64 Hz is not an octave band's centre"},
        {"63 loud\n", "is not a band centre and a level"},
        {"# nothing\n", "gives no octave band"},
    };
    for (const auto& w : wrong) {
        const std::string text = w.text;
        ASSERT_TRUE(tools::testing::writeBytes(dir / "wrong.txt", std::vector<uint8_t>(text.begin(), text.end())));
        EXPECT_NE(readReference((dir / "wrong.txt").string(), bands).find(w.says), std::string::npos) << w.text;
    }
    EXPECT_NE(readReference((dir / "missing.txt").string(), bands), "");
}

TEST(MixSections, ParsesNamesAndPositions)
{
    std::vector<MixSection> sections;
    ASSERT_EQ(parseMixSections("intro=0,build=4,9", sections), "");
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].name, "intro");
    EXPECT_EQ(sections[1].firstOrder, 4);
    EXPECT_EQ(sections[2].name, "order 9");
    for (const char* wrong : {"intro=1", "a=0,b=4,c=4", "a=0,b=2,c=1", "a=0,", "=0", "a=x", "0,256"})
        EXPECT_NE(parseMixSections(wrong, sections), "") << wrong;
}

// Three channels of one tone: the first loud, the second the same tone
// far softer (masked), the third an octave and a half up as soft (heard).
// Pattern 1 leaves the second channel ringing without a new note.
class MixReportTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(work_.empty());
        std::vector<test::CellAt> first = {
            {0, 0, {49, 1, 0x10 + 64, 0, 0}}, {0, 1, {49, 1, 0x10 + 6, 0, 0}}, {0, 2, {68, 1, 0x10 + 8, 0, 0}}};
        const auto song = test::XmBuilder()
                              .channels(3)
                              .speed(3)
                              .order({0, 1})
                              .pattern(32, first)
                              .pattern(32, {{0, 2, {song::keyOffNote, 0, 0, 0, 0}}})
                              .instrument(test::InstrumentSpec::withSample(tools::testing::toneSample(100)));
        ASSERT_TRUE(tools::testing::writeBytes(work_ / "tones.xm", song.xm()));
    }

    tools::testing::ToolRun run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {QZ5M_RENDER_PATH, "-q"});
        return tools::testing::runTool(arguments, work_.string());
    }

    tools::testing::ScratchDirectory scratch_;
    const std::filesystem::path work_ = scratch_.path();
};

TEST_F(MixReportTool, FlagsTheMaskedChannelWhereItStartsNotes)
{
    const tools::testing::ToolRun r = run({"--mix-report", "--sections", "first=0,second=1", "tones.xm"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string& out = r.out;
    EXPECT_NE(out.find("\nfirst    0        0:00.000   0:01.920   -22.4 LUFS"), std::string::npos) << out;
    EXPECT_NE(out.find("\nsecond   1        0:01.920"), std::string::npos) << out;
    EXPECT_NE(out.find("LUFS"), std::string::npos) << out;
    const std::size_t second = out.find("\nsecond:\n");
    ASSERT_NE(second, std::string::npos) << out;
    const std::string first = out.substr(out.find("\nfirst:\n"), second - out.find("\nfirst:\n"));
    auto line = [](const std::string& text, const std::string& start) {
        const std::size_t at = text.find(start);
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    EXPECT_EQ(line(first, "        1 ").find("masked"), std::string::npos) << first;
    EXPECT_NE(line(first, "        2 ").find("masked: under 40 %"), std::string::npos) << first;
    EXPECT_EQ(line(first, "        3 ").find("masked"), std::string::npos) << first;
    const std::string rest = out.substr(second);
    EXPECT_NE(line(rest, "        2 ").find("rings on"), std::string::npos) << "no note starts there: " << rest;
    EXPECT_NE(out.find("1 masked (under 40 % above the mix where they play): channel 2 in first"), std::string::npos)
        << out;
    EXPECT_EQ(std::filesystem::exists(work_ / "tones.wav"), false) << "the report replaces the rendering";

    const tools::testing::ToolRun lenient = run({"--mix-report", "--min-share", "0", "--mute", "1", "tones.xm"});
    ASSERT_EQ(lenient.exitCode, 0) << lenient.err;
    EXPECT_NE(lenient.out.find("order 1"), std::string::npos) << "one section per order position by default";
    EXPECT_EQ(lenient.out.find("masked:"), std::string::npos) << lenient.out;
    EXPECT_EQ(line(lenient.out, "        1 "), "") << "a muted channel is not part of the mix";
}

// Order positions as played, each with its pattern and the earlier one it
// repeats; the octave bands per section and for the pass.
TEST_F(MixReportTool, ListsPositionsWithTheirRepeatsAndTheOctaveBands)
{
    const auto song = test::XmBuilder()
                          .channels(1)
                          .speed(6)
                          .order({0, 1, 0})
                          .pattern(16, {{0, 0, {49, 1, 0, 0, 0}}, {4, 0, {53, 1, 0, 0, 0}}, {8, 0, {56, 1, 0, 0, 0}}, {12, 0, {61, 1, 0, 0, 0}}})
                          .pattern(16, {{0, 0, {51, 1, 0, 0, 0}}, {4, 0, {58, 1, 0, 0, 0}}, {8, 0, {54, 1, 0, 0, 0}}, {12, 0, {50, 1, 0, 0, 0}}})
                          .instrument(test::InstrumentSpec::withSample(tools::testing::toneSample(100)));
    ASSERT_TRUE(tools::testing::writeBytes(work_ / "again.xm", song.xm()));
    const tools::testing::ToolRun r = run({"--mix-report", "--sections", "all=0", "again.xm"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string& out = r.out;
    EXPECT_NE(out.find("octave bands against the whole (dB):\n          31.5    63   125   250   500    1k    2k    4k    8k   16k\nall "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\npass "), std::string::npos) << out;
    const std::size_t table =
        out.find("  at  pattern  start      loudness     most like  similarity   any key: like  shift  similarity\n");
    ASSERT_NE(table, std::string::npos) << out;
    const std::string rows = out.substr(table);
    EXPECT_NE(rows.find("\n   0  0        0:00.000 "), std::string::npos) << rows;
    EXPECT_NE(rows.find("\n   1  1        0:01.920 "), std::string::npos) << rows;
    EXPECT_NE(rows.find("\n   2  0        0:03.840 "), std::string::npos) << rows;
    const std::size_t repeat = rows.find("\n   2  0 ");
    ASSERT_NE(repeat, std::string::npos);
    const std::string line = rows.substr(repeat + 1, rows.find('\n', repeat + 1) - repeat - 1);
    EXPECT_NE(line.find("  0           1.00"), std::string::npos) << "the pattern again: " << line;
    EXPECT_EQ(rows.find("\n   0  0        0:05"), std::string::npos) << "the return that ends the pass is no position";
}

// The report lists a channel held through an order position without a new
// note, compares the bands with references, says when the mix is over full
// scale, and gives no peak for a silent selection.
TEST_F(MixReportTool, ListsHeldNotesReferencesAndThePeaksMeaning)
{
    ASSERT_TRUE(tools::testing::writeBytes(work_ / "refs.txt", std::vector<uint8_t>{'6', '3', ' ', '-', '6', '\n'}));
    const tools::testing::ToolRun r = run({"--mix-report", "--reference", "refs.txt", "tones.xm"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("2 held through an order position without a new note:\n  channel 1 at order 1 (pattern 1, from "
                         "0:01.920), -23.9 dBFS\n  channel 2 at order 1"),
              std::string::npos)
        << "both ring on through pattern 1: " << r.out;
    EXPECT_NE(r.out.find("\nreferences      -  -6.0     -"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("against the references' median"), std::string::npos) << r.out;

    EXPECT_EQ(r.out.find("silent: no peak"), std::string::npos) << r.out;
    const auto quiet = test::XmBuilder()
                           .channels(2)
                           .order({0})
                           .pattern(16, {{0, 0, {49, 1, 0, 0, 0}}})
                           .instrument(test::InstrumentSpec::withSample(tools::testing::toneSample(100)));
    ASSERT_TRUE(tools::testing::writeBytes(work_ / "quiet.xm", quiet.xm()));
    const tools::testing::ToolRun none = run({"--mix-report", "--solo", "2", "quiet.xm"});
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_NE(none.out.find("  silent: no peak, no RMS\n"), std::string::npos) << none.out;
    EXPECT_EQ(none.out.find("dBFS, RMS"), std::string::npos) << none.out;

    // Sixteen channels of one tone (each at -21 dBFS) sum over full scale.
    std::vector<test::CellAt> loud;
    for (int c = 0; c < 16; ++c)
        loud.push_back({0, c, {49, 1, 0x10 + 64, 0, 0}});
    const auto song = test::XmBuilder()
                          .channels(16)
                          .order({0})
                          .pattern(16, loud)
                          .instrument(test::InstrumentSpec::withSample(tools::testing::toneSample(100)));
    ASSERT_TRUE(tools::testing::writeBytes(work_ / "loud.xm", song.xm()));
    const tools::testing::ToolRun clipped = run({"--mix-report", "loud.xm"});
    ASSERT_EQ(clipped.exitCode, 0) << clipped.err;
    EXPECT_NE(clipped.out.find("the peak is over full scale: the rendering clips there"), std::string::npos) << clipped.out;

    const tools::testing::ToolRun missing = run({"--mix-report", "--reference", "none.txt", "tones.xm"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.txt"), std::string::npos) << missing.err;
}

TEST_F(MixReportTool, RefusesSectionsTheSongDoesNotHave)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--mix-report", "--sections", "a=0,b=2", "tones.xm"}, "order position 2 but the song has 2"},
        {{"--mix-report", "--sections", "a=1", "tones.xm"}, "must start at order position 0"},
        {{"--mix-report", "--min-share", "101", "tones.xm"}, "a percentage from 0 to 100"},
        {{"--sections", "a=0", "tones.xm"}, "--sections belongs to --mix-report"},
        {{"--reference", "a.txt", "tones.xm"}, "--reference belongs to --mix-report"},
    };
    for (const Case& c : cases) {
        const tools::testing::ToolRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The song's drafts as the report hears them: in the third, the faults a
// listener found (an echo held through the outro, a climax thin at the
// bottom, its lead covered, the bands heavy in the middle); in the fourth,
// none of them.
class SongDrafts : public ::testing::Test {
protected:
    struct Report {
        std::string text;
        // A line of a table: the first line after `after` that starts with `start`.
        std::string line(const std::string& after, const std::string& start) const
        {
            std::size_t at = text.find(after);
            if (at == std::string::npos)
                return {};
            at = text.find("\n" + start, at);
            return at == std::string::npos ? std::string() : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
        }
        // The words of a line, '%' and "dB" and "(bar" left out.
        static std::vector<std::string> words(const std::string& line)
        {
            std::istringstream in(line);
            std::vector<std::string> out;
            for (std::string word; in >> word;) {
                if (word != "%" && word != "dB" && word != "(bar" && word != "LUFS" && word != "dBFS")
                    out.push_back(word);
            }
            return out;
        }
        double lowShare(const std::string& section) const { return std::stod(words(line("section  ", section + " ")).at(6)); }
        double correlation(const std::string& section) const { return std::stod(words(line("section  ", section + " ")).at(7)); }
        // The lead's median over the rest and its share under it; none where it does not play.
        std::optional<std::pair<double, double>> lead(const std::string& section) const
        {
            const std::string row = line("\n" + section + ":\n", "       17 ");
            if (row.empty() || line("\n" + section + ":\n", "  channel").empty())
                return std::nullopt;
            const auto w = words(row);
            return std::pair{std::stod(w.at(4)), std::stod(w.at(5))};
        }
    };

    static Report report(const std::string& song, const std::string& sections)
    {
        const tools::testing::ToolRun run = tools::testing::runTool(
            {QZ5M_RENDER_PATH, "-q", "--mix-report", "--sections", sections, "--reference", QZ5M_SONG_REFERENCES, song}, ".",
            5 * 60 * 1000);  // a whole song, on a machine that may be busy
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return {run.out};
    }
};

TEST_F(SongDrafts, TheThirdDraftsFaultsAreHeard)
{
    const Report third = report(QZ5M_THIRD_DRAFT, "intro=0,build=4,themes=6,breakdown=12,build2=15,climax=16,outro=24");
    EXPECT_NE(third.text.find("  channel 19 at order 24 (pattern 22, from 2:57.214)"), std::string::npos)
        << "the echo's G5 held through the outro: " << third.text;
    EXPECT_LT(third.lowShare("climax"), 10.0);
    EXPECT_LT(third.lowShare("themes"), 30.0);
    const auto lead = third.lead("climax");
    ASSERT_TRUE(lead);
    EXPECT_LT(lead->first, 8.0) << "the climax's lead over the rest";
    EXPECT_GT(lead->second, 8.0) << "the climax's lead under the rest";
    EXPECT_GT(third.correlation("intro"), 0.9) << "a nearly mono intro";
    const auto bands = Report::words(third.line("against the references' median", "pass "));
    EXPECT_LT(std::stod(bands.at(2)), -4.0) << "63 Hz";
    EXPECT_GT(std::stod(bands.at(6)), 4.0) << "1 kHz";
    EXPECT_GT(std::stod(bands.at(7)), 4.0) << "2 kHz";
}

TEST_F(SongDrafts, TheFourthDraftMeetsItsFigures)
{
    const Report fourth = report(QZ5M_SONG_SOURCE, "intro=0,build=4,themes=6,breakdown=11,build2=14,climax=15,outro=23");
    EXPECT_NE(fourth.text.find("no channel is heard through an order position without starting a note in it"),
              std::string::npos)
        << fourth.text;
    for (const char* groove : {"build", "themes", "build2", "climax"})
        EXPECT_GE(fourth.lowShare(groove), 30.0) << groove;
    EXPECT_GE(fourth.lowShare("climax"), fourth.lowShare("themes"));
    for (const char* section : {"intro", "build", "themes", "breakdown", "build2", "climax", "outro"}) {
        if (const auto lead = fourth.lead(section)) {
            EXPECT_GE(lead->first, 8.0) << section;
            EXPECT_LT(lead->second, 8.0) << section;
        }
    }
    for (const char* wide : {"intro", "outro"})
        EXPECT_LE(fourth.correlation(wide), 0.9) << wide;
    const auto bands = Report::words(fourth.line("against the references' median", "pass "));
    for (std::size_t band : {2u, 6u, 7u})
        EXPECT_LE(std::abs(std::stod(bands.at(band))), 4.0) << "band " << band - 1;
    // The climax rises to its last bar, 2 dB or more over its quietest.
    const auto bars = Report::words(fourth.line("bars of 16 rows", "climax "));
    EXPECT_GE(std::stod(bars.back()), 2.0);
    EXPECT_EQ(bars.at(5), "32)") << "the loudest bar is the last";
    EXPECT_EQ(bars.at(4), bars.at(6));
    // No climax position is like an earlier one, bar by bar in any key.
    const std::size_t table = fourth.text.find("any key: like");
    ASSERT_NE(table, std::string::npos);
    std::istringstream rows(fourth.text.substr(fourth.text.find('\n', table) + 1));
    for (std::string row; std::getline(rows, row) && !row.empty();) {
        const auto w = Report::words(row);
        const int at = std::stoi(w.at(0));
        if (at >= 15 && at <= 22)
            EXPECT_LE(std::stod(w.back()), 0.8) << row;
    }
}

}  // namespace
}  // namespace qz5m::render
