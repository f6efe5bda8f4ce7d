#include "history/desktop/global_shortcut.h"
#include "history/desktop/shortcut_keys.h"
#include "history/desktop/xcb_support.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QVector>

#include <xcb/xcb_keysyms.h>

#include <cstdlib>

// The grab lives on an X connection of its own rather than on Qt's: Qt hands its connection out
// only through private headers or an extra module, and a connection of our own keeps the grab's
// errors (BadAccess when another client holds the chord) and its key events away from Qt's
// event handling. Each instance is a client of its own to the X server.
namespace history {

namespace {

constexpr xcb_keysym_t kNumLockKeysym = 0xff7f;
// Shift, Lock, Control and Mod1 to Mod5: the bits of a key event's state that are keys.
constexpr std::uint16_t kKeyModifierBits = 0x00ff;

class X11GlobalShortcut final : public GlobalShortcut
{
public:
    X11GlobalShortcut(QByteArray display, QObject *parent)
        : GlobalShortcut(parent)
        , m_display(std::move(display))
    {}

    ~X11GlobalShortcut() override
    {
        unregister();
        delete m_notifier;
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool register_shortcut(const QKeySequence &sequence, QString *error) override
    {
        X11Key key;
        if (!x11_key_for(sequence, &key, error))
            return false;
        if (!connect_display(error))
            return false;
        unregister();
        m_key = key;
        m_text = sequence.toString(QKeySequence::PortableText);
        if (!grab(error))
            return false;
        m_registered = true;
        return true;
    }

    void unregister() override
    {
        if (!m_registered)
            return;
        ungrab();
        m_registered = false;
    }

private:
    bool connect_display(QString *error)
    {
        if (m_connection && !xcb_connection_has_error(m_connection))
            return true;
        if (m_connection) {
            // The server went away; start over on a fresh connection.
            delete m_notifier;
            m_notifier = nullptr;
            xcb_key_symbols_free(m_symbols);
            m_symbols = nullptr;
            xcb_disconnect(m_connection);
            m_registered = false;
        }
        int screen_number = 0;
        m_connection = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), &screen_number);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            *error = QStringLiteral("Cannot connect to the X display \"%1\".").arg(QString::fromLocal8Bit(m_display));
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screen_number && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        m_root = screens.data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { read_events(); });
        return true;
    }

    // The keycodes whose first column holds `keysym`: the keys that give it without Shift or a
    // layout's second level, so that the grab's modifiers are the whole chord.
    QVector<xcb_keycode_t> keycodes_for(xcb_keysym_t keysym) const
    {
        QVector<xcb_keycode_t> keycodes;
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        for (int code = setup->min_keycode; code <= setup->max_keycode; ++code) {
            if (xcb_key_symbols_get_keysym(m_symbols, static_cast<xcb_keycode_t>(code), 0) == keysym)
                keycodes.append(static_cast<xcb_keycode_t>(code));
        }
        return keycodes;
    }

