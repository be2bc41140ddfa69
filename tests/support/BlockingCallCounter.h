// Test fixture: counts, on the thread that holds it, the calls that can block a real-time thread:
// a mutex lock, the stdio writes and flushes, write, fsync and localtime_r (which takes the time
// zone's lock). Linking it into a test binary interposes those functions for the whole process with
// thin forwarders to the C library; they only count on a thread that holds an armed counter.
//
// ThreadSanitizer must keep its own mutex interceptors, so under it nothing is interposed and
// available() is false: tests skip their counts there.
#pragma once

class BlockingCallCounter
{
public:
    // Arms counting for the calling thread, starting from 0.
    BlockingCallCounter();
    // Disarms counting for the calling thread; the destructor must run on the constructing thread.
    ~BlockingCallCounter();
    BlockingCallCounter(const BlockingCallCounter&) = delete;
    BlockingCallCounter& operator=(const BlockingCallCounter&) = delete;

    // Calls seen on this thread since construction.
    long count() const;
    // The name of the first call seen ("" when none).
    const char* first() const;
    // Whether the calls are counted in this build.
    static bool available();
};
