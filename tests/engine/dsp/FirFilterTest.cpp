#include "engine/dsp/FirFilter.h"

#include "tests/support/AllocCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

struct FirDeleter
{
    void operator()(FirFilter* filter) const { FirFilterDestroy(filter); }
};
using FirPtr = std::unique_ptr<FirFilter, FirDeleter>;

std::vector<float> Taps(int count)
{
    std::vector<float> taps(count);
    for (int k = 0; k < count; ++k)
        taps[k] = 0.5f - 0.03f * static_cast<float>(k) + (k % 3 == 0 ? 0.125f : 0.0f);
    return taps;
}

} // namespace

TEST(FirFilter, ImpulseGivesTheTapsThenZeros)
{
    for (int order : {0, 1, 5, 43})
    {
        const std::vector<float> taps = Taps(order + 1);
        FirPtr filter(FirFilterCreate(order, taps.data()));
        ASSERT_NE(filter, nullptr);
        std::vector<float> x(order + 20, 0.0f), y(x.size());
        x[0] = 1.0f;
        FirFilterProcess(filter.get(), x.data(), y.data(), static_cast<int>(x.size()));
        for (size_t i = 0; i < y.size(); ++i)
            EXPECT_EQ(y[i], i <= static_cast<size_t>(order) ? taps[i] : 0.0f) << order << " " << i;
    }
}

TEST(FirFilter, UnevenBlocksAndInPlaceGiveTheSameOutputAsOneBlock)
{
    const int order = 43; // the crackle remover's 48 kHz repair filter has 44 taps
    const std::vector<float> taps = Taps(order + 1);
    const std::vector<float> x = testsig::Noise(3000, 0.8f, 21);
    FirPtr whole(FirFilterCreate(order, taps.data()));
    FirPtr split(FirFilterCreate(order, taps.data()));
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(split, nullptr);
    std::vector<float> expected(x.size());
    FirFilterProcess(whole.get(), x.data(), expected.data(), static_cast<int>(x.size()));

    std::vector<float> y = x; // in place, in blocks of uneven length, including empty ones
    const int blocks[] = {1, 0, 7, 43, 44, 45, 512, 13, 1000};
    size_t at = 0;
    for (size_t b = 0; at < y.size(); ++b)
    {
        const int n = std::min<int>(blocks[b % 9], static_cast<int>(y.size() - at));
        FirFilterProcess(split.get(), y.data() + at, y.data() + at, n);
        at += static_cast<size_t>(n);
    }
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(y[i], expected[i]) << i;

    // And the output is the convolution (computed in double here; the filter sums in float).
    for (size_t i = 0; i < x.size(); i += 97)
    {
        double sum = 0.0;
        for (int k = 0; k <= order && k <= static_cast<int>(i); ++k)
            sum += double(taps[k]) * double(x[i - static_cast<size_t>(k)]);
        EXPECT_NEAR(expected[i], sum, 1e-5) << i;
    }
}