    // The modifier that Num Lock sets, read from the server's modifier map (Mod2 on most
    // systems, but not all).
    std::uint16_t num_lock_mask() const
    {
        const QVector<xcb_keycode_t> num_lock = keycodes_for(kNumLockKeysym);
        XcbReply<xcb_get_modifier_mapping_reply_t> reply(
            xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
        if (!reply || num_lock.isEmpty())
            return 0;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply.get());
        const int per_modifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < per_modifier; ++i) {
                if (num_lock.contains(codes[modifier * per_modifier + i]))
                    return static_cast<std::uint16_t>(1u << modifier);
            }
        }
        return 0;
    }

    // The chord alone and with Caps Lock, Num Lock or both on: a passive grab matches the
    // modifiers exactly, locks included.
    QVector<std::uint16_t> lock_variants() const
    {
        QVector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
        if (m_num_lock != 0 && m_num_lock != XCB_MOD_MASK_LOCK)
            variants << m_num_lock << static_cast<std::uint16_t>(m_num_lock | XCB_MOD_MASK_LOCK);
        return variants;
    }

    bool grab(QString *error)
    {
        m_num_lock = num_lock_mask();
        m_keycodes = keycodes_for(m_key.keysym);
        if (m_keycodes.isEmpty()) {
            *error = QStringLiteral("No key of this keyboard gives the key of \"%1\".").arg(m_text);
            return false;
        }
        QVector<xcb_void_cookie_t> cookies;
        for (xcb_keycode_t code : m_keycodes) {
            for (std::uint16_t locks : lock_variants()) {
                cookies << xcb_grab_key_checked(m_connection, 0, m_root, m_key.modifiers | locks, code,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            }
        }
        bool taken = false;
        int other_error = 0;
        for (const xcb_void_cookie_t &cookie : cookies) {
            XcbReply<xcb_generic_error_t> failure(xcb_request_check(m_connection, cookie));
            if (!failure)
                continue;
            if (failure->error_code == XCB_ACCESS)
                taken = true;
            else
                other_error = failure->error_code;
        }
        drain_later();
        if (!taken && other_error == 0)
            return true;
        ungrab(); // whatever part of the chord did get through
        if (taken)
            *error = QStringLiteral("\"%1\" is already taken by another program.").arg(m_text);
        else
            *error = QStringLiteral("The X server refused to grab \"%1\" (error %2).").arg(m_text).arg(other_error);
        return false;
    }

    void ungrab()
    {
        for (xcb_keycode_t code : m_keycodes) {
            for (std::uint16_t locks : lock_variants())
                xcb_ungrab_key(m_connection, code, m_root, m_key.modifiers | locks);
        }
        xcb_flush(m_connection);
    }

    // Waiting for a reply can pull events into xcb's queue without the socket turning readable
    // again, so they are read once control is back in the event loop.
    void drain_later()
    {
        QMetaObject::invokeMethod(
            this, [this] { read_events(); }, Qt::QueuedConnection);
    }

    void read_events()
    {
        if (!m_connection)
            return;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            handle(event);
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection) && m_notifier)
            m_notifier->setEnabled(false);
    }

    void handle(xcb_generic_event_t *event)
    {
        switch (event->response_type & ~0x80) {
        case XCB_KEY_PRESS: {
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
            if (!m_registered || !m_keycodes.contains(press->detail))
                break;
            const std::uint16_t locks = XCB_MOD_MASK_LOCK | m_num_lock;
            if ((press->state & kKeyModifierBits & ~locks) != m_key.modifiers)
                break;
            // Auto-repeat sends a release and a press with the same time stamp; holding the chord
            // down brings the window up once.
            if (press->detail == m_released_key && press->time == m_released_time)
                break;
            emit activated();
            break;
        }
        case XCB_KEY_RELEASE: {
            const auto *release = reinterpret_cast<xcb_key_release_event_t *>(event);
            m_released_key = release->detail;
            m_released_time = release->time;
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            // A new layout or modifier map can move the chord to other keycodes: grab it afresh.
            auto *mapping = reinterpret_cast<xcb_mapping_notify_event_t *>(event);
            if (mapping->request == XCB_MAPPING_POINTER)
                break;
            if (m_registered)
                ungrab();
            xcb_refresh_keyboard_mapping(m_symbols, mapping);
            if (m_registered) {
                QString error;
                m_registered = grab(&error);
            }
            break;
        }
        default:
            break;
        }
    }

    QByteArray m_display;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t *m_symbols = nullptr;
    QSocketNotifier *m_notifier = nullptr;

    bool m_registered = false;
    X11Key m_key;
    QString m_text;
    QVector<xcb_keycode_t> m_keycodes;
    std::uint16_t m_num_lock = 0;
    xcb_keycode_t m_released_key = 0;
    xcb_timestamp_t m_released_time = 0;
};

} // namespace

std::unique_ptr<GlobalShortcut> GlobalShortcut::create(QObject *parent)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return std::make_unique<X11GlobalShortcut>(qgetenv("DISPLAY"), parent);
    // On Wayland an X11 grab would see keys only while an X11 window has the focus.
    return std::make_unique<UnavailableGlobalShortcut>(
        QStringLiteral("Global shortcuts need an X11 session; this one runs on the \"%1\" platform. Bind "
                       "\"snippora --show\" to a key in the desktop's own shortcut settings instead.")
            .arg(platform),
        parent);
}

} // namespace history
