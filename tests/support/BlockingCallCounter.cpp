/*
 * Interposes a set of C library functions with forwarders that report to note and then call the
 * real function. Note counts only on a thread whose flag is armed, and keeps the name of the first
 * call after arming. The state is thread-local, so other threads pass through uncounted and no
 * locking is needed. Under ThreadSanitizer the forwarders and note are left out, so the count
 * stays 0 and available() tells tests so.
 */
#include "tests/support/BlockingCallCounter.h"

#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
__attribute__((tls_model("initial-exec"))) thread_local bool tArmed = false;
__attribute__((tls_model("initial-exec"))) thread_local long tCount = 0;
__attribute__((tls_model("initial-exec"))) thread_local const char* tFirst = "";
} // namespace

BlockingCallCounter::BlockingCallCounter()
{
    tCount = 0;
    tFirst = "";
    // Armed last, once the count and name from an earlier counter on this thread are cleared.
    tArmed = true;
}

BlockingCallCounter::~BlockingCallCounter()
{
    tArmed = false;
}

long BlockingCallCounter::count() const
{
    return tCount;
}

const char* BlockingCallCounter::first() const
{
    return tFirst;
}

#if defined(__SANITIZE_THREAD__)

bool BlockingCallCounter::available()
{
    return false;
}

#else

bool BlockingCallCounter::available()
{
    return true;
}

namespace
{
void note(const char* name)
{
    if (!tArmed)
        return;
    // The old count is tested, so only the call that moves it from 0 to 1 sets the name. The
    // pointer is stored without a copy, so name must outlive the counter; the forwarders pass
    // string literals.
    if (tCount++ == 0)
        tFirst = name;
}

// The next definition of name after this executable's: the C library's (or a sanitizer's interceptor).
template <typename Fn> Fn next(const char* name)
{
    // Fn is a plain cast, so each caller must spell out the exact signature of the function it
    // names.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C"
{

    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        // Looked up on the first call and kept, so later calls skip dlsym. A direct call by name
        // would come back to this forwarder and recurse.
        static const auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
        note("pthread_mutex_lock");
        return real(mutex);
    }

    ssize_t write(int fd, const void* data, size_t size)
    {
        static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
        note("write");
        return real(fd, data, size);
    }

    int fsync(int fd)
    {
        static const auto real = next<int (*)(int)>("fsync");
        note("fsync");
        return real(fd);
    }

    int fflush(FILE* stream)
    {
        static const auto real = next<int (*)(FILE*)>("fflush");
        note("fflush");
        return real(stream);
    }

    int fputs(const char* text, FILE* stream)
    {
        static const auto real = next<int (*)(const char*, FILE*)>("fputs");
        note("fputs");
        return real(text, stream);
    }

    size_t fwrite(const void* data, size_t size, size_t count, FILE* stream)
    {
        static const auto real = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
        note("fwrite");
        return real(data, size, count, stream);
    }

    struct tm* localtime_r(const time_t* time, struct tm* result)
    {
        static const auto real = next<struct tm* (*)(const time_t*, struct tm*)>("localtime_r");
        note("localtime_r");
        return real(time, result);
    }

} // extern "C"

#endif
