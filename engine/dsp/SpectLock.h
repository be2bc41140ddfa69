#pragma once

#include "engine/dsp/OvHighResTimer.h"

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
    // Enters the lock when no other thread holds it and returns true; else false at once, without
    // waiting (the audio thread's way in). Re-entrant like Enter; a true return needs a Leave.
    bool TryEnter();
    // Leaves the lock once for each Enter.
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
