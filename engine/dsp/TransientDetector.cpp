/*
 * Spreads a call over one TransientChannel per audio channel and holds no signal state of its own.
 * Init builds the channels at one sample rate, Process hands them their buffers, and the setters
 * repeat a value to all of them so that they stay alike. Init must have succeeded before any other
 * call but Free or Destroy, since the loops use the channel pointers unchecked.
 */
#include "engine/dsp/TransientDetector.h"

#include "engine/base/AllocHooks.h"

#include <cstring>

TransientDetector* TransientDetectorCreate(float sampleRate, int numChannels)
{
    return MemCreateRecord(TransientDetectorInit, sampleRate, numChannels);
}

bool TransientDetectorInit(TransientDetector* detector, float sampleRate, int numChannels)
{
    // Zeroing comes first so that unused slots are null, which Free relies on when creation stops
    // halfway or when there is one channel.
    std::memset(static_cast<void*>(detector), 0, sizeof(TransientDetector));
    // A count of 0 becomes 1 and a count of 5 becomes 2, so ch[0] exists after a successful Init.
    detector->numChannels = numChannels < 1 ? 1 : (numChannels > kTransientDetectorMaxChannels ? 2 : numChannels);
    detector->sampleRate = sampleRate;
    for (int c = 0; c < detector->numChannels; ++c)
    {
        detector->ch[c] = TransientChannelCreate(sampleRate);
        if (detector->ch[c] == nullptr)
        {
            TransientDetectorFree(detector);
            return false;
        }
    }
    return true;
}

void TransientDetectorProcess(TransientDetector* detector, const float* const* in, float* const* out,
                              float* const* residual, int n)
{
    // A null array becomes a null pointer for the channel, so both forms of missing buffer reach
    // the channel code alike.
    for (int c = 0; c < detector->numChannels; ++c)
        TransientChannelProcess(detector->ch[c], in != nullptr ? in[c] : nullptr, out != nullptr ? out[c] : nullptr,
                                residual != nullptr ? residual[c] : nullptr, n);
}

void TransientDetectorReset(TransientDetector* detector)
{
    for (int c = 0; c < detector->numChannels; ++c)
        TransientChannelReset(detector->ch[c]);
}

void TransientDetectorSetThreshold(TransientDetector* detector, float thresholdDb)
{
    for (int c = 0; c < detector->numChannels; ++c)
        TransientChannelSetThreshold(detector->ch[c], thresholdDb);
}

void TransientDetectorSetRepairTime(TransientDetector* detector, float repairMs)
{
    for (int c = 0; c < detector->numChannels; ++c)
        TransientChannelSetRepairTime(detector->ch[c], repairMs);
}

void TransientDetectorSetFifo(TransientDetector* detector, EventFifo* fifo)
{
    detector->fifo = fifo;
    for (int c = 0; c < detector->numChannels; ++c)
        TransientChannelSetFifo(detector->ch[c], fifo, c);
}

int TransientDetectorLatency(const TransientDetector* detector)
{
    // One channel can answer for both because they share the sample rate that sets the delay.
    return TransientChannelLatency(detector->ch[0]);
}

void TransientDetectorFree(TransientDetector* detector)
{
    if (detector == nullptr)
        return;
    // Walks all slots rather than numChannels, and nulls them so that a second Free finds nothing
    // to release.
    for (TransientChannel*& channel : detector->ch)
    {
        TransientChannelDestroy(channel);
        channel = nullptr;
    }
}

void TransientDetectorDestroy(TransientDetector* detector)
{
    MemDestroyRecord(detector, TransientDetectorFree);
}
