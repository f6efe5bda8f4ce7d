#pragma once

#include "history/store/store_owner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes a store in `folder` with the table and these texts, in order.
void make_store(const QString &folder, const QStringList &texts);
// The texts of the store in `folder`, in rowid order.
QStringList read_store(const QString &folder);
// Another program's change to the store file at `path`: `sql` run on a connection of its own,
// which waits for the lock as another instance would.
void write_elsewhere(const QString &path, const char *sql);
// Another program's trigger in the store file at `path`: deleting a row that holds `text` fails
// with `message`.
void refuse_deletion_of(const QString &path, const QString &text, const QString &message);
// A plain-text or JSON export as the save writes it: in text mode, with the system's line ends
// (CR LF on Windows). CSV writes its own CR LF everywhere.
QByteArray text_file(QByteArray bytes);
// A store owner's timing short enough that an episode of a few failures passes in a fraction of a
// second.
history::StoreOwner::Timing quick_timing();
