// The preset reader must survive any file a person or another program can write. This loop feeds it a
// few thousand mutated files from a fixed seed (so a failure reproduces) and checks the invariants the
// preset manager relies on; CI runs it under AddressSanitizer and UndefinedBehaviorSanitizer, which also
// catch out-of-bounds reads and leaks. fuzz/PresetTextReadFuzz.cpp explores the same reader by hand.
#include "plugin/core/PresetText.h"

#include "tests/plugin/core/PresetTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int kMutations = 10000;

const char* const kSeeds[] = {
    "preset name = \"Fast Gate\", plug = Tarvex 6, version = 607, numparam = 10\n1 0 -40 50 0.1 30\n2 0 0 0\n"
    "preset name = \"Mild Gate\", plug = Tarvex 6, version = 607, numparam = 10\n1 0 -24 2 5 75\n3 1 0 0\n",
    "; comment\n\npreset name = \"a\", plug = Velmora 6 Gate, version = 600, numparam = 9\n1 2 3\n4 5 6\n7 8 "
    "9\n",
    "\xEF\xBB\xBFpreset plug = Tarvex, numparam = 3\r\n+1\t-2.5e3 .5\r\n",
    "preset numparam = 2\n1\npreset name = \"b\"\n2\n",
};

// Pieces of the format that make mutations reach deeper into the reader.
const char* const kTokens[] = {"preset", " name = ", " plug = ", " version = ", " numparam = ", "\"", "=",
                               ",", "\n", "\r", "\t", ";", "-", "+", ".", "e", "99999999999", "-7", "4096",
                               "4097", "\xEF\xBB\xBF", "\xC3\xA9", "\x1c",
                               // longer than a 127-character piece
                               ("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx")};

std::string Mutate(std::string text, std::mt19937& random)
{
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<int> steps(1, 4);
    const int n = steps(random);
    for (int s = 0; s < n; ++s)
    {
        const size_t size = text.size();
        std::uniform_int_distribution<size_t> at(0, size);
        const size_t pos = at(random);
        switch (kind(random))
        {
        case 0: // flip a byte
            if (pos < size)
                text[pos] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
            break;
        case 1: // delete a run
            if (pos < size)
                text.erase(pos, std::uniform_int_distribution<size_t>(1, 16)(random));
            break;
        case 2: // insert a token
            text.insert(pos,
                        kTokens[std::uniform_int_distribution<size_t>(0, std::size(kTokens) - 1)(random)]);
            break;
        case 3: // duplicate a chunk
            if (pos < size)
                text.insert(std::uniform_int_distribution<size_t>(0, size)(random), text.substr(pos, 40));
            break;
        case 4: // insert a NUL byte, which ends a line's text early
            text.insert(pos, 1, '\0');
            break;
        default: // cut the file short
            text.resize(pos);
            break;
        }
    }
    return text;
}

// Checks what the preset manager relies on after any read.
void CheckInvariants(const PresetRecordList& list, const char* message, int result)
{
    ASSERT_TRUE(result == 0 || result == 1);
    ASSERT_NE(std::memchr(message, '\0', kPresetMessageSize), nullptr) << "message not terminated";
    if (result == 1)
    {
        EXPECT_STREQ(message, "");
    }
    const PresetRecord* last = nullptr;
    for (const PresetRecord* r = list.head; r != nullptr; r = r->next)
    {
        ASSERT_NE(r->name, nullptr);
        ASSERT_NE(r->plug, nullptr);
        ASSERT_GE(r->numparam, 0);
        ASSERT_LE(r->numparam, kPresetMaxParams);
        if (r->numparam > 0)
        {
            ASSERT_NE(r->values, nullptr);
        }
        last = r;
    }
    EXPECT_EQ(list.tail, last);
}

TEST(PresetTextReadMutation, SurvivesMutatedFilesAndEverySavedFileReadsBack)
{
    std::mt19937 random(20261226);
    int reads = 0;
    int successes = 0;
    for (int i = 0; i < kMutations; ++i)
    {
        const std::string seed = kSeeds[i % std::size(kSeeds)];
        const std::string file = Mutate(seed, random);
        PresetRecordList list;
        char message[kPresetMessageSize];
        std::memset(message, 'X', sizeof message);
        const int result = ReadText(file, &list, message);
        ++reads;
        CheckInvariants(list, message, result);
        if (HasFatalFailure())
        {
            PresetRecordListFree(&list);
            FAIL() << "after mutation " << i;
        }
        successes += result;

        // Whatever was read, written back it reads back whole, with the same counts.
        std::string saved;
        for (const PresetRecord* r = list.head; r != nullptr; r = r->next)
            saved += WrittenText(r);
        PresetRecordList again;
        char againMessage[kPresetMessageSize];
        ASSERT_EQ(ReadText(saved, &again, againMessage), 1) << againMessage << " after mutation " << i;
        const PresetRecord* a = again.head;
        for (const PresetRecord* r = list.head; r != nullptr; r = r->next, a = a->next)
        {
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->numparam, r->numparam);
            EXPECT_EQ(a->version, r->version);
        }
        EXPECT_EQ(a, nullptr);
        PresetRecordListFree(&again);
        PresetRecordListFree(&list);
    }
    EXPECT_EQ(reads, kMutations);
    // The mutations must leave a fair share of files readable, or the loop tests only the first line.
    EXPECT_GT(successes, kMutations / 10) << successes;
    std::printf("%d of %d mutated files read without error\n", successes, kMutations);
}

} // namespace
