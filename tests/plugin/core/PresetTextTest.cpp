/*
 * Pins down the preset text format from both ends: the exact text the writer emits, what the
 * reader accepts or reports, and that the two agree. WrittenText turns a record into a string, and
 * ReadResult runs a string through the reader and holds the list, message and result. Records
 * built here sit in a RecordPtr and records read belong to a ReadResult, so both are released at
 * scope end, even when an ASSERT leaves a test early. Names and values may change on the way out,
 * so the round trip compares with the sanitised name and the printed number.
 */
#include "plugin/core/PresetText.h"

#include "engine/base/CLocale.h"
#include "plugin/core/ProductDesc.h"
#include "tests/plugin/core/PresetTestFiles.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// A record is released by PresetRecordFree, not by delete, so unique_ptr needs this deleter.
struct RecordDeleter
{
    void operator()(PresetRecord* record) const { PresetRecordFree(record); }
};
using RecordPtr = std::unique_ptr<PresetRecord, RecordDeleter>;

// Frees the records a read produced when the test ends.
struct ReadResult
{
    PresetRecordList list{};
    char message[kPresetMessageSize] = {};
    // ReadText returns the same -1 when it can't open a stream, which keeps that case apart from
    // the reader's 0 for an error and 1 for success.
    int result = -1;

    explicit ReadResult(const std::string& text) { result = ReadText(text, &list, message); }
    ~ReadResult() { PresetRecordListFree(&list); }
    int count() const { return PresetRecordListCount(&list); }
};

// The vector's length becomes numparam, so the count always matches the array that
// PresetRecordSetValues reads. An empty vector gives a record without values.
RecordPtr MakeRecord(const char* name, const char* plug, int version, std::vector<float> values)
{
    RecordPtr record(PresetRecordCreate(name, plug, version, static_cast<int>(values.size())));
    PresetRecordSetValues(values.data(), record.get());
    return record;
}

TEST(PresetText, WritesFactoryPresetZeroExactly)
{
    // The expected text is tied to the first factory preset: a change to its name or values, to
    // the product name or to the parameter count must be repeated below. Ten values fill one line
    // of six and one of four.
    const FactoryPreset& fast = kProductDesc.factoryPresets[0];
    RecordPtr record(PresetRecordCreate(fast.name, kProductDesc.name, 607, kProductDesc.numParams));
    PresetRecordSetValues(fast.values, record.get());
    EXPECT_EQ(WrittenText(record.get()),
              "preset name = \"Fast Gate\", plug = Tarvex 6, version = 607, numparam = 10\n"
              "1 0 -40 50 0.1 30\n"
              "2 0 0 0\n");
}

TEST(PresetText, WritesSixValuesToALine)
{
    struct Case
    {
        int numparam;
        const char* values; // the expected value lines
    };
    // The counts sit on the edges of a line. 6 and 12 fill their last line exactly, where an
    // off-by-one would add an empty line or lose the newline; 7 starts a second line; 0 leaves
    // only the header.
    const Case cases[] = {
        {0, ""},
        {1, "1\n"},
        {6, "1 2 3 4 5 6\n"},
        {7, "1 2 3 4 5 6\n7\n"},
        {12, "1 2 3 4 5 6\n7 8 9 10 11 12\n"},
    };
    for (const Case& c : cases)
    {
        std::vector<float> values;
        for (int i = 1; i <= c.numparam; ++i)
            values.push_back(static_cast<float>(i));
        RecordPtr record = MakeRecord("n", "p", 1, values);
        const std::string header =
            "preset name = \"n\", plug = p, version = 1, numparam = " + std::to_string(c.numparam) + "\n";
        EXPECT_EQ(WrittenText(record.get()), header + c.values);
    }
}

TEST(PresetText, NonFiniteValuesAreWrittenAsTheirDefaults)
{
    const float inf = std::numeric_limits<float>::infinity();
    RecordPtr record = MakeRecord("n", "p", 1, {std::nanf(""), -inf, 1.5f});
    // Each default belongs to the value at the same index: NaN becomes 5 and minus infinity
    // becomes 6, while 1.5 is finite, so the 7 is not used.
    const float defaults[] = {5.0f, 6.0f, 7.0f};
    const std::string header = "preset name = \"n\", plug = p, version = 1, numparam = 3\n";
    EXPECT_EQ(WrittenText(record.get(), defaults), header + "5 6 1.5\n");
    EXPECT_EQ(WrittenText(record.get()), header + "0 0 1.5\n"); // no defaults given: 0
}

