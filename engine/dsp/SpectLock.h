#pragma once

#include "engine/base/OvHighResTimer.h"

#include <mutex>

// The lock of a spectrum buffer: re-entrant (the owning thread may enter again), and
// timing how long each taker waited to enter; the waits are logged when it goes away.
class SpectLock
{
public:
    // Sets up the lock named "SpectData" with a cleared wait timer.
    SpectLock();
    // Logs the wait statistics at log level 5 or higher ("SpectData count ... ms").
    ~SpectLock();
    SpectLock(const SpectLock&) = delete;
    SpectLock& operator=(const SpectLock&) = delete;

    // Waits for the lock and adds the wait to the statistics; any thread, re-entrant.
    void Enter();
    // Takes the lock only when that needs no wait (free, or held by this thread) and returns true;
    // false at once when another thread holds it. For the audio thread, which must never wait for the
    // display reader. Not counted in the wait statistics.
    bool TryEnter();
    // Leaves the lock once for each Enter or successful TryEnter.
    void Leave();
    // The lock's name for the log.
    const char* Name() const { return name; }
    // The wait statistics; read them while holding the lock.
    const OvHighResTimer& WaitTimer() const { return waitTimer; }

private:
    const char* name;
    std::recursive_mutex mutex;
    OvHighResTimer waitTimer;
};

// Holds a SpectLock for a scope.
class SpectLockScope
{
public:
    // Enters the lock.
    explicit SpectLockScope(SpectLock& lock) : held(lock) { held.Enter(); }
    // Leaves the lock.
    ~SpectLockScope() { held.Leave(); }
    SpectLockScope(const SpectLockScope&) = delete;
    SpectLockScope& operator=(const SpectLockScope&) = delete;

private:
    SpectLock& held;
};
