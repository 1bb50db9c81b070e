// DesktopWindow.h: what X11 desktops read from our windows beyond what Qt writes: a splash kept out of
// task bars and pagers, and a window brought forward for another start of the program with that
// start's startup-notification id, so that a window manager with focus-stealing prevention lets it
// through and the desktop's launch feedback ends. Each call talks to the X server of $DISPLAY over a
// connection of its own. GUI thread; nothing raises.
#pragma once
#include <QByteArray>
#include <QtGlobal>

#include "platform/Result.h"

namespace Platform {

// The X server time in a startup id ("..._TIME<time>"); 0 (the current time) when it names none.
quint32 StartupIdTime(const QByteArray& StartupId);

// On the display of $DISPLAY: marks Window with StartupId (_NET_STARTUP_ID), asks the window manager to
// activate it (_NET_ACTIVE_WINDOW, as an application, at the id's time) and ends the launch feedback
// of StartupId ("remove" message). Without an id only the activation is asked for.
TResult ActivateX11Window(quint32 Window, const QByteArray& StartupId);

// Adds _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER to a window that is not mapped yet
// (window managers read the state when they map it; Qt keeps states it did not set).
TResult KeepX11WindowOffTaskbar(quint32 Window);

}  // namespace Platform
