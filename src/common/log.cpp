#include "common/log.h"

#include "common/private_files.h"

#include <QDateTime>

#include <cstdio>

namespace logging {

namespace {

std::FILE *g_file = nullptr;
Sink g_log_sink;
Sink g_out_sink;

} // namespace

bool configure(const QString &path)
{
    close();
    // Binary append: the line ending is written explicitly so that it is the same on every run.
    // Never through a symbolic link planted at its name: the log is then off.
    g_file = files::open_for_append(path);
    return g_file != nullptr;
}

void close()
{
    if (g_file) {
        std::fclose(g_file);
        g_file = nullptr;
    }
}

QString format_record(std::chrono::system_clock::time_point when, const QString &level, const QString &message)
{
    using namespace std::chrono;
    const auto since_epoch = when.time_since_epoch();
    auto secs = duration_cast<seconds>(since_epoch);
    if (secs > since_epoch) // duration_cast rounds towards zero; before 1970 that is upwards
        secs -= seconds(1);
    const auto millis = duration_cast<milliseconds>(since_epoch - secs).count();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secs.count(), Qt::LocalTime);
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(',')
        + QStringLiteral("%1").arg(millis, 3, 10, QLatin1Char('0')) + QStringLiteral(" - ") + level
        + QStringLiteral(" - ") + message;
}

QByteArray file_line(platform::Platform platform, const QString &line)
{
    return line.toLocal8Bit() + (platform == platform::Platform::Windows ? "\r\n" : "\n");
}

void info(const QString &message)
{
    if (g_log_sink) {
        g_log_sink(message);
        return;
    }
    const QString line = format_record(std::chrono::system_clock::now(), QStringLiteral("INFO"), message);
    if (!g_file)
        return;
    const QByteArray bytes = file_line(platform::current, line);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), g_file);
    std::fflush(g_file);
}

void out(const QString &line)
{
    if (g_out_sink) {
        g_out_sink(line);
        return;
    }
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void set_log_sink(Sink sink)
{
    g_log_sink = std::move(sink);
}

void set_out_sink(Sink sink)
{
    g_out_sink = std::move(sink);
}

} // namespace logging
