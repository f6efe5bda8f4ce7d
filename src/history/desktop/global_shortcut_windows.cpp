#include "history/desktop/global_shortcut.h"
#include "history/desktop/shortcut_keys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

#ifndef MOD_NOREPEAT
#define MOD_NOREPEAT 0x4000
#endif

// The hot key belongs to the user-interface thread (no window handle): WM_HOTKEY arrives in that
// thread's queue, where Qt's event dispatcher hands every message to the native event filters
// before dispatching it.
namespace history {

namespace {

static_assert(windows_mod::alt == MOD_ALT && windows_mod::control == MOD_CONTROL && windows_mod::shift == MOD_SHIFT
                  && windows_mod::win == MOD_WIN,
              "the MOD_* flags of shortcut_keys.h");

// Hot key identifiers of an application lie in 0x0000..0xBFFF; each instance takes its own.
int next_hotkey_id()
{
    static int last = 0;
    return ++last;
}

class WindowsGlobalShortcut final : public GlobalShortcut, public QAbstractNativeEventFilter
{
public:
    explicit WindowsGlobalShortcut(QObject *parent)
        : GlobalShortcut(parent)
        , m_id(next_hotkey_id())
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~WindowsGlobalShortcut() override
    {
        unregister();
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    bool register_shortcut(const QKeySequence &sequence, QString *error) override
    {
        WindowsHotKey key;
        if (!windows_hotkey_for(sequence, &key, error))
            return false;
        unregister();
        // MOD_NOREPEAT: holding the chord down brings the window up once.
        if (!RegisterHotKey(nullptr, m_id, key.modifiers | MOD_NOREPEAT, key.virtual_key)) {
            const DWORD code = GetLastError();
            const QString text = sequence.toString(QKeySequence::PortableText);
            if (code == ERROR_HOTKEY_ALREADY_REGISTERED)
                *error = QStringLiteral("\"%1\" is already taken by another program.").arg(text);
            else
                *error = QStringLiteral("\"%1\" could not be registered (system error %2).").arg(text).arg(code);
            return false;
        }
        m_registered = true;
        return true;
    }

    void unregister() override
    {
        if (!m_registered)
            return;
        UnregisterHotKey(nullptr, m_id);
        m_registered = false;
    }

    bool nativeEventFilter(const QByteArray &event_type, void *message, long *) override
    {
        if (event_type != "windows_generic_MSG" && event_type != "windows_dispatcher_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message != WM_HOTKEY || msg->hwnd != nullptr || msg->wParam != static_cast<WPARAM>(m_id)
            || !m_registered)
            return false;
        emit activated();
        return true;
    }

private:
    const int m_id;
    bool m_registered = false;
};

} // namespace

std::unique_ptr<GlobalShortcut> GlobalShortcut::create(QObject *parent)
{
    return std::make_unique<WindowsGlobalShortcut>(parent);
}

} // namespace history
