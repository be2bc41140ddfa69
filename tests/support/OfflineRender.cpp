/*
 * Drives an effect over planar audio as a series of Process calls. The variants all end in
 * OfflineRenderInCalls: the in-place one passes a single call size and the full range, and the
 * copying one runs that on its own copy of the input.
 */
#include "tests/support/OfflineRender.h"

#include "engine/fx/Fx.h"

void OfflineRenderInCalls(Fx& fx, AudioChannels& audio, const std::vector<size_t>& callSizes, size_t from,
                          size_t to, const BeforeCallHook& beforeCall)
{
    const size_t numChannels = audio.size();
    // Channel 0 sets the length, so the other channels must be at least as long. With no channels
    // the length is 0 and Process is not called.
    const size_t length = numChannels > 0 ? audio[0].size() : 0;
    const size_t numFrames = to < length ? to : length;
    std::vector<float*> pointers(numChannels);
    size_t k = 0;
    for (size_t start = from; start < numFrames; ++k)
    {
        size_t callSize = callSizes.empty() ? 1 : callSizes[k % callSizes.size()];
        callSize = callSize == 0 ? 1 : callSize;
        // The size is at least 1, so start always advances. Sizes {256, 0, 100} over 400 frames
        // give calls of 256, 1, 100 and then 43, the 256 cut to what is left.
        const size_t n = numFrames - start < callSize ? numFrames - start : callSize;
        for (size_t c = 0; c < numChannels; ++c)
            pointers[c] = audio[c].data() + start;
        // The channel pointers are already set here, so the hook must not resize the audio.
        if (beforeCall)
            beforeCall(start);
        fx.Process(pointers.data(), pointers.data(), n);
        start += n;
    }
}

void OfflineRenderInPlace(Fx& fx, AudioChannels& audio, size_t callSize, const BeforeCallHook& beforeCall)
{
    OfflineRenderInCalls(fx, audio, {callSize}, 0, static_cast<size_t>(-1), beforeCall);
}

AudioChannels OfflineRender(Fx& fx, const AudioChannels& input, size_t callSize,
                            const BeforeCallHook& beforeCall)
{
    AudioChannels audio = input;
    OfflineRenderInPlace(fx, audio, callSize, beforeCall);
    return audio;
}

AudioChannels MakeAudio(int numChannels, size_t numFrames, const std::function<float(int, size_t)>& f)
{
    AudioChannels audio((size_t)numChannels, std::vector<float>(numFrames));
    // f is called channel by channel, so a stateful f, such as a random generator, fills all of
    // channel 0 first.
    for (int c = 0; c < numChannels; ++c)
        for (size_t i = 0; i < numFrames; ++i)
            audio[(size_t)c][i] = f(c, i);
    return audio;
}
