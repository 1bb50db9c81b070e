// BLEvent.h: an auto-reset event, the stand-in for a Windows event object that the log writer and the
// configuration's worker threads wait on. Any thread; nothing raises.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

// Set wakes one waiter, or the next one to wait.
class TBLEvent {
public:
    void Set();
    bool WaitFor(std::chrono::milliseconds Timeout);  // true when set in time; resets it

private:
    std::mutex FLock;  // protects FSignalled
    std::condition_variable FCondition;
    bool FSignalled = false;
};
