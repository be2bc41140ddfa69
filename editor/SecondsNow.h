// The editor's time source: seconds on the steady clock that also drives OvHighResTimer.
// The meters' ballistics and the gate display's time stamps read it; tests drive it through
// the clock seam so ballistics are tested without sleeping.
#pragma once

// A clock that secondsNow reads in place of the steady clock (tests only).
typedef double (*SecondsNowClock)();

// Seconds since an arbitrary fixed point (OvHighResTimer's counter over its rate); 0 when the rate is not
// positive. Any thread.
double secondsNow();

// Makes secondsNow return what clock returns; null restores the steady clock. Tests only.
void setSecondsNowClock(SecondsNowClock clock);