TEST(FirFilter, OrderZeroScalesAndKeepsNoHistory)
{
    // One tap: y = b0 x, and the one-float ring is never written (AddressSanitizer watches the arrays).
    const float b0 = -0.5f;
    FirPtr filter(FirFilterCreate(0, &b0));
    ASSERT_NE(filter, nullptr);
    std::vector<float> x = testsig::Noise(1000, 1.0f, 4), y(x.size());
    FirFilterProcess(filter.get(), x.data(), y.data(), static_cast<int>(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(y[i], b0 * x[i]) << i;
    EXPECT_EQ(filter->pos, 0);
    EXPECT_EQ(filter->history[0], 0.0f);

    // The ramp path too, and an order change back to 0.
    filter->coefStep[0] = 0.25f;
    filter->rampLeft = 2;
    const float ones[3] = {1.0f, 1.0f, 1.0f};
    float out[3];
    FirFilterProcess(filter.get(), ones, out, 3);
    EXPECT_EQ(out[0], -0.5f); // each sample uses the taps before its step
    EXPECT_EQ(out[1], -0.25f);
    EXPECT_EQ(out[2], 0.0f); // the ramp has ended: fixed taps from here
    EXPECT_EQ(filter->pos, 0);
    EXPECT_EQ(filter->history[0], 0.0f);
}

TEST(FirFilter, ClearForgetsThePast)
{
    const std::vector<float> taps = Taps(6);
    FirPtr filter(FirFilterCreate(5, taps.data()));
    ASSERT_NE(filter, nullptr);
    std::vector<float> noise = testsig::Noise(37, 1.0f, 2), scratch(37);
    FirFilterProcess(filter.get(), noise.data(), scratch.data(), 37);
    FirFilterClear(filter.get());
    std::vector<float> x(10, 0.0f), y(10);
    x[0] = 1.0f;
    FirFilterProcess(filter.get(), x.data(), y.data(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(y[i], i < 6 ? taps[i] : 0.0f) << i; // as a fresh filter
}

TEST(FirFilter, RampMovesEveryTapPerSampleThenRunsFixed)
{
    // Taps {1, 0} stepping by {-1/4, +1/4} for 4 samples end at {0, 1}: a cross-fade from
    // "no delay" to "one sample of delay". Input 1..6; each output uses the taps before its step.
    const float taps[2] = {1.0f, 0.0f};
    FirPtr filter(FirFilterCreate(1, taps));
    ASSERT_NE(filter, nullptr);
    filter->coefStep[0] = -0.25f;
    filter->coefStep[1] = 0.25f;
    filter->rampLeft = 4;
    const float x[6] = {1, 2, 3, 4, 5, 6};
    float y[6];
    FirFilterProcess(filter.get(), x, y, 3);
    FirFilterProcess(filter.get(), x + 3, y + 3, 3);
    // y0 = 1*1; y1 = .75*2 + .25*1; y2 = .5*3 + .5*2; y3 = .25*4 + .75*3; then the fixed {0, 1}.
    const float expected[6] = {1.0f, 1.75f, 2.5f, 3.25f, 4.0f, 5.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(y[i], expected[i]) << i;
    EXPECT_EQ(filter->rampLeft, 0u);
}

TEST(FirFilter, OrderChangeKeepsTheNewestInputs)
{
    // Capacity 4, running at order 2 with inputs ... 7, 8, 9: the ring holds {8, 9} oldest first.
    const float taps[5] = {0, 0, 0, 0, 0};
    FirPtr filter(FirFilterCreate(4, taps));
    ASSERT_NE(filter, nullptr);
    filter->order = 2;
    const float x[3] = {7, 8, 9};
    float y[3];
    FirFilterProcess(filter.get(), x, y, 3);

    filter->newOrder = 4; // longer: zeros first, then the old inputs as the newest
    FirFilterApplyOrder(filter.get());
    EXPECT_EQ(filter->order, 4);
    EXPECT_EQ(filter->pos, 0);
    const float longer[4] = {0, 0, 8, 9};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(filter->history[i], longer[i]) << i;

    filter->newOrder = 1; // shorter: only the newest input stays
    FirFilterApplyOrder(filter.get());
    EXPECT_EQ(filter->order, 1);
    EXPECT_EQ(filter->history[0], 9.0f);

    filter->newOrder = 9; // beyond the arrays: limited to the capacity
    FirFilterApplyOrder(filter.get());
    EXPECT_EQ(filter->order, 4);
    // A delay tap on the oldest slot now reads the input of four samples ago.
    filter->coef[4] = 1.0f;
    const float next[4] = {1, 2, 3, 4};
    float out[4];
    FirFilterProcess(filter.get(), next, out, 4);
    const float delayed[4] = {0, 0, 0, 9};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], delayed[i]) << i;
}

TEST(FirFilter, BadArgumentsFailWithoutHarm)
{
    EXPECT_EQ(FirFilterCreate(-1, nullptr), nullptr);
    {
        LogCapture log;
        const float taps[2] = {1.0f, 2.0f};
        FirFilterSetCoeff(nullptr, taps);
        EXPECT_TRUE(log.contains("FirFilterSetCoeff: f"));
        EXPECT_TRUE(log.contains("order -1"));
        FirPtr filter(FirFilterCreate(1, nullptr));
        ASSERT_NE(filter, nullptr);
        log.clear();
        FirFilterSetCoeff(filter.get(), nullptr);
        EXPECT_TRUE(log.contains("order 1"));
        EXPECT_EQ(filter->coef[0], 0.0f);
    }
    {
        AllocCounter counter;
        for (int allowed = 0; allowed < 6; ++allowed) // record and five arrays
        {
            counter.reset();
            counter.failAfter(allowed);
            EXPECT_EQ(FirFilterCreate(8, nullptr), nullptr) << allowed;
            counter.failAfter(-1);
            EXPECT_EQ(counter.frees(), allowed) << allowed;
        }
    }
    FirFilterDestroy(nullptr);
    FirFilterFree(nullptr);
}

namespace
{

// The filter as a plain loop, one output at a time: the taps from the oldest input (b[order])
// to the newest (b[0]) summed from 0, the ring of past inputs kept oldest first, a ramp moving
// every tap after each output and then switching order as FirFilterApplyOrder does.
struct ReferenceFir
{
    std::vector<float> b, step, past; // past: the last `order` inputs, oldest first
    int order = 0;
    int newOrder = 0;
    uint64_t rampLeft = 0;

    float Next(float x)
    {
        float sum = 0.0f;
        for (int k = order; k >= 1; --k)
            sum += b[k] * past[order - k];
        const float y = sum + b[0] * x;
        if (rampLeft > 0)
        {
            for (int k = 0; k <= order; ++k)
                b[k] += step[k];
        }
        if (order > 0)
        {
            past.erase(past.begin());
            past.push_back(x);
        }
        if (rampLeft > 0 && --rampLeft == 0 && newOrder != order)
        {
            if (newOrder > order)
                past.insert(past.begin(), static_cast<size_t>(newOrder - order), 0.0f);
            else
                past.erase(past.begin(), past.begin() + (order - newOrder));
            order = newOrder;
        }
        return y;
    }
};

} // namespace

TEST(FirFilter, FixedLoopMatchesThePlainLoopExactly)
{
    // Orders around the vector widths and the crackle remover's (5..169), blocks of awkward
    // lengths (beyond the work block too), in place and out of place, ramps and order changes
    // and skipped stretches in between: every output bit for bit as the one-at-a-time loop.
    struct Case
    {
        int capacity;
        int order;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {5, 5}, {15, 15}, {16, 16}, {43, 43}, {60, 43}, {169, 169}};
    const int blocks[] = {1, 3, 0, 16, 17, 4, 5, 511, 512, 513, 1200, 31, 2, 64, 100, 7};
    for (const Case& c : cases)
    {
        std::vector<float> taps = testsig::Noise(c.capacity + 1, 0.3f, 5u + static_cast<uint32_t>(c.order));
        FirPtr filter(FirFilterCreate(c.capacity, taps.data()));
        ASSERT_NE(filter, nullptr);
        filter->order = c.order;
        filter->newOrder = c.order;
        ReferenceFir ref;
        ref.b = taps;
        ref.step.assign(taps.size(), 0.0f);
        ref.order = c.order;
        ref.newOrder = c.order;
        ref.past.assign(static_cast<size_t>(c.order), 0.0f);

        // Noise with exact zeros of both signs and large values, which the sum must treat alike.
        std::vector<float> x = testsig::Noise(9000, 1.0f, 77u + static_cast<uint32_t>(c.order));
        for (size_t i = 0; i < x.size(); i += 37)
            x[i] = (i % 74 == 0) ? -0.0f : 0.0f;
        for (size_t i = 5; i < x.size(); i += 1001)
            x[i] = 3.0e37f;
        size_t at = 0;
        for (size_t b = 0; at < x.size(); ++b)
        {
            const int n = std::min<int>(blocks[b % 16], static_cast<int>(x.size() - at));
            if (b % 11 == 5)
            {
                // A short ramp, in both records, that lands on another order.
                const int target = (b % 22 == 5) ? c.capacity : std::max(1, c.order / 2);
                for (int k = 0; k <= c.capacity; ++k)
                {
                    filter->coefStep[k] = 0.001f * static_cast<float>((k % 5) - 2);
                    ref.step[static_cast<size_t>(k)] = filter->coefStep[k];
                }
                filter->rampLeft = ref.rampLeft = 9;
                filter->newOrder = ref.newOrder = target;
            }
            std::vector<float> expected(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                expected[static_cast<size_t>(i)] = ref.Next(x[at + static_cast<size_t>(i)]);
            if (b % 13 == 6 && filter->rampLeft == 0)
            {
                FirFilterSkip(filter.get(), x.data() + at, n); // outputs not wanted: the history still moves
            }
            else
            {
                std::vector<float> y(x.begin() + static_cast<std::ptrdiff_t>(at),
                                     x.begin() + static_cast<std::ptrdiff_t>(at) + n);
                if (b % 2 == 0)
                {
                    FirFilterProcess(filter.get(), y.data(), y.data(), n);
                }
                else
                {
                    std::vector<float> out(static_cast<size_t>(n), 99.0f);
                    FirFilterProcess(filter.get(), y.data(), out.data(), n);
                    y = out;
                }
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(std::signbit(y[static_cast<size_t>(i)]), std::signbit(expected[static_cast<size_t>(i)]))
                        << "order " << c.order << " at " << at + static_cast<size_t>(i);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(y[static_cast<size_t>(i)], expected[static_cast<size_t>(i)])
                        << "order " << c.order << " at " << at + static_cast<size_t>(i);
            }
            ASSERT_EQ(filter->order, ref.order);
            at += static_cast<size_t>(n);
        }
    }
}
