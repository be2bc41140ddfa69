// Test helper: runs an effect over a whole planar float recording in host-sized calls, processed
// in place as a host does, with an optional hook before each call (to change parameters at a
// known sample position).
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

class Fx;

// Planar audio: one vector of samples per channel, all of the same length.
using AudioChannels = std::vector<std::vector<float>>;

// Called before the call that starts at sample position start.
using BeforeCallHook = std::function<void(size_t start)>;

// Processes audio in place through fx in calls of callSize samples (the last one shorter); callSize
// 0 is taken as 1. beforeCall (may be empty) runs before each call.
void OfflineRenderInPlace(Fx& fx, AudioChannels& audio, size_t callSize,
                          const BeforeCallHook& beforeCall = {});

// Processes frames from..to (clipped to the audio's length) of audio in place through fx, in calls
// whose sizes cycle through callSizes (the last call shorter; a size 0 is taken as 1).
// beforeCall (may be empty) runs before each call.
void OfflineRenderInCalls(Fx& fx, AudioChannels& audio, const std::vector<size_t>& callSizes, size_t from = 0,
                          size_t to = static_cast<size_t>(-1), const BeforeCallHook& beforeCall = {});

// Returns input processed through fx as by OfflineRenderInPlace; input is left unchanged.
AudioChannels OfflineRender(Fx& fx, const AudioChannels& input, size_t callSize,
                            const BeforeCallHook& beforeCall = {});

// numChannels channels of numFrames samples, sample i of channel c := f(c, i).
AudioChannels MakeAudio(int numChannels, size_t numFrames, const std::function<float(int, size_t)>& f);
