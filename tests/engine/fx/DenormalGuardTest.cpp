#include "engine/fx/DenormalGuard.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{
// The control bits of the word; the low six bits are sticky exception flags that arithmetic sets.
uint32_t controlBits(uint32_t word)
{
    return word & ~0x3fu;
}

// Volatile so the multiplications happen at run time under the control word in force.
volatile float denormal = FLT_MIN / 4.0f; // below the smallest normal float
volatile float one = 1.0f;
volatile float tiny = 1e-30f;
volatile float small = 1e-10f;
} // namespace

TEST(DenormalGuard, FlushesDenormalsWhileHeldAndRestoresTheWord)
{
    EXPECT_EQ(DenormalsOffBits(), 0x8040u);
    const uint32_t before = ReadMxcsr();
    ASSERT_EQ(before & 0x8040u, 0u) << "the test thread starts with denormals on";
    EXPECT_NE(denormal * one, 0.0f);
    EXPECT_NE(tiny * small, 0.0f); // 1e-40 is a denormal result
    {
        DenormalGuard guard;
        EXPECT_EQ(controlBits(ReadMxcsr()), controlBits(before | 0x8040u));
        EXPECT_EQ(denormal * one, 0.0f); // denormal input read as zero
        EXPECT_EQ(tiny * small, 0.0f);   // denormal result flushed to zero
    }
    EXPECT_EQ(controlBits(ReadMxcsr()), controlBits(before));
    EXPECT_NE(denormal * one, 0.0f);
}

TEST(DenormalGuard, NestedGuardsRestoreInTurn)
{
    const uint32_t before = ReadMxcsr();
    {
        DenormalGuard outer;
        {
            DenormalGuard inner;
        }
        EXPECT_EQ(controlBits(ReadMxcsr()),
                  controlBits(before | 0x8040u)); // the inner guard restored the outer's word
    }
    EXPECT_EQ(controlBits(ReadMxcsr()), controlBits(before));
}
