/*
 * Binds XM's row and tick steps into its rules table.
 */
#include "sequencer/format_rules.h"

#include "sequencer/processing.h"

namespace qz5m::seq {

// Also what rulesOf returns for a module without rules.
const FormatRules xmRules{processRow, processTick};

}  // namespace qz5m::seq
