/*
 * Passes sets of spectrum rows from a writer to a reader through one locked buffer, with fresh
 * marking a complete set. Writers copy or merge row by row and raise fresh at the last row; Read
 * copies the rows out and lowers it. The functions ending in Held rely on the caller holding the
 * lock, and the Try functions give up instead of waiting.
 */
#include "engine/dsp/SpectData.h"

#include "engine/base/AllocHooks.h"

#include <cstring>
#include <new>

// numBins is computed from the fftSize member, which is declared earlier and so already clamped; a
// size of 0 still gives one bin.
SpectData::SpectData(SpectDataSize size)
    : fftSize(size.fftSize > 0 ? size.fftSize : 0), numRows(0), numBins(fftSize / 2 + 1), useLock(true),
      fresh(false), rows{nullptr, nullptr}
{
    int wanted = size.numRows < 1 ? 1 : size.numRows;
    wanted = wanted > kSpectDataMaxRows ? kSpectDataMaxRows : wanted;
    for (int r = 0; r < wanted; ++r)
    {
        rows[r] = static_cast<float*>(MemAllocZeroed(sizeof(float) * static_cast<size_t>(numBins)));
        if (rows[r] == nullptr)
        {
            for (float*& row : rows)
            {
                MemFree(row);
                row = nullptr;
            }
            return;
        }
    }
    // Set only once every row exists: after a failed allocation it stays 0, which makes IsValid
    // false and the row loops empty.
    numRows = wanted;
}

SpectData::~SpectData()
{
    for (float*& row : rows)
    {
        MemFree(row);
        row = nullptr;
    }
}

SpectData* SpectData::New(SpectDataSize size)
{
    void* memory = MemAlloc(sizeof(SpectData));
    if (memory == nullptr)
        return nullptr;
    auto* data = new (memory) SpectData(size);
    if (!data->IsValid())
    {
        Delete(data);
        return nullptr;
    }
    return data;
}

void SpectData::Delete(SpectData* data)
{
    if (data == nullptr)
        return;
    data->~SpectData();
    MemFree(data);
}

void SpectData::Enter()
{
    if (useLock)
        lock.Enter();
}

void SpectData::Leave()
{
    if (useLock)
        lock.Leave();
}

bool SpectData::TryEnter()
{
    // With useLock off this succeeds without locking, and Leave then unlocks nothing, so the calls
    // stay paired.
    return !useLock || lock.TryEnter();
}

void SpectData::WriteRow(const float* values, int row, bool copy, float scale, bool scaled)
{
    if (values == nullptr || row < 0 || row >= numRows)
        return;
    Enter();
    WriteRowHeld(values, row, copy, scale, scaled);
    Leave();
}

void SpectData::WriteRowHeld(const float* values, int row, bool copy, float scale, bool scaled)
{
    float* dst = rows[row];
    if (copy)
    {
        // A copy of the first row starts a new set: until its last row arrives the reader
        // must not take rows of two generations.
        if (row == 0)
            fresh = false;
        if (scaled)
            for (int i = 0; i < numBins; ++i)
                dst[i] = values[i] * scale;
        else
            std::memcpy(dst, values, sizeof(float) * static_cast<size_t>(numBins));
    }
    else
    {
        for (int i = 0; i < numBins; ++i)
        {
            const float v = scaled ? values[i] * scale : values[i];
            // A NaN compares false here, so a merge keeps the held value.
            dst[i] = v > dst[i] ? v : dst[i];
        }
    }
    // With a single row, one copy both lowers and raises fresh, all under the same lock.
    if (row == numRows - 1)
        fresh = true;
}

void SpectData::Write(const float* values, int row, bool copy)
{
    WriteRow(values, row, copy, 1.0f, false);
}

void SpectData::WriteScaled(const float* values, int row, bool copy, float scale)
{
    WriteRow(values, row, copy, scale, true);
}

bool SpectData::TryWriteSet(const float* const* values, bool mergeUnread)
{
    if (values == nullptr)
        return false;
    for (int r = 0; r < numRows; ++r)
        if (values[r] == nullptr)
            return false;
    if (!TryEnter())
        return false;
    // Decided under the lock, since Read changes fresh: peaks build up only until the reader takes
    // them, and the next set then replaces the rows.
    const bool copy = !(mergeUnread && fresh);
    for (int r = 0; r < numRows; ++r)
        WriteRowHeld(values[r], r, copy, 1.0f, false);
    Leave();
    return true;
}

void SpectData::ClearHeld()
{
    for (int r = 0; r < numRows; ++r)
        std::memset(rows[r], 0, sizeof(float) * static_cast<size_t>(numBins));
    fresh = false;
}

void SpectData::Clear()
{
    Enter();
    ClearHeld();
    Leave();
}

bool SpectData::TryClear()
{
    if (!TryEnter())
        return false;
    ClearHeld();
    Leave();
    return true;
}

bool SpectData::Read(float** dst)
{
    if (dst == nullptr)
        return false;
    Enter();
    // The set counts as taken even if every entry of dst is null.
    const bool copied = fresh;
    if (fresh)
    {
        for (int r = 0; r < numRows; ++r)
            if (dst[r] != nullptr && dst[r] != rows[r])
                std::memcpy(dst[r], rows[r], sizeof(float) * static_cast<size_t>(numBins));
        fresh = false;
    }
    Leave();
    return copied;
}
