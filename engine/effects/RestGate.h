#pragma once

#include "engine/dsp/EventFifo.h"
#include "engine/effects/DynCore.h"

#include <cstdint>

// The gate's gain stage over n samples: once per control period a new gain (and residual
// 1 - gain) is computed and ramped across the period; outputs 0..c-1 get delayed x gain,
// outputs c..2c-1 delayed x residual. With an event queue attached it posts the level and
// the gain every eventInterval updates. Audio thread.
void DynCoreApplyGate(DynCore* core, const float* const* delayed, float* const* out, uint64_t n);
