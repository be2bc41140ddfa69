// Sets flush-to-zero and denormals-are-zero in the calling thread's SSE control word
// for its lifetime, so denormal samples cost no time; restores the word afterwards.
// Inline throughout: the effect context sets a guard up every host block.
#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TARVEX_HAVE_MXCSR 1
#endif

// The calling thread's SSE control and status word.
inline uint32_t ReadMxcsr()
{
#ifdef TARVEX_HAVE_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

// Loads the calling thread's SSE control and status word.
inline void WriteMxcsr(uint32_t word)
{
#ifdef TARVEX_HAVE_MXCSR
    _mm_setcsr(word);
#else
    (void)word;
#endif
}

// The bits that turn denormals off: 0x8000 flush-to-zero | 0x0040 denormals-are-zero.
inline uint32_t DenormalsOffBits()
{
    return 0x8040;
}

class DenormalGuard
{
public:
    // Saves the control word and sets the denormals-off bits; audio-thread safe.
    DenormalGuard() : savedWord(ReadMxcsr()) { WriteMxcsr(savedWord | DenormalsOffBits()); }
    // Loads the saved control word back.
    ~DenormalGuard() { WriteMxcsr(savedWord); }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    uint32_t savedWord;
};