TEST(PresetText, ReadsWhatItWrites)
{
    // Random records round-trip: names (sanitised on the way out), plug names, versions, counts, and every
    // value to the precision of "%g".
    std::mt19937 random(6071);
    // Zero is left out because it would end the C string early. The rest includes quotes, line
    // breaks and bytes that are not valid UTF-8.
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> count(0, 20);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::vector<RecordPtr> written;
    std::string file;
    for (int r = 0; r < 200; ++r)
    {
        std::string name;
        // Lengths run from 0 to 80 in steps of four, so some names are longer than their header
        // has room for and get cut.
        const int length = count(random) * 4;
        for (int i = 0; i < length; ++i)
            name += static_cast<char>(byte(random));
        std::vector<float> values;
        const int n = count(random);
        // Magnitudes stay at or below about 1e30, under the float limit near 3.4e38, so no value
        // turns infinite and gets replaced by a default.
        for (int i = 0; i < n; ++i)
            values.push_back(mantissa(random) * std::pow(10.0f, static_cast<float>(exponent(random))));
        written.push_back(MakeRecord(name.c_str(), r % 2 ? "Tarvex 6" : "Velmora 6 Gate", r, values));
        // All records go into one file, so the reader must also stop at the right value and find
        // the next header 199 times.
        file += WrittenText(written.back().get());
    }
    ReadResult read(file);
    ASSERT_EQ(read.result, 1) << read.message;
    ASSERT_EQ(read.count(), 200);
    const PresetRecord* got = read.list.head;
    for (const RecordPtr& want : written)
    {
        char safeName[kPresetLineMax + 1];
        // The limit has to come from this record's own plug, version and count, since they share
        // the header line with the name: a longer plug name leaves fewer bytes.
        PresetNameSanitize(want->name, safeName, sizeof safeName,
                           PresetNameMaxBytes(want->plug, want->version, want->numparam));
        EXPECT_STREQ(got->name, safeName);
        EXPECT_STREQ(got->plug, want->plug);
        EXPECT_EQ(got->version, want->version);
        ASSERT_EQ(got->numparam, want->numparam);
        for (int i = 0; i < want->numparam; ++i)
        {
            char printed[32];
            // "%g" keeps six significant digits, so the value read need not equal the original. It
            // must equal the printed text parsed again: 0.123456789 prints as 0.123457, and that
            // is what has to come back.
            CLocaleFormat(printed, sizeof printed, "%g", static_cast<double>(want->values[i]));
            EXPECT_EQ(got->values[i], CLocaleAtofFloat(printed)) << printed;
        }
        got = got->next;
    }
}

TEST(PresetText, FileIsTheSameUnderADecimalCommaLocale)
{
    // Under such a locale plain printf would write -40,5 and plain strtod would stop at the point
    // in -40.5. The guard therefore has to cover both the writing and the reading below.
    GlobalLocaleGuard guard(kDecimalCommaLocale);
    // Without the locale installed the test would pass without testing anything, so it is reported
    // as skipped.
    if (!guard.Active())
        GTEST_SKIP() << MissingLocaleMessage(kDecimalCommaLocale);
    RecordPtr record = MakeRecord("Fast Gate", "Tarvex 6", 607, {1, 0, -40.5f, 50, 0.1f, 30});
    const std::string text = WrittenText(record.get());
    EXPECT_EQ(text, "preset name = \"Fast Gate\", plug = Tarvex 6, version = 607, numparam = 6\n"
                    "1 0 -40.5 50 0.1 30\n");
    ReadResult read(text);
    ASSERT_EQ(read.result, 1) << read.message;
    EXPECT_EQ(read.list.head->values[2], -40.5f);
    EXPECT_EQ(read.list.head->values[4], 0.1f);
}

struct ReadCase
{
    const char* text;
    int result;
    const char* message;
    int records; // records kept in the list
};

