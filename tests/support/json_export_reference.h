#pragma once

#include "history/export/export_writers.h"

#include <QStringList>

class QIODevice;
class QTextCodec;

// The JSON export as the program wrote it before it had a writer of its own: every text through
// nlohmann's serializer. The tests hold the export's bytes, results and refusals to this.
namespace reference {

exporting::WriteResult write_json(QIODevice &device, const QStringList &texts, QTextCodec *codec, QString *unencodable);

} // namespace reference
