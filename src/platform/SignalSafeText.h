// SignalSafeText.h: text built in a caller's fixed buffer and written to a descriptor without
// allocating or taking a lock, for fatal-signal handlers and what they call (stack traces, crash
// lines). The buffer belongs to the caller; one thread per object. Nothing throws.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Platform {

class TSignalSafeText {
public:
    // Buffer stays NUL-terminated; text beyond Size - 1 bytes is cut off. Size 0 takes nothing.
    TSignalSafeText(char* Buffer, std::size_t Size);

    void Append(const char* Text);
    // Value in Base (2 to 16) with at least MinDigits digits (leading zeros), letters in lower case
    // unless Upper.
    void AppendNumber(std::uint64_t Value, unsigned Base, int MinDigits = 1, bool Upper = false);

    const char* Text() const { return FBuffer; }
    std::size_t Length() const { return FLength; }
    // No room for another byte.
    bool Full() const { return FSize == 0 || FLength + 1 >= FSize; }

private:
    char* FBuffer = nullptr;
    std::size_t FSize = 0;
    std::size_t FLength = 0;
};

// Writes all Length bytes of Text to Fd, continuing after short writes and EINTR; gives up silently
// on any other error (there is nobody left to tell).
void WriteSignalSafe(int Fd, const char* Text, std::size_t Length);

}  // namespace Platform
