// DesktopOpen.h: hands a file or URL to the desktop ("open with the shell"): xdg-open, found along
// PATH, chooses the program. Unlike QDesktopServices it works without a window system plugin that
// offers services (offscreen, a launcher that shows no window yet) and reports xdg-open's verdict.
// Any thread; nothing throws.
#pragma once
#include <QString>
#include <chrono>

#include "platform/Result.h"

namespace Platform {

// Starts xdg-open on Target and waits up to Wait for its verdict: its exit code 0 is success, any
// other code a failure. Some desktops keep xdg-open running as long as the program it started; one
// still running after Wait has started that program and counts as success (it is left running).
TResult OpenWithDesktop(const QString& Target, std::chrono::milliseconds Wait = std::chrono::seconds(5));

}  // namespace Platform
