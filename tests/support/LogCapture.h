// Test fixture: while alive, the log writes into memory instead of a file, at the
// level given; restores level, decoration and flush level and closes the sink when
// destroyed. One at a time.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class LogCapture
{
public:
    // Captures every line; level is the log level callers see (default Detailed), decor the decoration.
    explicit LogCapture(int level = 5, int decor = 0x0c);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines written so far, each as the sink received it.
    std::vector<std::string> lines() const;
    // The levels of those lines.
    std::vector<int> levels() const;
    // Whether any line contains text.
    bool contains(const std::string& text) const;
    // Forgets the captured lines.
    void clear();

private:
    static void sink(void* self, int level, const char* line);

    mutable std::mutex mutex;
    std::vector<std::string> captured;
    std::vector<int> capturedLevels;
    int savedLevel;
    int savedDecor;
    int savedFlushLevel;
};
