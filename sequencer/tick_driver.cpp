// One tick of the song: a row tick reads the next pattern row, the other
// ticks of the row continue its effects. The song never ends.
#include "sequencer/format_rules.h"
#include "sequencer/pattern_access.h"
#include "sequencer/sequencer.h"

namespace qz5m::seq {

namespace {

// Takes the position that the previous row asked for.
void enterRequestedRow(song::Module& module)
{
    if (module.nextOrder >= 0)
        module.order = module.nextOrder;
    if (module.nextRow >= 0)
        module.row = module.nextRow;
    // A song without order entries (or with more than the order table holds)
    // plays entry 0, like a jump past the end.
    if (module.order < 0 || module.order >= playableOrders(module))
        module.order = 0;
    // A break or loop may name a row that the pattern it lands in does not
    // have: the pattern then starts from its first row.
    const song::Pattern* pattern = currentPattern(module);
    if (pattern && module.row >= pattern->rowCount)
        module.row = 0;
}

// Without a jump, break or loop: the next row, or the next order entry (or
// the restart position after the last one) from the row a pattern loop left.
void chooseNaturalSuccessor(song::Module& module)
{
    if (module.nextRow != -1)
        return;
    module.nextRow = module.row + 1;
    const song::Pattern* pattern = currentPattern(module);
    const int rowCount = pattern ? pattern->rowCount : 0;
    if (module.row + 1 >= rowCount) {
        const int orders = playableOrders(module);
        // A restart position outside the song restarts it from entry 0.
        const int restart = module.restartPosition >= 0 && module.restartPosition < orders ? module.restartPosition : 0;
        const int following = module.order + 1;
        module.nextOrder = following >= orders ? restart : following;
        module.nextRow = module.nextPatternRow;
        module.nextPatternRow = 0;
    }
}

}  // namespace

void sequencerTick(mix::Player& player)
{
    song::Module* module = player.module;
    if (!module)
        return;
    const FormatRules& rules = rulesOf(*module);
    if (module->tick != 0) {
        rules.processTick(player);
    } else {
        enterRequestedRow(*module);
        rules.processRow(player);
        chooseNaturalSuccessor(*module);
    }
    // Speed 0 behaves as 1: every tick is a row tick.
    ++module->tick;
    if (module->tick >= module->speed + module->patternDelayTicks) {
        module->patternDelayTicks = 0;
        module->tick = 0;
    }
}

}  // namespace qz5m::seq
