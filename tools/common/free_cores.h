// How many cores a tool may keep busy without slowing itself down: those
// not running another program at this moment. Helper threads on a core that
// another program keeps busy only take turns with it, and with the thread
// they help.
#pragma once

#include <optional>
#include <string_view>

namespace qz5m::tools {

// Cores with nothing else to run right now, at least 1, of those this
// process may use; all of them where the system cannot tell.
int freeCores();

// The cores this process may use: those it may run on (its CPU affinity),
// no more than its control group's quota allows (a container's limit).
int usableCores();

// A quota in cores, rounded up, from a control group's "QUOTA PERIOD" (as
// cpu.max holds it: "150000 100000" is 2); nothing for no quota ("max" or
// -1) or a text of another form.
std::optional<int> quotaCores(std::string_view quotaAndPeriod);

// Tasks running besides the reader itself, from the text of Linux's
// /proc/loadavg ("0.52 0.58 0.59 2/467 12345": 2 running, the reader one
// of them). Nothing for a text of another form.
std::optional<int> othersRunning(std::string_view loadAverage);

}  // namespace qz5m::tools
