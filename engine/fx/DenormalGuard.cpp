/*
 * Saves the SSE control word and restores it when the guard ends; without SSE, reads give 0 and
 * writes do nothing.
 */
#include "engine/fx/DenormalGuard.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TARVEX_HAVE_MXCSR 1
#endif

uint32_t ReadMxcsr()
{
#ifdef TARVEX_HAVE_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

void WriteMxcsr(uint32_t word)
{
#ifdef TARVEX_HAVE_MXCSR
    _mm_setcsr(word);
#else
    (void)word;
#endif
}

uint32_t DenormalsOffBits()
{
    return 0x8040;
}

DenormalGuard::DenormalGuard() : savedWord(ReadMxcsr())
{
    // The OR keeps the other control bits, such as rounding mode.
    WriteMxcsr(savedWord | DenormalsOffBits());
}

DenormalGuard::~DenormalGuard()
{
    WriteMxcsr(savedWord);
}
