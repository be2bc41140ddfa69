#include "engine/base/CLocale.h"
#include "engine/fx/ParamFormat.h"

#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

constexpr int kFormats = 20000;

// Hosts ask for parameter texts on their parameter thread while their own threads print numbers in the
// user's locale: the switch to the C locale must stay on the formatting thread.
TEST(CLocaleThreads, TextsInTheCLocaleLeaveOtherThreadsLocaleAlone)
{
    GlobalLocaleGuard guard(kDecimalCommaLocale);
    if (!guard.Active())
        GTEST_SKIP() << MissingLocaleMessage(kDecimalCommaLocale);

    std::atomic<int> running{2};
    std::atomic<int> wrongTexts{0};
    std::vector<std::thread> formatters;
    for (int t = 0; t < 2; ++t)
    {
        formatters.emplace_back(
            [&]
            {
                char text[kParamTextSize];
                for (int i = 0; i < kFormats; ++i)
                {
                    ParamFormat::Format(&FmtDb, -6.0f, text);
                    if (std::strcmp(text, "-6.0 dB") != 0)
                        ++wrongTexts;
                    if (CLocaleAtof("0.5") != 0.5)
                        ++wrongTexts;
                }
                --running;
            });
    }

    // Meanwhile this thread keeps the process's decimal comma.
    int wrongPlain = 0;
    int plainChecks = 0;
    while (running.load() > 0 || plainChecks == 0)
    {
        char plain[16];
        std::snprintf(plain, sizeof plain, "%.1f", 1.5);
        if (std::strcmp(plain, "1,5") != 0)
            ++wrongPlain;
        ++plainChecks;
    }
    for (std::thread& t : formatters)
        t.join();

    EXPECT_EQ(wrongTexts.load(), 0);
    EXPECT_EQ(wrongPlain, 0) << "of " << plainChecks << " plain prints";
}

} // namespace
