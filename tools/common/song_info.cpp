/*
 * Builds the --info text. Each line is a field name padded to one column width, followed by its
 * value. The values come from the loaded Module, from header facts it does not keep, and from the
 * one-pass measurement. Any repairs the loader made are added last, one line each.
 */
#include "song_info.h"

#include <bitset>
#include <cstdio>

#include "terminal.h"
#include "tool_text.h"

namespace qz5m::tools {

namespace {

void line(std::string& text, const char* field, const std::string& value)
{
    char label[24];
    // The colon is included in the padding, so "frequency table:" (16 characters) still leaves a
    // space before the value.
    std::snprintf(label, sizeof label, "%-17s", (std::string(field) + ":").c_str());
    text += label;
    text += value;
    text += '\n';
}

std::string orderList(const song::Module& module)
{
    // One entry reads "1 entry:", any other count reads "entries:".
    std::string list = std::to_string(module.songLength) + (module.songLength == 1 ? " entry:" : " entries:");
    for (int k = 0; k < module.songLength; ++k)
        list += " " + std::to_string(module.orderTable[k]);
    return list + "; restart at " + std::to_string(module.restartPosition);
}

std::string samples(const song::Module& module)
{
    // count includes every sample slot. withSound counts only slots with data and a positive
    // length, and their lengths are summed in 64 bits.
    int count = 0;
    int withSound = 0;
    int64_t frames = 0;
    for (int i = 0; i < module.instrumentCount; ++i) {
        const song::Instrument& instrument = module.instruments[i];
        for (int s = 0; s < instrument.sampleCount; ++s) {
            ++count;
            const song::Sample* sample = instrument.samples[s];
            if (sample && sample->data && sample->length > 0) {
                ++withSound;
                frames += sample->length;
            }
        }
    }
    return std::to_string(count) + " (" + std::to_string(withSound) + " with sound, " + std::to_string(frames) +
           " frames)";
}

std::string onePass(const OnePass& pass)
{
    std::string text = formatDuration(pass.frames) + " (" + std::to_string(pass.frames) + " frames, " +
                       std::to_string(pass.rows) + " rows; ";
    // A capped pass reports the cut instead of the order and row it would return to.
    if (pass.capped)
        return text + "it never returns to a row it played: cut at " + formatClock(onePassCapFrames) + ")";
    return text + "then order " + std::to_string(pass.returnOrder) + " row " + std::to_string(pass.returnRow) +
           " again)";
}

}  // namespace

int patternsUsed(const song::Module& module)
{
    // One bit per pattern number, so a pattern listed several times counts once: the orders 0 1 1
    // 2 give 3.
    std::bitset<256> used;
    // The scan stops at 256 order entries even if songLength says more.
    for (int k = 0; k < module.songLength && k < 256; ++k)
        used.set(module.orderTable[k]);
    return static_cast<int>(used.count());
}

std::string songInfo(const LoadedSong& loaded, const OnePass& pass)
{
    const song::Module& module = *loaded.module();
    const SongHeader& header = loaded.header();
    std::string text;
    line(text, "name", header.name.empty() ? "(none)" : header.name);
    const std::string path = printable(loaded.path());
    // The built-in song has no path. A source names its path and says it was compiled and baked.
    // An XM file shows its path alone.
    line(text, "song", loaded.builtIn()      ? "built-in, baked as the program bakes it"
                       : loaded.fromSource() ? path + " (source, compiled and baked as the program bakes it)"
                                             : path);
    line(text, "format", song::formatText(module));
    line(text, "channels", std::to_string(module.channelCount));
    line(text, "patterns", std::to_string(header.storedPatterns) + " stored, " + std::to_string(patternsUsed(module)) +
                               " used");
    line(text, "instruments", std::to_string(module.instrumentCount));
    line(text, "samples", samples(module));
    line(text, "frequency table", module.flags & song::linearFrequencies ? "linear" : "Amiga");
    line(text, "speed", std::to_string(module.defaultSpeed) + " ticks per row");
    line(text, "bpm", std::to_string(module.defaultBpm));
    line(text, "order list", orderList(module));
    line(text, "one pass", onePass(pass));
    for (const std::string& repair : loaded.repairs())
        line(text, "repaired", repair);
    return text;
}

}  // namespace qz5m::tools
