#include "engine/dsp/SpectLock.h"

SpectLock::SpectLock() : name("SpectData")
{
    waitTimer.thresholdSec = 0.0;
    OvHighResTimerInit(&waitTimer);
}

SpectLock::~SpectLock()
{
    OvHighResTimerPrintStats(&waitTimer, name);
}

void SpectLock::Enter()
{
    // The start is kept locally: two threads waiting at once must not share one start.
    const int64_t start = OvHighResTimerTicks();
    mutex.lock();
    OvHighResTimerStopFrom(&waitTimer, start);
}

bool SpectLock::TryEnter()
{
    return mutex.try_lock();
}

void SpectLock::Leave()
{
    mutex.unlock();
}
