#include "history/desktop/window_activation.h"
#include "history/desktop/xcb_support.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <memory>

// Qt asks for the focus with the time of the last X event it saw. The shortcut's key press went
// to a connection of its own and a show request comes over a local socket, so that time is old,
// and the server or the window manager turns the request down. The focus is asked for here on a
// connection of our own, with the server's time of now: the time of the user's action.
namespace history {

namespace {

class Display
{
public:
    Display()
    {
        m_x = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_x))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        // A window of our own, never shown, whose property changes tell the server's time.
        m_clock = xcb_generate_id(m_x);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, m_clock, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        m_active = atom("_NET_ACTIVE_WINDOW");
        m_supported = atom("_NET_SUPPORTED");
        m_stamp = atom("_SNIPPORA_TIME");
        m_ok = m_active && m_supported && m_stamp;
    }
    ~Display()
    {
        if (m_x)
            xcb_disconnect(m_x);
    }

    bool ok() const { return m_ok && !xcb_connection_has_error(m_x); }

    bool viewable(xcb_window_t window)
    {
        XcbReply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(m_x, xcb_get_window_attributes(m_x, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    void focus(xcb_window_t window)
    {
        const xcb_timestamp_t now = server_time();
        if (manager_activates()) {
            // Source 2: the request comes from the user, not from the program on its own.
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = m_active;
            message.data.data32[0] = 2;
            message.data.data32[1] = now;
            xcb_send_event(m_x, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&message));
        } else {
            xcb_set_input_focus(m_x, XCB_INPUT_FOCUS_PARENT, window, now);
        }
        xcb_flush(m_x);
        drain();
    }

private:
    xcb_atom_t atom(const char *name) { return intern_atom(m_x, name); }

    // The time of a property change of our own window, as the server stamps it.
    xcb_timestamp_t server_time()
    {
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_clock, m_stamp, XCB_ATOM_INTEGER, 32, 0, nullptr);
        xcb_flush(m_x);
        while (xcb_generic_event_t *event = xcb_wait_for_event(m_x)) {
            const bool stamp = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<xcb_property_notify_event_t *>(event)->window == m_clock;
            const xcb_timestamp_t time = stamp ? reinterpret_cast<xcb_property_notify_event_t *>(event)->time : 0;
            std::free(event);
            if (stamp)
                return time;
        }
        return XCB_CURRENT_TIME;
    }

    // Whether a window manager runs that activates windows on request.
    bool manager_activates() { return manager_supports(m_x, m_root, m_supported, m_active); }

    // Errors of requests the server refused come as events; nothing waits for them.
    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_x))
            std::free(event);
    }

    xcb_connection_t *m_x = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_clock = 0;
    xcb_atom_t m_active = 0;
    xcb_atom_t m_supported = 0;
    xcb_atom_t m_stamp = 0;
    bool m_ok = false;
};

Display &display()
{
    static Display instance;
    return instance;
}

constexpr int kMapWaitMs = 2000;
constexpr int kPollMs = 10;

void focus_when_viewable(QPointer<QWidget> window, const xcb_window_t id, QElapsedTimer since)
{
    if (!window || !window->isVisible())
        return;
    if (display().viewable(id)) {
        display().focus(id);
        return;
    }
    // Qt maps the window on its own connection; the server may not have done it yet.
    if (since.elapsed() < kMapWaitMs)
        QTimer::singleShot(kPollMs, window, [window, id, since] { focus_when_viewable(window, id, since); });
}

} // namespace

void take_focus(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !display().ok())
        return;
    QElapsedTimer since;
    since.start();
    focus_when_viewable(window, xcb_window_t(window->winId()), since);
}

void allow_other_process_to_activate()
{}

} // namespace history
