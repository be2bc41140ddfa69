// A queued command: a function of the effect, run on the audio thread between ramps.
#pragma once

class InterpFx;

// Runs one deferred change on the effect (cast it to the derived effect); may set ramp targets
// and start a ramp.
typedef void (*FxCommand)(InterpFx* effect);
