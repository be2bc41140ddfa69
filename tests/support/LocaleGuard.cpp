/*
 * Switches the whole process to a named locale and puts the previous one back on destruction.
 */
#include "tests/support/LocaleGuard.h"

#include <clocale>

GlobalLocaleGuard::GlobalLocaleGuard(const char* name)
{
    const char* current = std::setlocale(LC_ALL, nullptr);
    // Copied into a string because the next setlocale call may overwrite the returned buffer.
    previous = current != nullptr ? current : "C";
    // A failed switch leaves the locale as it was.
    active = std::setlocale(LC_ALL, name) != nullptr;
}

GlobalLocaleGuard::~GlobalLocaleGuard()
{
    std::setlocale(LC_ALL, previous.c_str());
}

std::string MissingLocaleMessage(const char* name)
{
    return std::string("locale ") + name +
           " is not installed; run scripts/install-deps.sh (it generates it) to test texts under it";
}
