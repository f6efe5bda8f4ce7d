#include "history/desktop/paste_target.h"
#include "history/desktop/shortcut_keys.h"
#include "history/desktop/xcb_support.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QWindow>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

// On an X connection of our own, as the global shortcut and window activation do: Qt's is not
// public. The window manager activates windows on request (_NET_ACTIVE_WINDOW) and says which one
// is active; without one, the input focus tells. Keys go through the XTEST extension, as if typed.
namespace history {

namespace {

constexpr std::uint32_t kShiftKeysym = 0xffe1;   // Shift_L
constexpr std::uint32_t kControlKeysym = 0xffe3; // Control_L
constexpr std::uint32_t kAltKeysym = 0xffe9;     // Alt_L
constexpr std::uint32_t kSuperKeysym = 0xffeb;   // Super_L
constexpr int kLockModifierIndex = 1;
// Parents climbed from the focus to a top-level window; real trees are a few levels deep.
constexpr int kMaxDepth = 64;

class X11PasteTarget final : public PasteTarget
{
public:
    X11PasteTarget()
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
        m_pid = atom("_NET_WM_PID");
        m_stamp = atom("_SNIPPORA_TIME");
        m_symbols = xcb_key_symbols_alloc(m_x);
    }

    ~X11PasteTarget() override
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        if (m_x)
            xcb_disconnect(m_x);
    }

    WindowId active_window() override
    {
        if (!ok())
            return 0;
        if (manager_activates())
            return active_by_manager();
        return top_level(input_focus());
    }

    bool exists(WindowId window) override
    {
        if (!ok() || window == 0)
            return false;
        XcbReply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(m_x, xcb_get_window_attributes(m_x, id(window)), nullptr));
        drain();
        return reply != nullptr;
    }

    bool is_own(WindowId window) override
    {
        const QWindowList windows = QGuiApplication::allWindows();
        for (QWindow *own : windows) {
            if (own->handle() && WindowId(own->winId()) == window)
                return true;
        }
        if (!ok())
            return false;
        const XcbReply<xcb_get_property_reply_t> reply = read_property(m_x, id(window), m_pid, XCB_ATOM_CARDINAL, 1);
        drain();
        return reply && reply->type == XCB_ATOM_CARDINAL && xcb_get_property_value_length(reply.get()) == 4
            && *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get())) == std::uint32_t(getpid());
    }

    QString window_class(WindowId window) override
    {
        if (!ok())
            return QString();
        const XcbReply<xcb_get_property_reply_t> reply = read_property(m_x, id(window), XCB_ATOM_WM_CLASS,
                                                                       XCB_ATOM_STRING, 256);
        drain();
        if (!reply || reply->type != XCB_ATOM_STRING)
            return QString();
        // The instance name, a zero byte, the class name, a zero byte.
        const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply.get())),
                               xcb_get_property_value_length(reply.get()));
        const QList<QByteArray> names = value.split('\0');
        return names.size() >= 2 ? QString::fromLocal8Bit(names.at(1)) : QString();
    }

    void activate(WindowId window) override
    {
        if (!ok())
            return;
        const xcb_timestamp_t now = server_time();
        if (manager_activates()) {
            // Source 2: the request comes from the user, not from the program on its own.
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = id(window);
            message.type = m_active;
            message.data.data32[0] = 2;
            message.data.data32[1] = now;
            xcb_send_event(m_x, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&message));
        } else {
            xcb_set_input_focus(m_x, XCB_INPUT_FOCUS_PARENT, id(window), now);
        }
        xcb_flush(m_x);
        drain();
    }

    bool has_focus(WindowId window) override
    {
        if (!ok())
            return false;
        // The manager marks the window active as it gives it the focus, which the window may then
        // take itself a moment later: both must be there before a key goes out.
        if (manager_activates() && active_by_manager() != window)
            return false;
        return within(input_focus(), id(window));
    }

    bool send_keys(const QKeySequence &keys, QString *error) override
    {
        if (!ok()) {
            *error = QStringLiteral("no connection to the X display");
            return false;
        }
        const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(m_x, &xcb_test_id);
        if (!xtest || !xtest->present) {
            *error = QStringLiteral("the X server has no XTEST extension");
            return false;
        }
        X11Key key;
        if (!x11_key_to_send(keys, &key, error))
            return false;
        std::vector<xcb_keycode_t> chord;
        const std::pair<std::uint16_t, std::uint32_t> modifiers[] = {
            {0x0004, kControlKeysym}, {0x0001, kShiftKeysym}, {0x0008, kAltKeysym}, {0x0040, kSuperKeysym}};
        for (const auto &modifier : modifiers) {
            if (key.modifiers & modifier.first)
                chord.push_back(keycode_for(modifier.second));
        }
        chord.push_back(keycode_for(key.keysym));
        for (xcb_keycode_t code : chord) {
            if (code == 0) {
                *error =
                    QStringLiteral("no key of this keyboard gives \"%1\"").arg(keys.toString(QKeySequence::NativeText));
                return false;
            }
        }

        std::vector<xcb_void_cookie_t> cookies;
        // A modifier the user still holds would join the chord (Alt would turn Ctrl+V into
        // another command): it is let go first, and the user's own release later changes nothing.
        for (xcb_keycode_t held : held_modifiers())
            cookies.push_back(fake(XCB_KEY_RELEASE, held));
        for (xcb_keycode_t code : chord)
            cookies.push_back(fake(XCB_KEY_PRESS, code));
        for (auto code = chord.rbegin(); code != chord.rend(); ++code)
            cookies.push_back(fake(XCB_KEY_RELEASE, *code));
        bool refused = false;
        for (const xcb_void_cookie_t &cookie : cookies) {
            XcbReply<xcb_generic_error_t> failure(xcb_request_check(m_x, cookie));
            refused = refused || failure != nullptr;
        }
        drain();
        if (refused) {
            *error = QStringLiteral("the X server refused the key events");
            return false;
        }
        return true;
    }

