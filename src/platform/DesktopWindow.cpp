/*
 * Each call opens its own connection to the X display, interns the atoms it needs by name and
 * writes window properties or sends client messages to the root window. KeepX11WindowOffTaskbar
 * waits for a reply so its property lands before the window is mapped. ActivateX11Window only
 * flushes: it tags the window with the startup id, asks for activation at the id's time, then
 * sends the feedback "remove" text in 20-byte pieces. StartupIdTime pulls that time out of the id.
 */
#include "platform/DesktopWindow.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace Platform {

namespace {

// Lets every return path disconnect, including after a failed connect, since xcb_connect still
// hands back a connection object then.
struct TConnectionCloser {
    void operator()(xcb_connection_t* Connection) const { xcb_disconnect(Connection); }
};
using TConnection = std::unique_ptr<xcb_connection_t, TConnectionCloser>;

// Blocks for the server's reply; with only_if_exists 0 a missing atom is created, and a lost reply
// yields XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* Connection, const char* Name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(Connection, 0, static_cast<uint16_t>(std::strlen(Name)), Name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(Connection, cookie, nullptr),
                                                                         &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void SendClientMessage(xcb_connection_t* Connection, xcb_window_t Root, xcb_window_t Window, xcb_atom_t Type,
                       const uint8_t (&Data)[20], uint32_t EventMask) {
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 8 makes the 20 data bytes one string piece; the event goes to the root window with
    // the given mask.
    event.format = 8;
    event.window = Window;
    event.type = Type;
    std::memcpy(event.data.data8, Data, sizeof Data);
    xcb_send_event(Connection, 0, Root, EventMask, reinterpret_cast<const char*>(&event));
}

}  // namespace

quint32 StartupIdTime(const QByteArray& StartupId) {
    // Anchored at the end, so "app_TIME4711" gives 4711; digits beyond 32 bits fail toUInt and
    // also give 0.
    static const QRegularExpression time(QStringLiteral("_TIME(\\d+)$"));
    const QRegularExpressionMatch match = time.match(QString::fromLatin1(StartupId));
    return match.hasMatch() ? match.captured(1).toUInt() : 0;
}

TResult KeepX11WindowOffTaskbar(quint32 Window) {
    const TConnection connection(xcb_connect(nullptr, nullptr));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c))
        return TResult::Failure(TStatus::stFailed, QStringLiteral("cannot connect to the X display"));
    const xcb_atom_t states[] = {Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), Atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    // Append mode keeps any states already on the window; two 32-bit atoms are added.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, Window, Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
    // A round trip: the property is set before Qt, on its own connection, maps the window.
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> done(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    // A missing reply means the connection broke before the change was confirmed.
    if (!done)
        return TResult::Failure(TStatus::stFailed, QStringLiteral("the X display went away"));
    return TResult::Ok();
}

TResult ActivateX11Window(quint32 Window, const QByteArray& StartupId) {
    int screenNumber = 0;
    const TConnection connection(xcb_connect(nullptr, &screenNumber));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c))
        return TResult::Failure(TStatus::stFailed, QStringLiteral("cannot connect to the X display"));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps the root iterator to the screen number xcb_connect parsed from $DISPLAY.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return TResult::Failure(TStatus::stFailed, QStringLiteral("no X screen %1").arg(screenNumber));
    const xcb_window_t root = screens.data->root;
    const uint32_t toWindowManager = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

    if (!StartupId.isEmpty())
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, Window, Atom(c, "_NET_STARTUP_ID"), Atom(c, "UTF8_STRING"), 8,
                            static_cast<uint32_t>(StartupId.size()), StartupId.constData());

    // Source 1: a request of the application itself, at the time of the user's action that started
    // the other start, which the window manager compares with its last user interaction.
    xcb_client_message_event_t activate {};
    activate.response_type = XCB_CLIENT_MESSAGE;
    activate.format = 32;
    activate.window = Window;
    activate.type = Atom(c, "_NET_ACTIVE_WINDOW");
    activate.data.data32[0] = 1;
    // 0 when the id names no time.
    activate.data.data32[1] = StartupIdTime(StartupId);
    xcb_send_event(c, 0, root, toWindowManager, reinterpret_cast<const char*>(&activate));

    if (!StartupId.isEmpty()) {
        // The startup-notification text goes out in pieces of 20 bytes, its terminating zero included.
        const QByteArray text = QByteArrayLiteral("remove: ID=") + StartupId + '\0';
        const xcb_atom_t begin = Atom(c, "_NET_STARTUP_INFO_BEGIN");
        const xcb_atom_t more = Atom(c, "_NET_STARTUP_INFO");
        // A 9-byte id gives 11 + 9 + 1 = 21 bytes: a first piece under _NET_STARTUP_INFO_BEGIN,
        // then one byte plus zero padding under _NET_STARTUP_INFO.
        for (qsizetype offset = 0; offset < text.size(); offset += 20) {
            uint8_t piece[20] = {};
            std::memcpy(piece, text.constData() + offset, std::min<qsizetype>(20, text.size() - offset));
            SendClientMessage(c, root, Window, offset == 0 ? begin : more, piece, XCB_EVENT_MASK_PROPERTY_CHANGE);
        }
    }
    // No reply was awaited here, so the flush is the only point where a broken connection shows.
    if (xcb_flush(c) <= 0)
        return TResult::Failure(TStatus::stFailed, QStringLiteral("the X display went away"));
    return TResult::Ok();
}

}  // namespace Platform
