#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace history {

// The program that holds the clipboard, as far as the system tells: the names it goes by, for
// matching against the programs whose copies are never kept (kLeftOutProgramsKey). One file per
// platform implements it; tests use a fake in its place.
//  - X11: of the CLIPBOARD selection's owner window, then of the client leader it names
//    (WM_CLIENT_LEADER; owners are mostly unmapped helper windows that carry little): the file
//    name of the program of its _NET_WM_PID ("keepassxc", from /proc/<pid>/exe) and its short
//    name (/proc/<pid>/comm) when the window was made on this machine, its WM_CLASS instance and
//    class, and for Qt's owner window, which has none of these, the application name its title
//    ends with ("Qt Selection Owner for KeePassXC").
//  - Windows: the file name of the program of the clipboard's owner window ("KeePass.exe").
//  - elsewhere: nothing.
class ClipboardOwner
{
public:
    // The implementation for the platform this process runs on; where there is none, one that
    // never knows the owner.
    static std::unique_ptr<ClipboardOwner> create();

    virtual ~ClipboardOwner() = default;

    // The names of the program that holds the clipboard now, most telling first; empty when the
    // owner cannot be told.
    virtual QStringList names() = 0;
};

// The first of `owner_names` that is on the list `left_out`, compared without regard to case;
// empty when none is.
QString left_out_name(const QStringList &owner_names, const QStringList &left_out);

} // namespace history
