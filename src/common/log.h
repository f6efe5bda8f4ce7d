#pragma once

#include "common/platform.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

// The program's two diagnostic channels.
//  - The log file: one INFO record a line, "YYYY-MM-DD HH:MM:SS,mmm - INFO - message", in the
//    system's 8-bit encoding with the platform's text line ending, flushed after every line.
//  - Standard output: database and hub diagnostics, one line each, flushed at once.
namespace logging {

// Opens the log file for appending (creating it) and keeps it open until the process ends.
// Safe to call before any Qt application object exists. Returns false when the file cannot be
// opened; records then go nowhere.
bool configure(const QString &path);
// Closes the log file (for tests and a clean shutdown).
void close();

// One INFO record.
void info(const QString &message);
// One line on standard output.
void out(const QString &line);

// The line for one record, without the line ending; milliseconds are truncated, never rounded.
QString format_record(std::chrono::system_clock::time_point when, const QString &level, const QString &message);
// A record line as the log file holds it on `platform`: the system's 8-bit encoding, then CR LF
// on Windows and LF elsewhere.
QByteArray file_line(platform::Platform platform, const QString &line);

// Tests redirect a channel to a function, which then receives each message (log records
// without their time stamp); an empty function restores the real channel.
using Sink = std::function<void(const QString &)>;
void set_log_sink(Sink sink);
void set_out_sink(Sink sink);

} // namespace logging