TEST(PresetText, ReportsErrorsWithTheirLineNumbers)
{
    const ReadCase cases[] = {
        {"; only comments\n\n   \n;x\n", 1, "", 0},
        {"Preset name = \"x\"\n", 0, "unknown command 'Preset', line 1", 0}, // keywords are case-sensitive
        {";c\n\nfoo bar\n", 0, "unknown command 'foo', line 3", 0},
        {"preset name=x\n", 0, "expected '=', line 1", 0}, // "name=x" is one word: a key needs a blank
        {"preset name\n", 0, "expected '=', line 1", 0},
        {"preset name = \"abc\n", 0, "unterminated string, line 1", 0},
        {"preset numparam = 1\n1\npreset numparam = 3\n1 2\n", 0, "unexpected EOF, line 4", 1},
        {"preset numparam = 2\n", 0, "unexpected EOF, line 1", 0},
        {"preset numparam = 5000\n1\n", 0, "numparam too large, line 1", 0},
        {"preset numparam = 99999999999999999999\n", 0, "numparam too large, line 1", 0},
        // The header is a piece of 127 characters; the rest of a longer line is a line of its own.
        {"preset name = \"0123456789012345678901234567890123456789012345678901234567890123456789"
         "01234567890123456789012345678901234567890123456789\"\n",
         0, "unterminated string, line 1", 0},
    };
    for (const ReadCase& c : cases)
    {
        ReadResult read(c.text);
        EXPECT_EQ(read.result, c.result) << c.text;
        EXPECT_STREQ(read.message, c.message) << c.text;
        EXPECT_EQ(read.count(), c.records) << c.text;
    }
}

TEST(PresetText, ReadsHeadersLeniently)
{
    {
        // The keyword alone is a complete record: every key is optional and falls back to an empty
        // text or 0.
        ReadResult read("preset\n");
        ASSERT_EQ(read.result, 1);
        ASSERT_EQ(read.count(), 1);
        EXPECT_STREQ(read.list.head->name, "");
        EXPECT_STREQ(read.list.head->plug, "");
        EXPECT_EQ(read.list.head->version, 0);
        EXPECT_EQ(read.list.head->numparam, 0);
        EXPECT_EQ(read.list.head->values, nullptr);
    }
    {
        // Unquoted values keep inner blanks and stop at the comma; unknown keys are ignored; integers are
        // read as their leading digits and clamped; a negative count reads as 0; CR LF line ends are blanks.
        ReadResult read(
            "\xEF\xBB\xBFpreset  plug = Tarvex 6, colour = red, name = \"a, b\",version = 607abc\r\n"
            "preset name = \"x\", version = -99999999999, numparam = -5\r\n");
        // The text starts with a UTF-8 byte order mark, which must be skipped or the first command
        // would not be recognised as "preset".
        ASSERT_EQ(read.result, 1) << read.message;
        ASSERT_EQ(read.count(), 2);
        const PresetRecord* first = read.list.head;
        EXPECT_STREQ(first->plug, "Tarvex 6");
        // Inside quotes a comma is part of the value, whereas the one after Tarvex 6 ended the
        // unquoted plug name.
        EXPECT_STREQ(first->name, "a, b");
        EXPECT_EQ(first->version, 607);
        // -99999999999 does not fit an int and stops at the lowest one.
        EXPECT_EQ(first->next->version, INT_MIN);
        EXPECT_EQ(first->next->numparam, 0);
        EXPECT_EQ(first->next->values, nullptr);
    }
}

TEST(PresetText, ReadsValuesSpreadOverLines)
{
    // Extra blanks, tabs, a leading '+', text after the numbers, and a header line where values are still
    // expected (it does not start with a number, so it is skipped).
    ReadResult read("preset numparam = 5\n+1\t\n  -2.5 junk 7\n3 4\npreset name = \"b\"\n5e1 ; 6\n");
    ASSERT_EQ(read.result, 1) << read.message;
    // The header naming "b" is consumed while values are still missing, so it opens no second
    // record.
    ASSERT_EQ(read.count(), 1);
    const float* v = read.list.head->values;
    // The lines give 1, then -2.5 (the 7 behind "junk" is lost), then 3 and 4, nothing from the
    // header, and 50 from 5e1. That completes the five.
    const float expected[] = {1, -2.5f, 3, 4, 50};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(v[i], expected[i]) << i;
}

