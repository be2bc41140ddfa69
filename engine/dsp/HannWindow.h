#pragma once

// Hann window without a zero at either end: w[i] = (1 - cos(2 pi (i + 1) / (n + 1))) / 2 for
// i = 0..n-1, computed in double. Allocated through the engine's allocation hooks (free it with
// MemFree); null for n below 1 or when memory is short. Not for the audio thread.
float* HannWindowCreate(int n);
