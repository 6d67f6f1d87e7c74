/*
 * Tells an X11 desktop that a launched start is over. The id is turned into one text message,
 * which is cut into 20-byte pieces and sent to the root window as client messages naming a
 * short-lived window. Without an id, an X11 connection or both atoms nothing is sent.
 */
#include "platform/startup_feedback.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace sv {

QByteArray StartupRemoveMessage(const QByteArray& id) {
    // Backslashes go in only together with the quotes: a b"c comes out as "a b\"c", while an id
    // without blanks, quotes or backslashes stays bare.
    const bool quote = id.contains(' ') || id.contains('"') || id.contains('\\');
    QByteArray value;
    for (const char c : id) {
        if (quote && (c == '"' || c == '\\')) value.append('\\');
        value.append(c);
    }
    if (quote) value = '"' + value + '"';
    QByteArray message = "remove: ID=" + value;
    // size() does not count QByteArray's own terminator, so the NUL has to be appended to be sent.
    message.append('\0');
    return message;
}

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // The reply belongs to the caller; free accepts the null of a failed request.
    std::free(reply);
    return atom;
}

}  // namespace

void EndStartupFeedback(const QByteArray& id) {
    if (id.isEmpty()) return;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t begin = Atom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(c, "_NET_STARTUP_INFO");
    if (!screen || begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) return;
    // The messages come from a window of the sender's own, as the protocol asks.
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    const QByteArray message = StartupRemoveMessage(id);
    // A message of 45 bytes goes out as 20, 20 and 5; the begin type marks the first piece.
    for (qsizetype offset = 0; offset < message.size(); offset += 20) {
        // Zeroed anew for each piece, so a short last piece is padded with NULs.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = offset == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + offset,
                    static_cast<size_t>(std::min<qsizetype>(20, message.size() - offset)));
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
    xcb_destroy_window(c, window);
    // xcb buffers requests; a process that exits soon after must push them out first.
    xcb_flush(c);
}

}  // namespace sv
