// Chain set-ups shared by tests and benchmarks: the start-up preset on the gate, and sections
// switched on by name before the first block.
#pragma once

#include <string>

class RestFx;

// Factory preset 0 ("Fast Gate") through the parameters its host rows drive: the gate's own and the
// chain's gate entries, as pending values taken at the next block.
void RestFxApplyFastGate(RestFx& fx);

// Switches on, before the first block (so they run from the start without a cross-fade), the
// sections named in list: any of "hum" (10 harmonics, buzz comb and both band limits), "tap" (the
// display analyser, fed after the hum section, which it switches on too), "click", "crack",
// "noise", or "all" for every one of them.
void RestFxSwitchSectionsOn(RestFx& fx, const std::string& list);
