/*
 * Stores sizes without checking them; SetSize(1000) gives a frame and FFT of 1024, hence 513 bins.
 */
#include "engine/dsp/SpectConfig.h"

#include "engine/dsp/DelayLine.h"

SpectConfig::SpectConfig(int n) : frameSize(0), fftSize(0), overlap(2), peakHold(false), monoSum(false)
{
    SetSize(n);
}

// Also puts overlap back to 2, so a different overlap must be set after this call.
void SpectConfig::SetSize(int n)
{
    frameSize = fftSize = NextPow2(n);
    overlap = 2;
}

void SpectConfig::SetSizes(int frame, int fft)
{
    frameSize = frame;
    fftSize = fft;
}

void SpectConfig::SetSizes(SpectSizes sizes)
{
    SetSizes(sizes.frameSize, sizes.fftSize);
}

SpectSizes SpectConfig::GetSizes() const
{
    return {frameSize, fftSize};
}

int SpectConfig::NumBins() const
{
    return fftSize / 2 + 1;
}

bool SpectConfig::IsMonoSum() const
{
    return monoSum;
}
