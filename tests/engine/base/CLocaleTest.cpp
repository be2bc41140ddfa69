/*
 * The fixture gives the calling thread a locale that writes 1.5 as "1,5"; its tests run the
 * CLocale helpers and then print plainly again to see that the thread's locale survived. A
 * separate test without that locale covers truncation, null or unparsable input and narrowing to
 * float.
 */
#include "engine/base/CLocale.h"

#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <string>

namespace
{

// Makes the calling thread use a decimal-comma locale, as some hosts do per thread.
class ThreadDecimalComma : public ::testing::Test
{
protected:
    void SetUp() override
    {
        comma = newlocale(LC_ALL_MASK, kDecimalCommaLocale, static_cast<locale_t>(nullptr));
        if (comma == static_cast<locale_t>(nullptr))
            GTEST_SKIP() << MissingLocaleMessage(kDecimalCommaLocale);
        previous = uselocale(comma);
    }
    void TearDown() override
    {
        // TearDown also runs after a skip in SetUp, when there is no locale to restore or free.
        if (comma != static_cast<locale_t>(nullptr))
        {
            // The thread must leave the locale before it is freed; freeing one still in use is
            // undefined.
            uselocale(previous);
            freelocale(comma);
        }
    }

    locale_t comma = static_cast<locale_t>(nullptr);
    locale_t previous = static_cast<locale_t>(nullptr);
};

// Since snprintf follows the thread's locale, the decimal mark in the result tells which locale is
// in force.
std::string PlainFormat(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

TEST_F(ThreadDecimalComma, HelpersUseAPointAndLeaveTheThreadsLocale)
{
    ASSERT_EQ(PlainFormat(1.5), "1,5") << "the test locale must have a decimal comma";
    char text[32];
    CLocaleFormat(text, sizeof text, "%.1f dB", -6.0);
    EXPECT_STREQ(text, "-6.0 dB");
    EXPECT_EQ(CLocaleAtof("1.5"), 1.5);
    char* end = nullptr;
    const char* input = "2.25,7";
    EXPECT_EQ(CLocaleStrtod(input, &end), 2.25);
    // Parsing stops at the comma, after the four characters of "2.25". Under the thread's locale
    // it would stop at the point instead.
    EXPECT_EQ(end, input + 4);
    // The thread's own locale is back in force after every helper.
    EXPECT_EQ(PlainFormat(1.5), "1,5");
}

TEST_F(ThreadDecimalComma, PrintWritesAPointToAStream)
{
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    CLocalePrint(file, "%g %g", 0.1, -40.5);
    std::rewind(file);
    char text[32] = {};
    ASSERT_NE(std::fgets(text, sizeof text, file), nullptr);
    std::fclose(file);
    EXPECT_STREQ(text, "0.1 -40.5");
    EXPECT_EQ(PlainFormat(1.5), "1,5");
}

TEST(CLocale, FormatTruncatesAndNarrowsSafely)
{
    char text[4];
    // As with snprintf, the result is the untruncated length, 6, though only three digits and the
    // terminator fit.
    EXPECT_EQ(CLocaleFormat(text, sizeof text, "%d", 123456), 6);
    EXPECT_STREQ(text, "123");
    EXPECT_EQ(CLocaleAtof(nullptr), 0.0);
    EXPECT_EQ(CLocaleAtof("abc"), 0.0);
    EXPECT_TRUE(NarrowToFloat(1e300) > 3e38f);
    EXPECT_TRUE(NarrowToFloat(-1e300) < -3e38f);
    EXPECT_EQ(NarrowToFloat(0.5), 0.5f);
}

} // namespace
