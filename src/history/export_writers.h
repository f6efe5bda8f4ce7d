#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The three file formats of "Save All/Selected" and the mailto address of "Email Selected".
// Pure functions of the export list: the full texts, in order.
namespace exporting {

enum class Format { None, Json, Text, Csv };

// The selected filter decides the format, never the file name: "JSON", then "Text", then "CSV",
// tested by case-sensitive containment in that order.
Format format_for_filter(const QString &selected_filter);

// JSON array, four-space indent, control characters escaped, everything else unchanged.
// Line breaks are LF; the text-mode write turns them into the platform's line ending.
QString json_document(const QStringList &texts);
// The texts joined by LF.
QString text_document(const QStringList &texts);
// RFC 4180, one field a row, CR LF after every row, UTF-8 without BOM.
QByteArray csv_document(const QStringList &texts);

// "mailto:?subject=Selected Items&body=" followed by the percent-encoded LF-joined texts.
QString mailto_address(const QStringList &texts);

// The first character of the texts that the system's 8-bit encoding cannot represent, or an
// empty string when every character can be written.
QString first_unencodable(const QStringList &texts);

} // namespace exporting
