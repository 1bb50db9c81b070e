// KVT.Edge.OutsideLinks.h: hands a link the browser does not show to the desktop's program for it
// (mail, telephone, other programs), asking the user first where that is due. Used by the page for
// links of unknown schemes and by the main window for new windows outside the catalogue. GUI thread;
// the desktop opener is awaited on a worker thread. Nothing is raised: failures reach OnFailure.
#pragma once
#include <QString>
#include <chrono>
#include <functional>

class QObject;

// How long a worker waits for the desktop opener's verdict on a link handed to it.
constexpr std::chrono::milliseconds DesktopOpenWait{2000};

// When a link leaving for the desktop is asked about first.
enum class TOutsideLinkQuestion : int {
    olqUnlessWebOrMail = 0,  // http, https and mailto open at once; smb: or a custom scheme starts
                             // another program only when the user agrees
    olqAlways = 1
};

// Hands Uri to the desktop's program for it. The question (default No) comes from the event loop,
// never from inside the caller; the opener's verdict is awaited on a worker thread, so the GUI
// thread never waits for it. OnFailure gets the error text on the GUI thread, unless Context is
// gone by then. GUI thread.
void OpenLinkOutside(const QString& Uri, TOutsideLinkQuestion Question, QObject* Context,
                     std::function<void(const QString& ErrorText)> OnFailure);
