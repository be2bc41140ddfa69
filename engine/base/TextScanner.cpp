/*
 * Cuts tokens out of a zero-terminated text: each scan advances the caller's cursor and leaves its
 * token in the scanner's one buffer, so a returned token pointer shows new text after the next
 * scan. The Accept calls build the token character by character, while ScanNumber first finds the
 * number's extent and then copies it. ScanDouble and ScanFloat convert that buffer, not the source
 * text.
 */
#include "engine/base/TextScanner.h"

#include "engine/base/CLocale.h"

#include <cstring>

namespace
{

bool InSet(char c, const char* set)
{
    // strchr also matches the terminator of set, so without the zero test a span would run past
    // the end of the text.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

} // namespace

bool IsWord(const char* text)
{
    if (text == nullptr || *text == '\0')
        return false;
    for (; *text != '\0'; ++text)
    {
        if (!IsLetterChar(*text))
            return false;
    }
    return true;
}

void CopyBytes(void* dst, const void* src, size_t n)
{
    if (n > 0)
        std::memcpy(dst, src, n);
}

TextScanner::TextScanner(int flags_) : flags(flags_), end(0)
{
    buffer[0] = '\0';
}

void TextScanner::Clear()
{
    end = 0;
    buffer[0] = '\0';
}

void TextScanner::Terminate()
{
    buffer[end] = '\0';
}

void TextScanner::Append(const char* src, size_t n)
{
    for (size_t i = 0; i < n && src[i] != '\0'; ++i)
        AppendChar(src[i]);
}

void TextScanner::AppendChar(char c)
{
    // The last character goes to index 126 and its terminator to 127. Callers still count dropped
    // characters, so a returned length can exceed TokenLength().
    if (end < kCapacity - 1)
    {
        buffer[end++] = c;
        buffer[end] = '\0';
    }
}

int TextScanner::SkipBlanks(const char*& cursor)
{
    return AcceptSpan(cursor, " \t");
}

int TextScanner::SkipSpace(const char*& cursor)
{
    return AcceptSpan(cursor, " \t\n\r");
}

int TextScanner::AcceptOne(const char*& cursor, const char* set)
{
    Clear();
    if (!InSet(*cursor, set))
        return 0;
    AppendChar(*cursor++);
    return 1;
}

int TextScanner::AcceptSpan(const char*& cursor, const char* set)
{
    Clear();
    int n = 0;
    for (; InSet(*cursor, set); ++cursor, ++n)
        AppendChar(*cursor);
    return n;
}

int TextScanner::AcceptUntil(const char*& cursor, const char* set)
{
    Clear();
    int n = 0;
    for (; *cursor != '\0' && !InSet(*cursor, set); ++cursor, ++n)
        AppendChar(*cursor);
    return n;
}

const char* TextScanner::NextWord(const char*& cursor)
{
    // The skipped blanks sit in the token only until AcceptUntil clears it.
    SkipBlanks(cursor);
    AcceptUntil(cursor, " \t\n\r");
    return buffer;
}

bool TextScanner::ScanNumber(const char*& cursor, const char** token)
{
    while (IsSpaceChar(*cursor))
        ++cursor;
    const char* start = cursor;
    if (*cursor == '+')
        ++cursor;
    while (*cursor == '-')
        ++cursor;
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." alone
    // fails.
    int digits = 0;
    for (; IsDigitChar(*cursor); ++cursor)
        ++digits;
    while (*cursor == '.')
        ++cursor;
    for (; IsDigitChar(*cursor); ++cursor)
        ++digits;
    if (digits == 0)
    {
        Clear();
        return false;
    }
    if (*cursor == 'e' || *cursor == 'E')
    {
        ++cursor;
        if (*cursor == '+' || *cursor == '-')
            ++cursor;
        int expDigits = 0;
        for (; IsDigitChar(*cursor); ++cursor)
            ++expDigits;
        if (expDigits == 0)
        {
            Clear();
            return false;
        }
    }
    Clear();
    Append(start, static_cast<size_t>(cursor - start));
    if (token != nullptr)
        *token = buffer;
    return true;
}

bool TextScanner::ScanChecked(const char*& cursor)
{
    if (!ScanNumber(cursor))
        return false;
    // The number is already consumed when this check fails: a strict scan of "12x" returns false
    // with the cursor at 'x' and "12" in the token.
    return (flags & kStrict) == 0 || *cursor == '\0' || IsSpaceChar2(*cursor);
}

bool TextScanner::ScanDouble(const char*& cursor, double* out)
{
    if (!ScanChecked(cursor))
        return false;
    *out = CLocaleAtof(buffer);
    return true;
}

bool TextScanner::ScanFloat(const char*& cursor, float* out)
{
    if (!ScanChecked(cursor))
        return false;
    *out = CLocaleAtofFloat(buffer);
    return true;
}
