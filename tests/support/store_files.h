#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes a store in `folder` with the table and these texts, in order.
void make_store(const QString &folder, const QStringList &texts);
// The texts of the store in `folder`, in rowid order.
QStringList read_store(const QString &folder);
// A plain-text or JSON export as the save writes it: in text mode, with the system's line ends
// (CR LF on Windows). CSV writes its own CR LF everywhere.
QByteArray text_file(QByteArray bytes);
