#include "engine/base/TextScanner.h"

#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct NumberCase
{
    const char* text;
    bool found;
    const char* token; // the number's text
    const char* rest;  // what the cursor stands on afterwards
};

TEST(TextScanner, ScanNumberFollowsTheNumberGrammar)
{
    const NumberCase cases[] = {
        {"  -3.5 dB", true, "-3.5", " dB"},
        {"+5", true, "+5", ""},
        {"--5", true, "--5", ""},   // several minus signs are taken as they stand
        {"1..5", true, "1..5", ""}, // so are several points
        {".5x", true, ".5", "x"},
        {"5.", true, "5.", ""},
        {"1e3x", true, "1e3", "x"},
        {"2E-2 ", true, "2E-2", " "},
        {"\t\r\n7", true, "7", ""},
        {"5e", false, "", ""}, // an exponent needs digits; what was read stays consumed
        {"5e+", false, "", ""},
        {".", false, "", ""}, // no mantissa digit
        {"+-", false, "", ""},
        {"abc", false, "", "abc"},
        {"", false, "", ""},
    };
    for (const NumberCase& c : cases)
    {
        TextScanner scanner;
        const char* cursor = c.text;
        const char* token = nullptr;
        EXPECT_EQ(scanner.ScanNumber(cursor, &token), c.found) << c.text;
        EXPECT_STREQ(scanner.Token(), c.token) << c.text;
        if (c.found)
        {
            EXPECT_EQ(token, scanner.Token());
        }
        EXPECT_STREQ(cursor, c.rest) << c.text;
    }
    TextScanner scanner;
    const char* cursor = "abc";
    scanner.ScanNumber(cursor);
    EXPECT_STREQ(cursor, "abc");
}

TEST(TextScanner, LongTokensAreConsumedWholeAndKeptCut)
{
    // "1" and 199 zeros: the cursor passes all 200 digits, the token keeps 127 of them (1e126).
    const std::string digits = "1" + std::string(199, '0') + " next";
    TextScanner scanner;
    const char* cursor = digits.c_str();
    double value = 0.0;
    ASSERT_TRUE(scanner.ScanDouble(cursor, &value));
    EXPECT_EQ(scanner.TokenLength(), 127);
    EXPECT_DOUBLE_EQ(value, 1e126);
    EXPECT_STREQ(cursor, " next");

    const std::string word = std::string(200, 'w') + "\tafter";
    cursor = word.c_str();
    EXPECT_EQ(std::string(scanner.NextWord(cursor)), std::string(127, 'w'));
    EXPECT_STREQ(cursor, "\tafter");
}

TEST(TextScanner, NextWordStopsAtWhiteSpace)
{
    TextScanner scanner;
    const char* cursor = " \tpreset name = \"x\"";
    EXPECT_STREQ(scanner.NextWord(cursor), "preset");
    EXPECT_STREQ(scanner.NextWord(cursor), "name");
    EXPECT_STREQ(scanner.NextWord(cursor), "=");
    cursor = "word\r\n";
    EXPECT_STREQ(scanner.NextWord(cursor), "word");
    EXPECT_STREQ(cursor, "\r\n");
    // A line end is not skipped as a blank: the word there is empty.
    EXPECT_STREQ(scanner.NextWord(cursor), "");
}

TEST(TextScanner, AcceptOperationsConsumeFromTheirSet)
{
    TextScanner scanner;
    const char* cursor = "kkKz";
    EXPECT_EQ(scanner.AcceptOne(cursor, "z"), 0);
    EXPECT_EQ(scanner.AcceptSpan(cursor, "kK"), 3);
    EXPECT_STREQ(scanner.Token(), "kkK");
    EXPECT_EQ(scanner.AcceptOne(cursor, "z"), 1);
    EXPECT_STREQ(cursor, "");
    EXPECT_EQ(scanner.AcceptOne(cursor, "z"), 0); // never past the end

    cursor = "value, next";
    EXPECT_EQ(scanner.AcceptUntil(cursor, ",\r\n"), 5);
    EXPECT_STREQ(scanner.Token(), "value");
    EXPECT_EQ(scanner.SkipSpace(cursor), 0);
    EXPECT_EQ(scanner.AcceptUntil(cursor, "#"), 6); // to the end when no character of the set comes
}

TEST(TextScanner, StrictFlagNeedsWhiteSpaceAfterTheNumber)
{
    TextScanner loose;
    TextScanner strict(TextScanner::kStrict);
    const char* cursor = "5x";
    float value = 0.0f;
    EXPECT_TRUE(loose.ScanFloat(cursor, &value));
    EXPECT_EQ(value, 5.0f);
    cursor = "5x";
    value = -1.0f;
    EXPECT_FALSE(strict.ScanFloat(cursor, &value));
    EXPECT_EQ(value, -1.0f);
    cursor = "5 x";
    EXPECT_TRUE(strict.ScanFloat(cursor, &value));
    EXPECT_EQ(value, 5.0f);
}

TEST(TextScanner, NumbersConvertInTheCLocaleUnderADecimalCommaLocale)
{
    GlobalLocaleGuard guard(kDecimalCommaLocale);
    if (!guard.Active())
        GTEST_SKIP() << MissingLocaleMessage(kDecimalCommaLocale);
    TextScanner scanner;
    const char* cursor = "-3.25";
    double value = 0.0;
    ASSERT_TRUE(scanner.ScanDouble(cursor, &value));
    EXPECT_EQ(value, -3.25);
    // A float beyond the float range reads as infinite rather than by an out-of-range cast.
    cursor = "1e300";
    float f = 0.0f;
    ASSERT_TRUE(scanner.ScanFloat(cursor, &f));
    EXPECT_TRUE(f > 3e38f);
}

TEST(TextScanner, CharacterClasses)
{
    EXPECT_TRUE(IsWord("stereo"));
    EXPECT_TRUE(IsWord("a_b"));
    EXPECT_FALSE(IsWord("a1"));
    EXPECT_FALSE(IsWord(""));
    EXPECT_FALSE(IsWord(nullptr));
    EXPECT_TRUE(IsWordChar('7'));
    EXPECT_FALSE(IsLetterChar('7'));
    EXPECT_TRUE(IsSpaceChar('\r'));
    EXPECT_FALSE(IsSpaceChar('\v'));
}

} // namespace
