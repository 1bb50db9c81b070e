/*
 * Set raises the flag under the lock and wakes one waiter; WaitFor clears it on success, so each
 * Set releases one wait.
 */
#include "logging/BLEvent.h"

void TBLEvent::Set() {
    {
        std::lock_guard guard(FLock);
        FSignalled = true;
    }
    FCondition.notify_one();
}

bool TBLEvent::WaitFor(std::chrono::milliseconds Timeout) {
    std::unique_lock guard(FLock);
    if (!FCondition.wait_for(guard, Timeout, [this] { return FSignalled; }))
        return false;
    FSignalled = false;
    return true;
}
