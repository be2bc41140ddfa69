// A small tokenizer for parameter texts and the preset text file: numbers,
// words and runs of characters from a set, read from a cursor that advances
// past what is consumed. The current token is kept in a bounded buffer of its
// own and is always terminated.
#pragma once

#include <cstddef>

// True for ' ', '\t', '\n' and '\r'.
inline bool IsSpaceChar(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// IsSpaceChar under its second name: the white space that may end a number in the strict scan.
inline bool IsSpaceChar2(char c)
{
    return IsSpaceChar(c);
}

// True for '0'..'9'.
inline bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

// True for 'A'..'Z', 'a'..'z' and '_'.
inline bool IsLetterChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// True for a letter, a digit or '_'.
inline bool IsWordChar(char c)
{
    return IsLetterChar(c) || IsDigitChar(c);
}

// True when text is not empty and holds only letters and '_'; false for null.
bool IsWord(const char* text);

// Copies n bytes from src to dst (the ranges must not overlap); nothing when n is 0.
void CopyBytes(void* dst, const void* src, size_t n);

class TextScanner
{
public:
    // Room of the token buffer; a token holds at most kCapacity - 1 = 127 characters.
    static constexpr int kCapacity = 128;
    // Flag bit: a number must be followed by the end of the text or by white space.
    static constexpr int kStrict = 1;

    explicit TextScanner(int flags = 0);

    // Empties the token.
    void Clear();
    // Terminates the token at the write position.
    void Terminate();
    // Appends n characters of src (stopping at a zero); characters beyond the room are dropped silently.
    void Append(const char* src, size_t n);
    // Appends one character, dropped silently when the token is full.
    void AppendChar(char c);

    // Restarts the token and consumes " \t" into it; returns the number of characters consumed.
    int SkipBlanks(const char*& cursor);
    // Restarts the token and consumes " \t\n\r" into it; returns the number of characters consumed.
    int SkipSpace(const char*& cursor);
    // Restarts the token and consumes one character when it is in set; returns 1 when it did, else 0.
    int AcceptOne(const char*& cursor, const char* set);
    // Restarts the token and consumes the run of characters in set; returns its length.
    int AcceptSpan(const char*& cursor, const char* set);
    // Restarts the token and consumes the characters up to the first one in set or the end; returns the
    // count.
    int AcceptUntil(const char*& cursor, const char* set);

    // Skips " \t", then takes the characters up to the next of " \t\n\r" or the end; returns the token
    // (empty at the end of a line). Words longer than 127 characters are consumed whole, kept cut.
    const char* NextWord(const char*& cursor);

    // Reads a number of the grammar [+]? [-]* digits* [.]* digits* ([eE] [+-]? digits+)? with at least one
    // mantissa digit, after skipping " \t\n\r". On success the token holds the number's text (cut to 127
    // characters), *token (when given) points to it, and the result is true. False when there is no number;
    // the cursor then stands after what was read: the white space, signs and points, and for an exponent
    // without digits ("5e", "5e+") the mantissa and the exponent's letter and sign too.
    bool ScanNumber(const char*& cursor, const char** token = nullptr);
    // ScanNumber, then (strict flag) a check of the following character, then the C-locale conversion of the
    // token into *out. False, with *out untouched, when there is no number.
    bool ScanDouble(const char*& cursor, double* out);
    // ScanDouble converted to float (values beyond the float range become infinite).
    bool ScanFloat(const char*& cursor, float* out);

    // The current token, always terminated.
    const char* Token() const { return buffer; }
    // Length of the current token in characters.
    int TokenLength() const { return end; }

private:
    // ScanNumber followed by the strict flag's check of the next character.
    bool ScanChecked(const char*& cursor);

    int flags;
    char buffer[kCapacity + 1];
    int end;
};
