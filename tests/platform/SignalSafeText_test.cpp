/*
 * Tests the fixed-buffer text builder meant for signal handlers and the write helper that goes
 * with it. TSignalSafeText is given a caller's buffer and size: Append and AppendNumber add to it,
 * Text and Length read it back, and Full reports that something was cut off. The tests cover
 * number formatting by base, minimum width and case, check that output stops inside the given size
 * with the end mark kept, and check that WriteSignalSafe delivers every byte to a pipe.
 */
#include "TestSupport.h"
#include "platform/SignalSafeText.h"

#include <QByteArray>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Platform;

TEST(TSignalSafeText, NumbersInBaseWidthAndCase) {
    struct Row { const char* Name; std::uint64_t Value; unsigned Base; int MinDigits; bool Upper; const char* Expected; };
    const Row rows[] = {
        {"zero", 0, 10, 1, false, "0"},
        {"decimal", 4711, 10, 1, false, "4711"},
        {"hexadecimal lower case", 0xbeef, 16, 1, false, "beef"},
        {"hexadecimal upper case with zeros", 0xbeef, 16, 8, true, "0000BEEF"},
        {"largest value", ~std::uint64_t(0), 16, 16, true, "FFFFFFFFFFFFFFFF"},
        {"more digits than the minimum", 123456, 10, 3, false, "123456"},
        {"binary", 5, 2, 4, false, "0101"},
        {"unusable base writes nothing", 5, 1, 1, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        char buffer[80];
        TSignalSafeText text(buffer, sizeof buffer);
        // MinDigits pads with leading zeros only when the number is shorter: 5 in base 2 is "101",
        // and a width of 4 gives "0101".
        text.AppendNumber(row.Value, row.Base, row.MinDigits, row.Upper);
        EXPECT_STREQ(text.Text(), row.Expected);
        // Length must agree with the end mark's position, so no padding or stray bytes are
        // counted.
        EXPECT_EQ(text.Length(), std::strlen(row.Expected));
    }
}

TEST(TSignalSafeText, StaysInsideItsBuffer) {
    struct Row { const char* Name; std::size_t Size; const char* Expected; bool Full; };
    // With size 9 there is room for 8 characters and the end mark: "Code = " takes 7 and the first
    // digit of "0b" the eighth, so the rest is dropped and Full turns true.
    const Row rows[] = {
        {"room enough", 32, "Code = 0b, at", false},
        {"cut in the number", 9, "Code = 0", true},
        {"one byte holds only the end mark", 1, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        char buffer[40];
        // Filling the buffer with 'X' first lets the check below see any byte written at or past
        // Size.
        std::memset(buffer, 'X', sizeof buffer);
        TSignalSafeText text(buffer, row.Size);
        text.Append("Code = ");
        text.AppendNumber(11, 16, 2);
        text.Append(", at");
        EXPECT_STREQ(buffer, row.Expected);
        EXPECT_EQ(text.Full(), row.Full);
        EXPECT_EQ(buffer[row.Size], 'X');  // nothing written past the end
    }
    // A null buffer takes no text, whatever size is given.
    TSignalSafeText none(nullptr, 10);
    none.Append("x");
    EXPECT_EQ(none.Length(), 0u);
}

TEST(TSignalSafeText, WriteSignalSafeWritesEverythingToTheDescriptor) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // 3000 bytes is more than one 1024-byte chunk, so the reader loops until the closed write end
    // gives end of file.
    const QByteArray text(3000, 'a');
    WriteSignalSafe(fds[1], text.constData(), static_cast<std::size_t>(text.size()));
    ::close(fds[1]);
    QByteArray read;
    char chunk[1024];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        read.append(chunk, n);
    ::close(fds[0]);
    EXPECT_EQ(read, text);
}
