#include "history/desktop/clipboard_owner.h"
#include "history/desktop/xcb_support.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// On an X connection of our own, as pasting does: Qt's is not public. The owner of the CLIPBOARD
// selection is mostly a window nobody sees, made for holding selections; toolkits name the
// program on it or on its client leader (_NET_WM_PID, WM_CLASS).
namespace history {

namespace {

// The title Qt 5 gives the window that holds its selections, before the application's name.
constexpr char kQtOwnerTitle[] = "Qt Selection Owner for ";

// The process's program file name (without its folder) and short name, from /proc.
QStringList program_names(std::uint32_t pid)
{
    QStringList names;
    const QString folder = QStringLiteral("/proc/%1/").arg(pid);
    QString exe = QFile::symLinkTarget(folder + QStringLiteral("exe"));
    // A program replaced on the disk since it started.
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    if (!exe.isEmpty())
        names.append(QFileInfo(exe).fileName());
    QFile comm(folder + QStringLiteral("comm"));
    if (comm.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

QString host_name()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

class X11ClipboardOwner final : public ClipboardOwner
{
public:
    X11ClipboardOwner()
        : m_host(host_name())
    {
        m_x = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_x))
            return;
        m_clipboard = atom("CLIPBOARD");
        m_pid = atom("_NET_WM_PID");
        m_leader = atom("WM_CLIENT_LEADER");
    }

    ~X11ClipboardOwner() override
    {
        if (m_x)
            xcb_disconnect(m_x);
    }

    QStringList names() override
    {
        if (!m_x || xcb_connection_has_error(m_x) || !m_clipboard)
            return {};
        XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, m_clipboard), nullptr));
        if (!owner || owner->owner == XCB_NONE)
            return {};
        QStringList names = names_of(owner->owner);
        const xcb_window_t leader = window_property(owner->owner, m_leader);
        if (leader != XCB_NONE && leader != owner->owner) {
            for (const QString &name : names_of(leader)) {
                if (!names.contains(name))
                    names.append(name);
            }
        }
        drain();
        return names;
    }

private:
    xcb_atom_t atom(const char *name) { return intern_atom(m_x, name); }

    XcbReply<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        return read_property(m_x, window, name, type, 1024);
    }

    std::uint32_t cardinal_property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        if (!name)
            return 0;
        const XcbReply<xcb_get_property_reply_t> reply = property(window, name, type);
        if (!reply || reply->type != type || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
            return 0;
        return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    }

    xcb_window_t window_property(xcb_window_t window, xcb_atom_t name)
    {
        return cardinal_property(window, name, XCB_ATOM_WINDOW);
    }

    // The zero-separated texts of a STRING property.
    QList<QByteArray> strings(xcb_window_t window, xcb_atom_t name)
    {
        const XcbReply<xcb_get_property_reply_t> reply = property(window, name, XCB_ATOM_STRING);
        if (!reply || reply->type != XCB_ATOM_STRING || reply->format != 8)
            return {};
        QByteArray value(static_cast<const char *>(xcb_get_property_value(reply.get())),
                         xcb_get_property_value_length(reply.get()));
        if (value.endsWith('\0'))
            value.chop(1);
        return value.split('\0');
    }

    // Whether the window's program runs on this machine (a window without WM_CLIENT_MACHINE is
    // taken to), so that its _NET_WM_PID names a process here.
    bool made_here(xcb_window_t window)
    {
        const QList<QByteArray> machine = strings(window, XCB_ATOM_WM_CLIENT_MACHINE);
        return machine.isEmpty() || m_host.isEmpty() || QString::fromLocal8Bit(machine.first()) == m_host;
    }

    QStringList names_of(xcb_window_t window)
    {
        QStringList names;
        const std::uint32_t pid = cardinal_property(window, m_pid, XCB_ATOM_CARDINAL);
        if (pid != 0 && made_here(window))
            names = program_names(pid);
        QStringList more;
        for (const QByteArray &name : strings(window, XCB_ATOM_WM_CLASS))
            more.append(QString::fromLocal8Bit(name));
        // Qt's selection owner has neither: its title names the program's application name.
        const QList<QByteArray> title = strings(window, XCB_ATOM_WM_NAME);
        if (!title.isEmpty() && title.first().startsWith(kQtOwnerTitle))
            more.append(QString::fromLocal8Bit(title.first().mid(int(std::strlen(kQtOwnerTitle)))));
        for (const QString &name : more) {
            if (!name.isEmpty() && !names.contains(name))
                names.append(name);
        }
        return names;
    }

    // Errors of requests about windows that went away come as events; nothing waits for them.
    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_x))
            std::free(event);
    }

    QString m_host;
    xcb_connection_t *m_x = nullptr;
    xcb_atom_t m_clipboard = 0;
    xcb_atom_t m_pid = 0;
    xcb_atom_t m_leader = 0;
};

class UnknownClipboardOwner final : public ClipboardOwner
{
public:
    QStringList names() override { return {}; }
};

} // namespace

std::unique_ptr<ClipboardOwner> ClipboardOwner::create()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return std::make_unique<X11ClipboardOwner>();
    return std::make_unique<UnknownClipboardOwner>();
}

} // namespace history
