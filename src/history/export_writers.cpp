#include "history/export_writers.h"

#include <QBuffer>
#include <QTextCodec>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace exporting {

namespace {

constexpr int kUtf8Mib = 106;

// One text as a JSON string, quotes included: the serializer's escapes, UTF-8.
std::string json_string(std::string utf8)
{
    return nlohmann::ordered_json(std::move(utf8)).dump();
}

// Encodes `text` with `codec`; false when some character cannot be represented.
bool encode(QTextCodec *codec, const QString &text, QByteArray *out)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *out = codec->fromUnicode(text.constData(), text.size(), &state);
    // A stateful codec holds back a high surrogate at the very end, waiting for its pair.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QString first_unencodable(QTextCodec *codec, const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QByteArray ignored;
        if (!encode(codec, text.mid(i, len), &ignored))
            return text.mid(i, len);
        i += len - 1;
    }
    return text;
}

// Hands bytes to the device on a thread of its own, so that encoding the next texts and writing
// the previous ones overlap. Small pieces are gathered into blocks; large ones pass as they are.
class Sink
{
public:
    explicit Sink(QIODevice &device)
        : m_device(device)
        , m_thread([this] { run(); })
    {}
    ~Sink() { finish(); }
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;

    bool put(const char *data, qint64 size)
    {
        m_pending.append(data, int(size));
        return m_pending.size() < kBlock || flush();
    }
    bool put(const QByteArray &bytes)
    {
        if (bytes.size() < kBlock)
            return put(bytes.constData(), bytes.size());
        return flush() && push(bytes);
    }
    bool put(const std::string &bytes) { return put(bytes.data(), qint64(bytes.size())); }

    // Waits until everything is written; false when the device refused some of it.
    bool finish()
    {
        if (m_thread.joinable()) {
            flush();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_done = true;
            }
            m_wake.notify_all();
            m_thread.join();
        }
        return !m_failed;
    }

private:
    static constexpr int kBlock = 1 << 20;
    static constexpr qint64 kMaxQueued = 32 << 20;

    bool flush()
    {
        if (m_pending.isEmpty())
            return !m_failed;
        const bool ok = push(m_pending);
        m_pending.clear();
        return ok;
    }

    bool push(const QByteArray &bytes)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_failed || m_queued < kMaxQueued; });
        if (m_failed)
            return false;
        m_queue.push_back(bytes);
        m_queued += bytes.size();
        lock.unlock();
        m_wake.notify_all();
        return true;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_done || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            const QByteArray bytes = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            const bool ok = m_failed || m_device.write(bytes) == bytes.size();
            lock.lock();
            m_queued -= bytes.size();
            m_failed = m_failed || !ok;
            m_wake.notify_all();
        }
    }

    QIODevice &m_device;
    QByteArray m_pending;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    qint64 m_queued = 0;
    bool m_failed = false;
    bool m_done = false;
    std::thread m_thread;
};

// One CSV row of one field: quoted when it holds a comma, a quote, CR or LF (or is empty), with
// inner quotes doubled; written in spans between the quotes.
bool write_csv_row(Sink &sink, const QByteArray &field)
{
    const char *data = field.constData();
    const qint64 size = field.size();
    bool quote = size == 0;
    for (qint64 i = 0; i < size && !quote; ++i) {
        const char c = data[i];
        quote = c == ',' || c == '"' || c == '\r' || c == '\n';
    }
    if (!quote)
        return sink.put(data, size) && sink.put("\r\n", 2);
    if (!sink.put("\"", 1))
        return false;
    qint64 start = 0;
    while (start < size) {
        const void *found = std::memchr(data + start, '"', std::size_t(size - start));
        const qint64 end = found ? static_cast<const char *>(found) - data + 1 : size;
        if (!sink.put(data + start, end - start))
            return false;
        if (found && !sink.put("\"", 1)) // the quote once more
            return false;
        start = end;
    }
    return sink.put("\"\r\n", 3);
}

} // namespace

Format format_for_filter(const QString &selected_filter)
{
    if (selected_filter.contains(QLatin1String("JSON")))
        return Format::Json;
    if (selected_filter.contains(QLatin1String("Text")))
        return Format::Text;
    if (selected_filter.contains(QLatin1String("CSV")))
        return Format::Csv;
    return Format::None;
}

WriteResult write_document(QIODevice &device, Format format, const QStringList &texts, QTextCodec *codec,
                           QString *unencodable)
{
    int i = 0;
    return write_document(
        device, format,
        [&](QString *text) {
            if (i >= texts.size())
                return false;
            *text = texts.at(i++);
            return true;
        },
        codec, unencodable);
}

WriteResult write_document(QIODevice &device, Format format, const TextSource &next, QTextCodec *codec,
                           QString *unencodable, const std::atomic<bool> *cancel)
{
    if (format == Format::None)
        return WriteResult::Written;
    const bool utf8_codec = codec->mibEnum() == kUtf8Mib;
    Sink sink(device);
    QString text;
    int i = 0;
    for (; next(&text); ++i) {
        if (cancel && cancel->load())
            return WriteResult::Cancelled;
        if (format == Format::Csv) {
            if (!write_csv_row(sink, text.toUtf8()))
                return WriteResult::DeviceFailed;
            continue;
        }
        QByteArray encoded;
        if (!encode(codec, text, &encoded)) {
            *unencodable = first_unencodable(codec, text);
            return WriteResult::Unencodable;
        }
        if (format == Format::Text) {
            if ((i > 0 && !sink.put("\n", 1)) || !sink.put(encoded))
                return WriteResult::DeviceFailed;
            continue;
        }
        // JSON: the serializer escapes each text; its escapes are ASCII, so in UTF-8 its output
        // is the file's encoding already.
        if (!sink.put(i == 0 ? "[\n    " : ",\n    ", 6))
            return WriteResult::DeviceFailed;
        std::string element;
        if (utf8_codec) {
            element = json_string(encoded.toStdString());
        } else {
            QByteArray escaped;
            encode(codec, QString::fromStdString(json_string(text.toStdString())), &escaped);
            element = escaped.toStdString();
        }
        if (!sink.put(element))
            return WriteResult::DeviceFailed;
    }
    if (format == Format::Json && !sink.put(i == 0 ? QByteArrayLiteral("[]") : QByteArrayLiteral("\n]")))
        return WriteResult::DeviceFailed;
    return sink.finish() ? WriteResult::Written : WriteResult::DeviceFailed;
}

QString json_document(const QStringList &texts)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString ignored;
    write_document(buffer, Format::Json, texts, QTextCodec::codecForMib(kUtf8Mib), &ignored);
    return QString::fromUtf8(buffer.data());
}

QString text_document(const QStringList &texts)
{
    return texts.join(QLatin1Char('\n'));
}

QByteArray csv_document(const QStringList &texts)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString ignored;
    write_document(buffer, Format::Csv, texts, QTextCodec::codecForMib(kUtf8Mib), &ignored);
    return buffer.data();
}

QString mailto_address(const QStringList &texts)
{
    const QByteArray body = QUrl::toPercentEncoding(texts.join(QLatin1Char('\n')));
    return QStringLiteral("mailto:?subject=Selected Items&body=") + QString::fromLatin1(body);
}

} // namespace exporting
