#pragma once

#include "engine/dsp/SpectLock.h"

constexpr int kSpectDataMaxRows = 2;

// FFT length and row count of a spectrum buffer.
struct SpectDataSize
{
    int fftSize;
    int numRows;
};

// Up to two rows of fftSize/2 + 1 magnitudes shared between the engine (writer) and
// the display (reader) under their own lock, with a fresh flag that tells the reader a
// complete new set of rows has arrived.
class SpectData
{
public:
    // Zeroed rows of fftSize/2 + 1 floats; fftSize below 0 is taken as 0, rows are clamped to
    // 1..2. When memory is short the buffer holds no rows (IsValid false) and ignores writes.
    explicit SpectData(SpectDataSize size);
    // Frees the rows; the lock then logs its wait statistics.
    ~SpectData();
    SpectData(const SpectData&) = delete;
    SpectData& operator=(const SpectData&) = delete;

    // Allocates a buffer through the engine's allocation hooks; null when memory is short.
    static SpectData* New(SpectDataSize size);
    // Destroys and frees a buffer made by New; null is ignored.
    static void Delete(SpectData* data);

    // Copy (row := values) or merge (per-bin maximum, peak hold) numBins values into a row; a copy
    // of row 0 starts a new set (fresh cleared), writing the last row completes it (fresh set).
    // A row outside 0..numRows-1 or null values are ignored.
    void Write(const float* values, int row, bool copy);
    // As Write, with every new value multiplied by scale first.
    void WriteScaled(const float* values, int row, bool copy, float scale);
    // Audio thread: writes a complete set (row r from values[r], for every row) only when the lock can
    // be taken without waiting: a copy, or a merge (per-bin maximum) when mergeUnread is set and the
    // previous set has not been read yet; fresh is then set and the result is true. When the reader
    // holds the lock nothing is written and the result is false (the set is skipped: display data).
    // Null values or a null row pointer write nothing.
    bool TryWriteSet(const float* const* values, bool mergeUnread);
    // Zeroes every row; fresh cleared.
    void Clear();
    // Audio thread: Clear when the lock can be taken without waiting (true); false and nothing changed
    // when the reader holds it. The reader leaves fresh cleared, so its next Read returns false either way.
    bool TryClear();
    // When fresh: copies every row into dst[row] (null entries and a row's own buffer are skipped),
    // clears fresh and returns true; else false and nothing copied.
    bool Read(float** dst);

    // FFT length the rows belong to.
    int FftSize() const { return fftSize; }
    // Rows held (0 when memory was short).
    int NumRows() const { return numRows; }
    // Floats per row.
    int NumBins() const { return numBins; }
    // Whether the rows were allocated.
    bool IsValid() const { return numRows > 0; }
    // The buffer's lock, for writers that fill rows directly (hold it around Row access).
    SpectLock& Lock() { return lock; }
    // A row's storage for a writer holding the lock; null outside 0..numRows-1.
    float* Row(int row) { return row >= 0 && row < numRows && row < kSpectDataMaxRows ? rows[row] : nullptr; }

private:
    void WriteRow(const float* values, int row, bool copy, float scale, bool scaled);
    void WriteRowHeld(const float* values, int row, bool copy, float scale, bool scaled);
    void ClearHeld();
    bool TryEnter();
    void Enter();
    void Leave();

    int fftSize;
    int numRows;
    int numBins;
    bool useLock;
    bool fresh;
    SpectLock lock;
    float* rows[kSpectDataMaxRows];
};
