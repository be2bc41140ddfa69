/*
 * Exercises the buffer that passes rows of spectrum values from a writer to a reader. Rows written
 * one at a time become readable once the last row is in, and a successful read uses the set up.
 * TryWriteSet stores all rows in one call and merges by its own rule, which depends on whether the
 * previous set was read. The closing tests cover failed allocation and the lock that writer and
 * reader share.
 */
#include "engine/dsp/SpectData.h"

#include "tests/support/AllocCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Two destination rows prefilled with -1, a value no test writes, so a row that Read skipped can
// be told apart. The pointers refer to this object's own vectors, so they must be declared after
// them, and a copied Reader would still point into the original.
struct Reader
{
    explicit Reader(const SpectData& data)
        : row0(static_cast<size_t>(data.NumBins()), -1.0f), row1(row0), ptrs{row0.data(), row1.data()}
    {
    }
    std::vector<float> row0, row1;
    float* ptrs[2];
};

TEST(SpectData, ReadReturnsACompleteSetOnce)
{
    SpectData data(SpectDataSize{8, 2});
    ASSERT_EQ(data.NumBins(), 5); // 8 / 2 + 1
    Reader reader(data);
    EXPECT_FALSE(data.Read(reader.ptrs));
    const std::vector<float> a = {1, 2, 3, 4, 5}, b = {5, 4, 3, 2, 1};
    data.Write(a.data(), 0, true);
    EXPECT_FALSE(data.Read(reader.ptrs)); // row 0 of 2 is not a complete set
    data.Write(b.data(), 1, true);
    ASSERT_TRUE(data.Read(reader.ptrs));
    EXPECT_EQ(reader.row0, a);
    EXPECT_EQ(reader.row1, b);
    EXPECT_FALSE(data.Read(reader.ptrs));
}

TEST(SpectData, CopyOfTheFirstRowWithdrawsAnUnreadSet)
{
    // A set completed but unread, then the writer starts the next one: the reader must not
    // get the new row 0 with the old row 1.
    SpectData data(SpectDataSize{4, 2});
    Reader reader(data);
    const std::vector<float> old0 = {1, 1, 1}, old1 = {2, 2, 2}, new0 = {3, 3, 3}, new1 = {4, 4, 4};
    data.Write(old0.data(), 0, true);
    data.Write(old1.data(), 1, true);
    data.Write(new0.data(), 0, true);
    EXPECT_FALSE(data.Read(reader.ptrs));
    data.Write(new1.data(), 1, true);
    ASSERT_TRUE(data.Read(reader.ptrs));
    EXPECT_EQ(reader.row0, new0);
    EXPECT_EQ(reader.row1, new1);
}

TEST(SpectData, MergeKeepsThePeakSinceTheLastCopyOrClear)
{
    SpectData data(SpectDataSize{4, 1});
    Reader reader(data);
    const std::vector<float> a = {1, 5, 2}, b = {3, 1, 2}, c = {0.5f, 0.5f, 0.5f};
    // With a single row each write completes a set, and false as the third argument keeps the
    // larger value per bin.
    data.Write(a.data(), 0, false);
    data.Write(b.data(), 0, false);
    data.WriteScaled(c.data(), 0, false, 8.0f); // 4 each after scaling
    ASSERT_TRUE(data.Read(reader.ptrs));
    // Bin 0 is max(1, 3, 4) = 4, bin 1 is max(5, 1, 4) = 5 and bin 2 is max(2, 2, 4) = 4.
    EXPECT_EQ(reader.row0, (std::vector<float>{4, 5, 4}));
    // The copy discards the peaks 4, 5, 4; had they stayed, bin 0 would read 4 below instead of
    // max(0.5, 1) = 1.
    data.Write(c.data(), 0, true);
    data.Write(a.data(), 0, false);
    ASSERT_TRUE(data.Read(reader.ptrs));
    EXPECT_EQ(reader.row0, (std::vector<float>{1, 5, 2}));
    data.Clear();
    EXPECT_FALSE(data.Read(reader.ptrs));
    data.Write(c.data(), 0, false);
    ASSERT_TRUE(data.Read(reader.ptrs));
    EXPECT_EQ(reader.row0, c); // Clear zeroed the peaks
}

