#include "tests/support/OfflineRender.h"

#include "engine/fx/Fx.h"

void OfflineRenderInPlace(Fx& fx, AudioChannels& audio, size_t callSize, const BeforeCallHook& beforeCall)
{
    if (callSize == 0)
        callSize = 1;
    const size_t numChannels = audio.size();
    const size_t numFrames = numChannels > 0 ? audio[0].size() : 0;
    std::vector<float*> pointers(numChannels);
    for (size_t start = 0; start < numFrames; start += callSize)
    {
        const size_t n = numFrames - start < callSize ? numFrames - start : callSize;
        for (size_t c = 0; c < numChannels; ++c)
            pointers[c] = audio[c].data() + start;
        if (beforeCall)
            beforeCall(start);
        fx.Process(pointers.data(), pointers.data(), n);
    }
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
    for (int c = 0; c < numChannels; ++c)
        for (size_t i = 0; i < numFrames; ++i)
            audio[(size_t)c][i] = f(c, i);
    return audio;
}
