#include "one_pass.h"

#include <algorithm>
#include <vector>

#include "mixer/player.h"
#include "sequencer/channel.h"
#include "sequencer/pattern_access.h"
#include "sequencer/sequencer.h"

namespace qz5m::tools {

namespace {

constexpr int orderPositions = 256;
constexpr int rowsPerPattern = 256;
constexpr uint8_t extendedEffect = 14;
constexpr uint8_t patternLoopCommand = 0x6;

// The output frame of each row's first play; -1 for rows not played.
using PlayedRows = std::vector<int64_t>;

std::size_t rowIndex(int32_t order, int32_t row)
{
    return static_cast<std::size_t>(order) * rowsPerPattern + static_cast<std::size_t>(row);
}

// After a row tick: whether the row's own pattern loop sends the song back
// within the pattern. The row step leaves the next order at -1 then, the
// next row at the loop's start, and a channel of this row holding E6x with a
// count still running and that start.
bool loopsBack(const mix::Player& player)
{
    const song::Module& module = *player.module;
    if (module.nextOrder != -1 || module.nextRow < 0 || module.nextRow > module.row)
        return false;
    const song::NoteCell* cells = seq::currentRowCells(module);
    if (!cells)
        return false;
    const int count = seq::playingChannels(module);
    for (int c = 0; c < count; ++c) {
        const song::NoteCell& cell = cells[c];
        const seq::Channel& channel = player.channels[c];
        if (cell.effect == extendedEffect && (cell.param >> 4) == patternLoopCommand && (cell.param & 0x0F) != 0 &&
            channel.patternLoopCount != 0 && channel.patternLoopRow == module.nextRow)
            return true;
    }
    return false;
}

}  // namespace

OnePass measureOnePass(song::Module& module, int64_t capFrames)
{
    // A player of its own: nothing of a playback is touched but the song's
    // position, which start of playback sets again.
    mix::Player player(&module);
    mix::prepareSongStart(player);
    PlayedRows played(static_cast<std::size_t>(orderPositions) * rowsPerPattern, -1);
    OnePass pass;
    int64_t frame = 0;
    while (frame < capFrames) {
        const bool rowTick = module.tick == 0;
        const int32_t fromOrder = module.order;
        const int32_t fromRow = module.row;
        const bool loopPending = rowTick && loopsBack(player);
        if (module.tickCallback)
            module.tickCallback(player);
        if (rowTick) {
            // The body of a loop that just went back plays again.
            if (loopPending && module.order == fromOrder) {
                for (int32_t row = module.row; row <= fromRow && row < rowsPerPattern; ++row)
                    played[rowIndex(fromOrder, row)] = -1;
            }
            const bool inRange = module.order >= 0 && module.order < orderPositions && module.row >= 0 &&
                                 module.row < rowsPerPattern;
            if (inRange && played[rowIndex(module.order, module.row)] >= 0) {
                pass.returnOrder = module.order;
                pass.returnRow = module.row;
                pass.returnFrame = played[rowIndex(module.order, module.row)];
                pass.frames = frame;
                return pass;
            }
            if (inRange)
                played[rowIndex(module.order, module.row)] = frame;
            ++pass.rows;
        }
        frame += std::max(module.samplesPerTick, 1);
    }
    pass.capped = true;
    pass.frames = capFrames;
    return pass;
}

}  // namespace qz5m::tools
