/*
 * Appends text and numbers into a caller-owned buffer using only fixed stack arrays, and writes
 * bytes out with the plain write system call.
 */
#include "platform/SignalSafeText.h"

#include <unistd.h>

#include <cerrno>

namespace Platform {

// A null buffer is treated as size 0, so every later Append returns at once.
TSignalSafeText::TSignalSafeText(char* Buffer, std::size_t Size) : FBuffer(Buffer), FSize(Buffer ? Size : 0) {
    if (FSize > 0)
        FBuffer[0] = '\0';
}

void TSignalSafeText::Append(const char* Text) {
    if (FSize == 0 || !Text)
        return;
    // FLength + 1 < FSize keeps the last byte for the terminator; with Size 4, at most 3
    // characters are copied.
    while (*Text && FLength + 1 < FSize)
        FBuffer[FLength++] = *Text++;
    FBuffer[FLength] = '\0';
}

void TSignalSafeText::AppendNumber(std::uint64_t Value, unsigned Base, int MinDigits, bool Upper) {
    if (Base < 2 || Base > 16)
        return;
    const char* digits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // 64 binary digits at the most; leading zeros beyond that are not asked for anywhere.
    char reversed[64];
    int count = 0;
    // Digits come out least significant first; the do-while makes Value 0 yield "0" rather than
    // nothing.
    do {
        reversed[count++] = digits[Value % Base];
        Value /= Base;
    } while (Value != 0 && count < 64);
    while (count < MinDigits && count < 64)
        reversed[count++] = '0';
    char text[65];
    for (int i = 0; i < count; ++i)
        text[i] = reversed[count - 1 - i];
    text[count] = '\0';
    Append(text);
}

void WriteSignalSafe(int Fd, const char* Text, std::size_t Length) {
    while (Length > 0) {
        const ssize_t written = ::write(Fd, Text, Length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        Text += written;
        Length -= static_cast<std::size_t>(written);
    }
}

}  // namespace Platform
