#include "engine/base/CLocale.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace
{

// The process's C locale object, made once (thread-safe static) and never freed: it lives as long as the
// module. Null when the C library cannot make it, in which case the helpers fall back to the plain calls.
locale_t CNumericLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

CLocaleScope::CLocaleScope() : previous(nullptr)
{
    const locale_t c = CNumericLocale();
    if (c != static_cast<locale_t>(nullptr))
    {
        const locale_t old = uselocale(c);
        previous = old == static_cast<locale_t>(nullptr) ? nullptr : static_cast<void*>(old);
    }
}

CLocaleScope::~CLocaleScope()
{
    if (previous != nullptr)
        uselocale(static_cast<locale_t>(previous));
}

int CLocaleFormatV(char* dst, size_t size, const char* format, va_list args)
{
    CLocaleScope scope;
    return std::vsnprintf(dst, size, format, args);
}

int CLocaleFormat(char* dst, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = CLocaleFormatV(dst, size, format, args);
    va_end(args);
    return n;
}

int CLocalePrint(FILE* stream, const char* format, ...)
{
    CLocaleScope scope;
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(stream, format, args);
    va_end(args);
    return n;
}

double CLocaleStrtod(const char* text, char** end)
{
    if (text == nullptr)
    {
        if (end != nullptr)
            *end = nullptr;
        return 0.0;
    }
    const locale_t c = CNumericLocale();
    if (c == static_cast<locale_t>(nullptr))
        return std::strtod(text, end);
    return strtod_l(text, end, c);
}

double CLocaleAtof(const char* text)
{
    return CLocaleStrtod(text, nullptr);
}

float CLocaleAtofFloat(const char* text)
{
    return NarrowToFloat(CLocaleAtof(text));
}

float NarrowToFloat(double d)
{
    if (d > static_cast<double>(FLT_MAX))
        return HUGE_VALF;
    if (d < -static_cast<double>(FLT_MAX))
        return -HUGE_VALF;
    return static_cast<float>(d);
}
