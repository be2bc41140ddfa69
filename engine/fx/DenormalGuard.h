// Sets flush-to-zero and denormals-are-zero in the calling thread's SSE control word
// for its lifetime, so denormal samples cost no time; restores the word afterwards.
#pragma once

#include <cstdint>

// The calling thread's SSE control and status word.
uint32_t ReadMxcsr();
// Loads the calling thread's SSE control and status word.
void WriteMxcsr(uint32_t word);
// The bits that turn denormals off: 0x8000 flush-to-zero | 0x0040 denormals-are-zero.
uint32_t DenormalsOffBits();

class DenormalGuard
{
public:
    // Saves the control word and sets the denormals-off bits; audio-thread safe.
    DenormalGuard();
    // Loads the saved control word back.
    ~DenormalGuard();
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    uint32_t savedWord;
};
