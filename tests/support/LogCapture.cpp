/*
 * Redirects the log into two parallel vectors, one of texts and one of levels, and restores the
 * log's settings afterwards. One mutex guards both, since lines may arrive from other threads
 * while a test reads.
 */
#include "tests/support/LogCapture.h"

#include "engine/base/OvLog.h"

LogCapture::LogCapture(int level, int decor)
    : savedLevel(OvLogGetLevel()), savedDecor(OvLogGetDecor()), savedFlushLevel(OvLogGetFlushLevel())
{
    OvLogSetLevel(level);
    OvLogSetDecor(decor);
    // Installed last, when the members that sink writes to are already built.
    OvLogSetSink(&LogCapture::sink, this);
}

LogCapture::~LogCapture()
{
    // Removed first, so that the log no longer holds a pointer to this object.
    OvLogSetSink(nullptr, nullptr);
    OvLogSetLevel(savedLevel);
    OvLogSetDecor(savedDecor);
    OvLogSetFlushLevel(savedFlushLevel);
}

std::vector<std::string> LogCapture::lines() const
{
    // Held until the copy is made. A line logged between calls to lines() and levels() can leave
    // the two results with different lengths.
    std::lock_guard<std::mutex> lock(mutex);
    return captured;
}

std::vector<int> LogCapture::levels() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return capturedLevels;
}

bool LogCapture::contains(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& line : captured)
    {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    captured.clear();
    capturedLevels.clear();
}

void LogCapture::sink(void* self, int level, const char* line)
{
    LogCapture* capture = static_cast<LogCapture*>(self);
    std::lock_guard<std::mutex> lock(capture->mutex);
    // Text and level are added under one lock, so index i means the same line in both vectors.
    capture->captured.emplace_back(line);
    capture->capturedLevels.push_back(level);
}
