#include "mix_report.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "command_line.h"
#include "mixer/output_settings.h"
#include "mixer/stem_render.h"
#include "progress.h"
#include "sequencer/pattern_access.h"
#include "tool_text.h"

namespace qz5m::render {

namespace {

constexpr int stereo = 2;
constexpr int orderPositions = 256;

std::string format(const char* pattern, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

double decibels(double meanSquare) { return 10.0 * std::log10(std::max(meanSquare, 1e-30)); }

std::string level(double energy, int64_t frames)
{
    if (energy <= 0 || frames <= 0)
        return "silent";
    return format("%.2f dBFS", decibels(energy / (stereo * static_cast<double>(frames))));
}

std::string lufs(const std::optional<double>& loudness)
{
    return loudness ? format("%.1f LUFS", *loudness) : std::string("silent");
}

// Where the tick listener keeps what it learns while the song plays.
struct Follower {
    MixAnalyser* analyser;
    const std::vector<int32_t>* sectionOfOrder;
    uint32_t channels;
    int32_t section = 0;
    std::vector<std::pair<int64_t, int32_t>> changes;  // frame, section from there on
    int32_t order = -1;
    std::vector<int64_t> positionStarts;
    std::vector<MixReport::Position> positions;
};

void heardTick(mix::Player& player, bool rowTick, void* context)
{
    auto& follower = *static_cast<Follower*>(context);
    const song::Module& module = *player.module;
    if (!rowTick || module.order < 0 || module.order >= orderPositions)
        return;
    if (module.order != follower.order) {
        follower.order = module.order;
        follower.positionStarts.push_back(player.frame());
        follower.positions.push_back({module.order, module.orderTable[module.order]});
    }
    const int32_t section = (*follower.sectionOfOrder)[static_cast<std::size_t>(module.order)];
    if (section != follower.section) {
        follower.section = section;
        follower.changes.emplace_back(player.frame(), section);
    }
    const song::NoteCell* cells = seq::currentRowCells(module);
    if (!cells)
        return;
    for (int c = 0; c < seq::playingChannels(module); ++c) {
        if (cells[c].note >= 1 && cells[c].note <= 96 && (follower.channels >> c & 1u))
            follower.analyser->noteStarts(section, c);
    }
}

std::string orderRange(const std::vector<MixSection>& sections, std::size_t s, int songLength)
{
    const int first = sections[s].firstOrder;
    const int last = s + 1 < sections.size() ? sections[s + 1].firstOrder - 1 : songLength - 1;
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

std::string parseMixSections(std::string_view text, std::vector<MixSection>& sections)
{
    sections.clear();
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t equals = item.find('=');
        const std::string_view position = equals == std::string_view::npos ? item : item.substr(equals + 1);
        const std::optional<long> first = tools::parseWholeNumber(position, 0, orderPositions - 1);
        if (!first)
            return "option '--sections' needs NAME=POSITION or POSITION items (order positions 0 to 255), not '" +
                   std::string(item) + "'";
        std::string name = equals == std::string_view::npos ? "order " + std::string(position)
                                                            : std::string(item.substr(0, equals));
        if (name.empty())
            return "option '--sections' has an empty name in '" + std::string(item) + "'";
        if (sections.empty() && *first != 0)
            return "option '--sections' must start at order position 0, not " + std::to_string(*first);
        if (!sections.empty() && *first <= sections.back().firstOrder)
            return "option '--sections' needs rising order positions: " + std::to_string(*first) + " after " +
                   std::to_string(sections.back().firstOrder);
        sections.push_back({std::move(name), static_cast<int32_t>(*first)});
        if (comma == std::string_view::npos)
            return {};
        text.remove_prefix(comma + 1);
    }
}

MixReport measureMix(song::Module& module, const MixReportSettings& settings, std::FILE* errors)
{
    MixReport report;
    report.sections = settings.sections;
    const int songLength = std::clamp<int>(module.songLength, 1, orderPositions);
    report.songLength = songLength;
    if (report.sections.empty()) {
        for (int order = 0; order < songLength; ++order)
            report.sections.push_back({"order " + std::to_string(order), order});
    } else if (report.sections.back().firstOrder >= songLength) {
        report.error = "--sections names order position " + std::to_string(report.sections.back().firstOrder) +
                       " but the song has " + std::to_string(songLength);
        report.sectionsWrong = true;
        return report;
    }
    std::vector<int32_t> sectionOfOrder(orderPositions, 0);
    for (std::size_t s = 0; s < report.sections.size(); ++s) {
        for (int order = report.sections[s].firstOrder; order < orderPositions; ++order)
            sectionOfOrder[static_cast<std::size_t>(order)] = static_cast<int32_t>(s);
    }

    const int32_t channels = module.channelCount;
    MixAnalyser analyser(channels, static_cast<int32_t>(report.sections.size()), mix::mixRate);
    Follower follower{&analyser, &sectionOfOrder, settings.channels, 0, {}, -1, {}, {}};
    std::vector<std::vector<float>> blocks(static_cast<std::size_t>(channels));
    std::vector<const float*> heard(static_cast<std::size_t>(channels));
    std::size_t nextChange = 0;
    int32_t section = follower.section;
    int64_t done = 0;
    ProgressBar bar(errors, settings.progress, "mix report", settings.frames);
    mix::Player player(&module);
    player.tickListener = {&heardTick, &follower};
    const bool rendered = mix::renderChannels(
        player, channels, settings.frames, [&](int32_t channel, const int16_t* samples, int32_t frames) {
            auto& block = blocks[static_cast<std::size_t>(channel)];
            block.resize(static_cast<std::size_t>(frames) * stereo);
            bool sounds = false;
            for (std::size_t i = 0; i < block.size(); ++i) {
                block[i] = static_cast<float>(samples[i]) / 32768.0f;
                sounds = sounds || samples[i] != 0;
            }
            heard[static_cast<std::size_t>(channel)] =
                sounds && (settings.channels >> channel & 1u) ? block.data() : nullptr;
            if (channel != channels - 1)
                return;
            // The block, cut where the song enters another section.
            int32_t at = 0;
            while (at < frames) {
                int64_t end = done + frames;
                while (nextChange < follower.changes.size() && follower.changes[nextChange].first <= done + at) {
                    section = follower.changes[nextChange].second;
                    ++nextChange;
                }
                if (nextChange < follower.changes.size())
                    end = std::min(end, follower.changes[nextChange].first);
                const auto run = static_cast<int32_t>(end - done - at);
                std::vector<const float*> part(heard.size());
                for (std::size_t c = 0; c < heard.size(); ++c)
                    part[c] = heard[c] ? heard[c] + static_cast<std::size_t>(at) * stereo : nullptr;
                analyser.add(section, part, run);
                at += run;
            }
            done += frames;
            bar.update(done);
        });
    bar.finish("");
    player.tickListener = {};
    if (!rendered) {
        report.error = "the channels cannot be rendered: out of memory";
        return report;
    }
    report.figures = analyser.finish();
    // The return to the start that ends a pass is not part of it.
    while (!follower.positionStarts.empty() && follower.positionStarts.back() >= report.figures.frames) {
        follower.positionStarts.pop_back();
        follower.positions.pop_back();
    }
    report.positions = follower.positions;
    report.resemblances = resemblances(report.figures, follower.positionStarts);
    return report;
}

std::string formatMixReport(const std::string& songName, const MixReport& report, const MixReportSettings& settings)
{
    const MixFigures& figures = report.figures;
    std::string text = "mix of " + songName + ": " + tools::formatDuration(figures.frames) + ", " +
                       std::to_string(figures.sections.empty() ? 0 : figures.sections.front().channels.size()) +
                       " channels, " + std::to_string(report.sections.size()) + " sections\n";
    text += format("  peak %.2f dBFS, RMS %s, DC %+.5f left %+.5f right\n", decibels(figures.peak * figures.peak),
                   level(figures.mixEnergy, figures.frames).c_str(), figures.dc[0], figures.dc[1]);
    text += "  loudness " + lufs(figures.loudness) + ", range " +
            (figures.loudnessRange ? format("%.1f LU", *figures.loudnessRange) : std::string("unmeasured (under 3 s)")) +
            "\n\n";

    std::size_t nameWidth = 7;
    for (const MixSection& section : report.sections)
        nameWidth = std::max(nameWidth, section.name.size());
    const int width = static_cast<int>(nameWidth);
    text += format("%-*s  %-7s  %-9s  %-9s  %-11s  %s\n", width, "section", "orders", "start", "length", "loudness",
                   "RMS");
    for (std::size_t s = 0; s < report.sections.size(); ++s) {
        const SectionFigures& section = figures.sections[s];
        const std::string orders = orderRange(report.sections, s, report.songLength);
        if (section.firstFrame < 0) {
            text += format("%-*s  %-7s  not played\n", width, report.sections[s].name.c_str(), orders.c_str());
            continue;
        }
        text += format("%-*s  %-7s  %-9s  %-9s  %-11s  %s\n", width, report.sections[s].name.c_str(), orders.c_str(),
                       tools::formatDuration(section.firstFrame).c_str(), tools::formatDuration(section.frames).c_str(),
                       lufs(section.loudness).c_str(), level(section.mixEnergy, section.frames).c_str());
    }

    text += "\noctave bands against the whole (dB):\n";
    text += format("%-*s ", width, "");
    for (double centre : octaveCentres)
        text += centre < 1000 ? format(" %5g", centre) : format(" %4gk", centre / 1000);
    text += "\n";
    auto bandRow = [&](const std::string& name, const OctaveBands& bands) {
        std::string row = format("%-*s ", width, name.c_str());
        for (std::size_t b = 0; b < bands.size(); ++b)
            row += bands[b] > 0 ? format(" %5.1f", bandLevel(bands, b)) : std::string("     -");
        return row + "\n";
    };
    for (std::size_t s = 0; s < report.sections.size(); ++s) {
        if (figures.sections[s].firstFrame >= 0)
            text += bandRow(report.sections[s].name, figures.sections[s].bands);
    }
    text += bandRow("pass", figures.bands);

    text += "\norder positions as played, each against the earlier one it sounds most like (chroma beat by beat):\n";
    text += "  at  pattern  start      loudness     most like  similarity\n";
    for (std::size_t p = 0; p < report.positions.size() && p < report.resemblances.size(); ++p) {
        const Resemblance& r = report.resemblances[p];
        std::string like = "-";
        if (r.closest >= 0)
            like = format("%-9d  %5.2f", report.positions[static_cast<std::size_t>(r.closest)].order, r.similarity);
        text += format("  %2d  %-7d  %-9s  %-11s  %s\n", report.positions[p].order, report.positions[p].pattern,
                       tools::formatDuration(r.first).c_str(), lufs(r.loudness).c_str(), like.c_str());
    }

    std::vector<std::string> masked;
    const double floor = settings.minimumShare * 100.0;
    for (std::size_t s = 0; s < report.sections.size(); ++s) {
        const SectionFigures& section = figures.sections[s];
        if (section.firstFrame < 0)
            continue;
        text += "\n" + report.sections[s].name + ":\n";
        text += "  channel  level       above mix  below 120 Hz\n";
        for (std::size_t c = 0; c < section.channels.size(); ++c) {
            const ChannelFigures& channel = section.channels[c];
            if (!channel.sounds())
                continue;
            const double share = channel.aboveShare() * 100.0;
            std::string note;
            if (!channel.startsNotes)
                note = "  (rings on, no note starts)";
            else if (share < floor) {
                note = format("  masked: under %.0f %%", floor);
                masked.push_back(std::to_string(c + 1) + " in " + report.sections[s].name);
            }
            text += format("  %7zu  %-10s  %7.1f %%  %10.1f %%%s\n", c + 1,
                           level(channel.energy, section.frames).c_str(), share, section.lowShare(c) * 100.0,
                           note.c_str());
        }
    }
    text += "\n";
    if (masked.empty()) {
        text += format("every channel stands above the mix in at least %.0f %% of its energy where it plays\n", floor);
    } else {
        text += format("%zu masked (under %.0f %% above the mix where they play): channel ", masked.size(), floor);
        for (std::size_t i = 0; i < masked.size(); ++i)
            text += (i ? ", " : "") + masked[i];
        text += "\n";
    }
    return text;
}

}  // namespace qz5m::render
