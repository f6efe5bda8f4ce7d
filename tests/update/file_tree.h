#pragma once

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>

// What a folder holds: each file as its '/'-separated relative path and content, each folder as
// its path ending in '/' with no content.
using FileTree = QMap<QString, QByteArray>;
Q_DECLARE_METATYPE(FileTree)

FileTree read_tree(const QString &root);
// Writes `content` to `path`, creating the folders on the way. False on failure.
bool write_file(const QString &path, const QByteArray &content);
