#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QIODevice;
class QTextCodec;

// The three file formats of "Save All/Selected" and the mailto address of "Email Selected",
// as functions of the export list: the full texts, in order.
namespace exporting {

enum class Format { None, Json, Text, Csv };

// The selected filter decides the format, never the file name: "JSON", then "Text", then "CSV",
// tested by case-sensitive containment in that order.
Format format_for_filter(const QString &selected_filter);

enum class WriteResult { Written, Unencodable, DeviceFailed, Cancelled };

// Streams the texts in `format` to `device`, text by text. JSON and plain text are encoded with
// `codec` (the system's 8-bit encoding); CSV is always UTF-8. A text that `codec` cannot
// represent stops the writing with Unencodable and that character in *unencodable: the caller
// discards what was written. Line breaks are LF; a device opened in text mode writes the
// platform's line ending.
WriteResult write_document(QIODevice &device, Format format, const QStringList &texts, QTextCodec *codec,
                           QString *unencodable);
// The same, taking the texts one at a time from `next` until it returns false; stops with
// Cancelled as soon as *cancel turns true.
using TextSource = std::function<bool(QString *text)>;
WriteResult write_document(QIODevice &device, Format format, const TextSource &next, QTextCodec *codec,
                           QString *unencodable, const std::atomic<bool> *cancel = nullptr);
// The same, taking the texts as the store keeps them, in UTF-8. The file holds exactly what
// decoding each whole text (NUL characters included) and writing it as above gives; well-formed
// UTF-8 bound for a UTF-8 file is written without that detour.
using Utf8Source = std::function<bool(QByteArray *utf8)>;
WriteResult write_document_utf8(QIODevice &device, Format format, const Utf8Source &next, QTextCodec *codec,
                                QString *unencodable, const std::atomic<bool> *cancel = nullptr);

// The documents as a whole, before encoding (JSON and text) or as bytes (CSV).
// JSON: one array, four-space indent, control characters escaped, everything else unchanged.
QString json_document(const QStringList &texts);
// RFC 4180, one field a row, CR LF after every row, UTF-8 without BOM.
QByteArray csv_document(const QStringList &texts);

// "mailto:?subject=Selected Items&body=" followed by the percent-encoded LF-joined texts.
QString mailto_address(const QStringList &texts);

} // namespace exporting