TEST(SpectData, TryWriteSetStoresAWholeSetAndMergesOnlyUnreadOnes)
{
    SpectData data(SpectDataSize{4, 2}); // 3 bins
    Reader reader(data);
    const float a[3] = {1, 5, 2}, b[3] = {4, 1, 3}, c[3] = {0, 0, 1};
    const float* first[2] = {a, b};
    const float* second[2] = {b, a};
    ASSERT_TRUE(data.TryWriteSet(first, true)); // nothing unread yet: a copy
    ASSERT_TRUE(data.TryWriteSet(second, true)); // unread: the per-bin maximum
    ASSERT_TRUE(data.Read(reader.ptrs));
    const float peak[3] = {4, 5, 3}; // max(a, b) in both rows
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(reader.row0[static_cast<size_t>(i)], peak[i]) << i;
        EXPECT_EQ(reader.row1[static_cast<size_t>(i)], peak[i]) << i;
    }
    const float* third[2] = {c, c};
    ASSERT_TRUE(data.TryWriteSet(third, true)); // read since: a copy again
    ASSERT_TRUE(data.Read(reader.ptrs));
    // The old peak in bin 1 was 5, so 0 shows that the read set was replaced, not merged.
    EXPECT_EQ(reader.row0[1], 0.0f);
    ASSERT_TRUE(data.TryWriteSet(first, false));
    ASSERT_TRUE(data.TryWriteSet(third, false)); // merging off: the newest set replaces an unread one
    ASSERT_TRUE(data.Read(reader.ptrs));
    EXPECT_EQ(reader.row1[1], 0.0f);

    const float* missing[2] = {a, nullptr};
    EXPECT_FALSE(data.TryWriteSet(missing, false));
    EXPECT_FALSE(data.TryWriteSet(nullptr, false));
    // Row 0 of the refused set was valid, yet nothing may become readable: a set is taken whole or
    // not at all.
    EXPECT_FALSE(data.Read(reader.ptrs));

    // The writer's own thread may already hold the lock (it is re-entrant).
    data.Lock().Enter();
    EXPECT_TRUE(data.TryWriteSet(first, false));
    EXPECT_TRUE(data.TryClear());
    data.Lock().Leave();
    EXPECT_FALSE(data.Read(reader.ptrs)); // cleared
}

TEST(SpectData, BadRowsAndNullBuffersAreIgnored)
{
    SpectData data(SpectDataSize{4, 2});
    Reader reader(data);
    const std::vector<float> v = {7, 7, 7};
    data.Write(v.data(), 2, true);
    data.Write(v.data(), -1, true);
    // Row 1 is the last row, so accepting this null write could mark a set complete that has no
    // data.
    data.Write(nullptr, 1, true);
    EXPECT_FALSE(data.Read(reader.ptrs));
    EXPECT_FALSE(data.Read(nullptr));
    data.Write(v.data(), 0, true);
    data.Write(v.data(), 1, true);
    // A null row pointer skips that row only; the read still succeeds and fills the other.
    float* onlySecond[2] = {nullptr, reader.row1.data()};
    ASSERT_TRUE(data.Read(onlySecond));
    EXPECT_EQ(reader.row1, v);
    EXPECT_EQ(reader.row0[0], -1.0f); // untouched
    EXPECT_EQ(data.Row(2), nullptr);
}

TEST(SpectData, ShortMemoryLeavesAnEmptyBufferThatIgnoresWrites)
{
    AllocCounter counter;
    counter.setFailing(true);
    EXPECT_EQ(SpectData::New(SpectDataSize{1024, 2}), nullptr);
    // Construction in place cannot return null as New does, so the failure has to show through
    // IsValid.
    SpectData data(SpectDataSize{1024, 2});
    counter.setFailing(false);
    EXPECT_FALSE(data.IsValid());
    const std::vector<float> v(513, 1.0f);
    data.Write(v.data(), 0, true);
    float* dst[2] = {nullptr, nullptr};
    EXPECT_FALSE(data.Read(dst));
}

TEST(SpectLock, IsReentrantAndLogsItsWaitsWhenDestroyed)
{
    LogCapture log(5);
    {
        SpectLock lock;
        lock.Enter();
        lock.Enter(); // the same thread enters again without blocking
        lock.Leave();
        lock.Leave();
        // Both entries are counted, including the nested one that had nothing to wait for.
        EXPECT_EQ(RunningStatsCount(&lock.WaitTimer().stats), 2);
    }
    EXPECT_TRUE(log.contains("SpectData count 2 min "));
}

} // namespace
