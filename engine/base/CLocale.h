// Number texts in the C locale, whatever the host has set.
//
// Hosts set the user's locale, and with it LC_NUMERIC: under a decimal-comma
// locale printf writes "-6,0" and atof stops at the first '.'. Parameter texts
// and the preset file must read the same everywhere, so every number the
// plug-in formats or parses goes through these helpers, which switch the
// calling thread (only) to the C locale for the duration of the call.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Switches the calling thread to the C numeric locale while it lives and restores the thread's previous
// locale on destruction. Any thread but the audio thread (it formats texts).
class CLocaleScope
{
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    void* previous; // the thread's locale_t before the switch; null when the switch was not possible
};

// snprintf in the C locale: writes at most size - 1 characters and a terminating zero (nothing when
// size is 0); returns what snprintf returns (the untruncated length, negative on an encoding error).
int CLocaleFormat(char* dst, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// vsnprintf in the C locale; same contract as CLocaleFormat.
int CLocaleFormatV(char* dst, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// fprintf in the C locale; returns what fprintf returns (negative on a write error).
int CLocalePrint(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// strtod in the C locale ('.' is the only decimal point); end, when not null, receives the first
// character not used. A null text gives 0 with end set to it.
double CLocaleStrtod(const char* text, char** end);

// atof in the C locale: the longest valid number prefix of the text, 0 when there is none or text is null.
double CLocaleAtof(const char* text);

// CLocaleAtof narrowed to float: values beyond the float range become infinite of their sign.
float CLocaleAtofFloat(const char* text);

// A double narrowed to float without leaving the float range by a plain cast: beyond it gives the infinity
// of its sign; NaN stays NaN.
float NarrowToFloat(double d);