private:
    static xcb_window_t id(WindowId window) { return xcb_window_t(window); }

    bool ok() const { return m_x && !xcb_connection_has_error(m_x) && m_active && m_stamp && m_symbols; }

    xcb_atom_t atom(const char *name) { return intern_atom(m_x, name); }

    xcb_void_cookie_t fake(std::uint8_t type, xcb_keycode_t code)
    {
        return xcb_test_fake_input_checked(m_x, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    // The first keycode whose first column gives `keysym`, so that no other modifier is implied.
    xcb_keycode_t keycode_for(std::uint32_t keysym) const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_x);
        for (int code = setup->min_keycode; code <= setup->max_keycode; ++code) {
            if (xcb_key_symbols_get_keysym(m_symbols, xcb_keycode_t(code), 0) == keysym)
                return xcb_keycode_t(code);
        }
        return 0;
    }

    // The modifier keys that are down now (Caps Lock's key aside: it locks, it is not held).
    std::vector<xcb_keycode_t> held_modifiers()
    {
        std::vector<xcb_keycode_t> held;
        XcbReply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(m_x, xcb_query_keymap(m_x), nullptr));
        XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
            xcb_get_modifier_mapping_reply(m_x, xcb_get_modifier_mapping(m_x), nullptr));
        if (!keymap || !mapping)
            return held;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int per_modifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            if (modifier == kLockModifierIndex)
                continue;
            for (int i = 0; i < per_modifier; ++i) {
                const xcb_keycode_t code = codes[modifier * per_modifier + i];
                const bool down = code != 0 && (keymap->keys[code / 8] & (1u << (code % 8)));
                if (down && std::find(held.begin(), held.end(), code) == held.end())
                    held.push_back(code);
            }
        }
        return held;
    }

    // Whether a window manager runs that activates windows on request.
    bool manager_activates() { return manager_supports(m_x, m_root, m_supported, m_active); }

    WindowId active_by_manager()
    {
        const XcbReply<xcb_get_property_reply_t> reply = read_property(m_x, m_root, m_active, XCB_ATOM_WINDOW, 1);
        if (!reply || reply->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(reply.get()) != 4)
            return 0;
        return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    }

    xcb_window_t input_focus()
    {
        XcbReply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
        // None and PointerRoot (0 and 1) name no window.
        return reply && reply->focus > 1 ? reply->focus : XCB_NONE;
    }

    xcb_window_t parent_of(xcb_window_t window)
    {
        XcbReply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(m_x, xcb_query_tree(m_x, window), nullptr));
        drain();
        return reply ? reply->parent : XCB_NONE;
    }

    // The child of the root that holds `window`.
    WindowId top_level(xcb_window_t window)
    {
        for (int depth = 0; window != XCB_NONE && window != m_root && depth < kMaxDepth; ++depth) {
            const xcb_window_t parent = parent_of(window);
            if (parent == m_root)
                return window;
            window = parent;
        }
        return 0;
    }

    // Whether `window` is `ancestor` or lies inside it.
    bool within(xcb_window_t window, xcb_window_t ancestor)
    {
        for (int depth = 0; window != XCB_NONE && window != m_root && depth < kMaxDepth; ++depth) {
            if (window == ancestor)
                return true;
            window = parent_of(window);
        }
        return false;
    }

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

    // Errors of requests about windows that went away come as events; nothing waits for them.
    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_x))
            std::free(event);
    }

    xcb_connection_t *m_x = nullptr;
    xcb_key_symbols_t *m_symbols = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_clock = 0;
    xcb_atom_t m_active = 0;
    xcb_atom_t m_supported = 0;
    xcb_atom_t m_pid = 0;
    xcb_atom_t m_stamp = 0;
};

} // namespace

std::unique_ptr<PasteTarget> PasteTarget::create()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return std::make_unique<X11PasteTarget>();
    return std::make_unique<UnavailablePasteTarget>(
        QStringLiteral("pasting into another window needs an X11 session; this one runs on the \"%1\" platform")
            .arg(platform));
}

} // namespace history