TEST(PresetText, SanitiserKeepsEveryNameReadable)
{
    // This product's header leaves 63 bytes for the name: 127 minus the 64 characters of the header around
    // it.
    EXPECT_EQ(PresetNameMaxBytes("Tarvex 6", 607, 10), 63u);
    struct Case
    {
        std::string name;
        std::string expected;
    };
    const std::string e = "\xC3\xA9"; // U+00E9, two bytes
    // Replacements are one byte for one byte, so only the cut at 63 shortens a name. 62 letters
    // plus a two-byte character make 64 bytes, and cutting at 63 would split it, so the whole
    // character goes and 62 remain. With 61 letters it ends exactly at 63 and only the "z" is
    // dropped.
    const Case cases[] = {
        {"Kick \"tight\"", "Kick 'tight'"},
        {"two\nlines\there\r", "two lines here "},
        {std::string(63, 'a'), std::string(63, 'a')},
        {std::string(70, 'a'), std::string(63, 'a')},
        {std::string(62, 'a') + e, std::string(62, 'a')}, // never half a character
        {std::string(61, 'a') + e + "z", std::string(61, 'a') + e},
    };
    for (const Case& c : cases)
    {
        char out[kPresetLineMax + 1];
        EXPECT_EQ(PresetNameSanitize(c.name.c_str(), out, sizeof out, 63), c.expected.size());
        EXPECT_EQ(std::string(out), c.expected);

        // Written with this product's header, every such name reads back whole as its sanitised form.
        RecordPtr record(PresetRecordCreate(c.name.c_str(), "Tarvex 6", 607, 10));
        const std::string text = WrittenText(record.get());
        // find gives the newline's offset, so adding 1 counts the header with its newline: at most
        // 63 name bytes plus 64 others, 127.
        EXPECT_LE(text.find('\n') + 1, static_cast<size_t>(kPresetLineMax));
        ReadResult read(text);
        ASSERT_EQ(read.result, 1) << read.message;
        EXPECT_EQ(std::string(read.list.head->name), c.expected);
    }
    // The smaller of buffer and limit decides: four bytes hold three characters and the
    // terminator, although the limit allows 63.
    char small[4];
    EXPECT_EQ(PresetNameSanitize("abcdef", small, sizeof small, 63), 3u);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(PresetNameSanitize(nullptr, small, sizeof small, 63), 0u);
}

TEST(PresetText, PlugNamesTheFormatCannotCarryAreMappedOnWrite)
{
    RecordPtr record = MakeRecord("n", "\"Odd, plug\nname", 1, {1});
    ReadResult read(WrittenText(record.get()));
    ASSERT_EQ(read.result, 1) << read.message;
    // The quote becomes an apostrophe, and the comma and the newline become blanks. The two blanks
    // after "Odd" are the replaced comma and the blank that already followed it.
    EXPECT_STREQ(read.list.head->plug, "'Odd  plug name");

    // A quote after a control byte would start a quoted value once the byte is a blank.
    RecordPtr hidden = MakeRecord("n", "\x10\"x", 1, {1});
    ReadResult again(WrittenText(hidden.get()));
    ASSERT_EQ(again.result, 1) << again.message;
    // The control byte is written as a blank, which the reader drops in front of the value, and
    // the quote arrives as an apostrophe.
    EXPECT_STREQ(again.list.head->plug, "'x");
}

TEST(PresetText, RecordNameIsSanitisedInPlaceForItsHeader)
{
    // These are 71 bytes; the header leaves 63, which the apostrophe and 62 letters fill.
    const std::string name = "\"" + std::string(70, 'b');
    RecordPtr record(PresetRecordCreate(name.c_str(), "Tarvex 6", 607, 10));
    PresetRecordSanitizeName(record.get());
    EXPECT_EQ(std::string(record->name), "'" + std::string(62, 'b'));
}

TEST(PresetText, FailedAllocationsEndTheReadCleanly)
{
    const std::string file = "preset name = \"a\", plug = P, numparam = 2\n1 2\n"
                             "preset name = \"b\", plug = P, numparam = 2\n3 4\n";
    bool sawFailure = false;
    // Raising the limit moves the failure through the read step by step, until a limit is high
    // enough for both records to be read.
    for (int allowed = 0; allowed < 12; ++allowed)
    {
        AllocCounter counter;
        counter.failAfter(allowed);
        {
            // The inner scope destroys the ReadResult, and with it the list, before the counter is
            // checked; otherwise records still held would look like leaks.
            ReadResult read(file);
            if (read.result == 0)
            {
                sawFailure = true;
                // rfind from position 0 can match only at the start, so this checks the prefix.
                // The line number is left open because it depends on which allocation fails.
                EXPECT_EQ(std::string(read.message).rfind("out of memory, line ", 0), 0u) << read.message;
            }
            else
            {
                EXPECT_EQ(read.count(), 2);
            }
        }
        // The first `allowed` allocations succeeded; each of them must have been freed again.
        EXPECT_EQ(counter.frees(), std::min(counter.allocations(), allowed)) << "allowed " << allowed;
    }
    // If no allocation were ever refused, each pass would take the success branch and the test
    // would prove nothing about failures.
    EXPECT_TRUE(sawFailure);
}

} // namespace
