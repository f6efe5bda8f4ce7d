#pragma once

#include <QString>

#include <cstdio>

// The history's folder and the files in it are for their owner's eyes only, and the program never
// writes through a symbolic link that someone else may have planted where it makes a file of its
// own. One implementation per platform (private_files_posix.cpp, private_files_windows.cpp): on
// Windows the folder inherits the rights of the user's folder it is in, so nothing is narrowed
// there, and links are not looked for.
namespace files {

// Makes the folder `path` (not its parents) that only its owner may list and enter: 0700
// whatever the umask. False with the system's reason.
bool make_private_folder(const QString &path, QString *error);

// What stood at a name where the program makes a file of its own.
enum class Made {
    Created,      // nothing was there; an empty file, readable and writable by its owner alone, is
    Existing,     // a file is there (or a symbolic link to one, which is left as it is)
    DanglingLink, // a symbolic link to nothing is there: nothing was made through it
    Failed,       // nothing was there and nothing could be made (the reason in *error)
};
// Creates `path` 0600 whatever the umask when nothing of that name exists, never through a
// symbolic link. On Windows nothing is made: Existing.
Made make_private_file(const QString &path, QString *error);

// True when `path` is itself a symbolic link, whatever it points to (false on Windows).
bool is_link(const QString &path);

// What narrowing a file or folder of the history found and did.
struct Narrowing {
    enum class Result {
        Private,  // nobody but its owner has any right to it
        Other,    // not what was asked for (a file where a folder was, a pipe, ...): left as it is
        Narrowed, // the group's and others' rights were taken away
        Foreign,  // it belongs to another user and is open to others: left as it is
        Missing,  // nothing of that name
        Link,     // a symbolic link, not followed
        Failed,   // it could not be opened or changed
    };
    Result result = Result::Missing;
    unsigned mode_before = 0; // permission bits, as in 0644
    unsigned mode_after = 0;
    unsigned owner = 0; // the owner's user id
    QString error;
};
// Takes the group's and others' rights off `path`, a folder when `folder` and a plain file
// otherwise, when it belongs to this process's user. A symbolic link at `path` is followed only
// when `follow`. On Windows: Private, always.
Narrowing narrow(const QString &path, bool folder, bool follow);

// Opens `path` for appending in binary mode, creating it when absent, never through a symbolic
// link; nullptr when it cannot (errno tells why).
std::FILE *open_for_append(const QString &path);

} // namespace files
