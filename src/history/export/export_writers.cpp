#include "history/export/export_writers.h"

#include "common/job_thread.h"

#include <QBuffer>
#include <QTextCodec>
#include <QUrl>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#ifdef _MSC_VER
#include <intrin.h>
#endif
#endif

namespace exporting {

namespace {

constexpr int kUtf8Mib = 106;

// Encodes `size` characters with `codec`; false when some character cannot be represented.
bool encode(QTextCodec *codec, const QChar *text, int size, QByteArray *out)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *out = codec->fromUnicode(text, size, &state);
    // A stateful codec holds back a high surrogate at the very end, waiting for its pair.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

bool encode(QTextCodec *codec, const QString &text, QByteArray *out)
{
    return encode(codec, text.constData(), text.size(), out);
}

// What cannot go into a JSON string as it is: the controls, the quote and the backslash need an
// escape, and a surrogate is written only as half of a pair.
inline bool needs_json_care(ushort c)
{
    return c < 0x20 || c == '"' || c == '\\' || QChar::isSurrogate(c);
}

#if defined(__SSE2__) || defined(_M_X64)
int lowest_set_bit(unsigned bits)
{
#ifdef _MSC_VER
    unsigned long index;
    _BitScanForward(&index, bits);
    return int(index);
#else
    return __builtin_ctz(bits);
#endif
}
#endif

// The first character in [p, end) that needs care, or `end`. Most texts have long runs without
// one, so eight characters are looked at in one step where the processor allows.
const QChar *find_json_care(const QChar *p, const QChar *end)
{
#if defined(__SSE2__) || defined(_M_X64)
    // Below 0x20 is compared with the sign bits flipped, which makes the signed compare unsigned.
    const __m128i sign = _mm_set1_epi16(short(0x8000));
    const __m128i space = _mm_set1_epi16(short(0x20 ^ 0x8000));
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    const __m128i surrogate_bits = _mm_set1_epi16(short(0xf800));
    const __m128i surrogate = _mm_set1_epi16(short(0xd800));
    for (; end - p >= 8; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i escapes = _mm_or_si128(
            _mm_cmplt_epi16(_mm_xor_si128(units, sign), space),
            _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)));
        const __m128i surrogates = _mm_cmpeq_epi16(_mm_and_si128(units, surrogate_bits), surrogate);
        const unsigned hits = unsigned(_mm_movemask_epi8(_mm_or_si128(escapes, surrogates)));
        if (hits != 0)
            return p + lowest_set_bit(hits) / 2; // two mask bits a character
    }
#endif
    while (p != end && !needs_json_care(p->unicode()))
        ++p;
    return p;
}

// Appends the escape of `c`, one that needs it: the short forms where JSON has one, \u00xx with
// lower-case hex for the other controls. Returns the end of what was written (at most six
// characters, as QChar or as bytes).
template <typename Out>
Out *append_json_escape(ushort c, Out *out)
{
    static const char hex[] = "0123456789abcdef";
    const auto put = [&out](char ascii) { *out++ = Out(ushort(ascii)); };
    put('\\');
    switch (c) {
    case '"':
        put('"');
        break;
    case '\\':
        put('\\');
        break;
    case '\b':
        put('b');
        break;
    case '\f':
        put('f');
        break;
    case '\n':
        put('n');
        break;
    case '\r':
        put('r');
        break;
    case '\t':
        put('t');
        break;
    default:
        put('u');
        put('0');
        put('0');
        put(hex[c >> 4]);
        put(hex[c & 0xf]);
    }
    return out;
}

// The inside of one JSON string, in the file's encoding: the text with its escapes, every other
// character as it is (U+007F and U+2028 included). The text is escaped first and encoded
// afterwards, because in a multi-byte encoding a trailing byte can look like a backslash or a
// quote. The escapes are ASCII, which every system encoding holds, so the escaped text is
// encodable exactly when the text is.
//
// Half a surrogate pair is refused by UTF-8, but some codecs let it through (one holds a high
// surrogate at the very end back, waiting for its pair, and reports nothing). The export has
// always written '?' in its place then, as the text's UTF-8 form has it; whether the text is
// refused is still decided on the text itself. `scratch` is reused from text to text.
bool encode_json_string(QTextCodec *codec, const QString &text, std::vector<QChar> *scratch, QByteArray *out)
{
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    const QChar *next = find_json_care(p, end);
    if (next == end)
        return encode(codec, text, out);
    std::size_t used = 0;
    bool unpaired = false;
    for (;;) {
        const std::size_t span = std::size_t(next - p);
        if (scratch->size() < used + span + 6) // the span and one escape
            scratch->resize(std::max(scratch->size() * 2, used + span + 6));
        QChar *dst = std::copy(p, next, scratch->data() + used);
        if (next == end) {
            used = std::size_t(dst - scratch->data());
            break;
        }
        const ushort c = next->unicode();
        if (QChar::isHighSurrogate(c) && next + 1 != end && next[1].isLowSurrogate()) {
            *dst++ = next[0];
            *dst++ = next[1];
            p = next + 2;
        } else if (QChar::isSurrogate(c)) {
            *dst++ = QLatin1Char('?');
            unpaired = true;
            p = next + 1;
        } else {
            dst = append_json_escape(c, dst);
            p = next + 1;
        }
        used = std::size_t(dst - scratch->data());
        next = find_json_care(p, end);
    }
    QByteArray ignored;
    if (unpaired && !encode(codec, text, &ignored))
        return false;
    return encode(codec, scratch->data(), int(used), out);
}

// ASCII that goes into a JSON string as it is.
inline bool plain_json_ascii(ushort c)
{
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// The inside of one JSON string in UTF-8, appended to `out` straight from the text's UTF-16:
// the same bytes as escaping first and encoding with the UTF-8 codec afterwards, without the
// copies in between. False, with `out` as it was, when the text holds half a surrogate pair,
// which UTF-8 cannot represent.
bool append_json_utf8(const QString &text, QByteArray *out)
{
    const int start = out->size();
    // Three bytes a character is enough for everything but the \u00xx escapes, which make room
    // for themselves.
    out->resize(start + 3 * text.size());
    char *base = out->data();
    char *dst = base + start;
    char *limit = base + out->size();
    const ushort *p = text.utf16();
    const ushort *const end = p + text.size();
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
#endif
    while (p != end) {
#if defined(__SSE2__) || defined(_M_X64)
        // Runs of plain ASCII, sixteen characters a step. Narrowing to bytes saturates everything
        // above U+00FF to 0xFF, so no other character can pass for a quote or a backslash, and a
        // signed compare finds the controls and everything above ASCII in one go.
        while (end - p >= 16) {
            const __m128i bytes = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8)));
            // Sixteen bytes fit: three bytes of room are left for each character still to come.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), bytes);
            const unsigned stops = unsigned(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmplt_epi8(bytes, space),
                             _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)))));
            if (stops != 0) {
                const int run = lowest_set_bit(stops);
                dst += run;
                p += run;
                break;
            }
            dst += 16;
            p += 16;
        }
        if (p == end)
            break;
#endif
        // One at a time up to the next plain ASCII (or to the end, for what is too short for a step).
        do {
            const ushort c = *p++;
            if (c < 0x80) {
                if (plain_json_ascii(c)) {
                    *dst++ = char(c);
                    continue;
                }
                if (limit - dst < 6 + 3 * (end - p)) {
                    const qptrdiff at = dst - base;
                    out->resize(out->size() + 6 + out->size() / 2);
                    base = out->data();
                    dst = base + at;
                    limit = base + out->size();
                }
                dst = append_json_escape(c, dst);
            } else if (c < 0x800) {
                *dst++ = char(0xc0 | (c >> 6));
                *dst++ = char(0x80 | (c & 0x3f));
            } else if (!QChar::isSurrogate(c)) {
                *dst++ = char(0xe0 | (c >> 12));
                *dst++ = char(0x80 | ((c >> 6) & 0x3f));
                *dst++ = char(0x80 | (c & 0x3f));
            } else if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p)) {
                const uint code = QChar::surrogateToUcs4(c, *p++);
                *dst++ = char(0xf0 | (code >> 18));
                *dst++ = char(0x80 | ((code >> 12) & 0x3f));
                *dst++ = char(0x80 | ((code >> 6) & 0x3f));
                *dst++ = char(0x80 | (code & 0x3f));
            } else {
                out->resize(start);
                return false;
            }
        } while (p != end && (end - p < 16 || !plain_json_ascii(*p)));
    }
    out->resize(int(dst - base));
    return true;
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

// Gathers small pieces into blocks of about a megabyte for the device; large ones pass as they
// are. The block's buffer is kept from one block to the next.
class Sink
{
public:
    explicit Sink(QIODevice &device)
        : m_device(device)
    {
        m_pending.reserve(kBlock + kBlock / 2);
    }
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
        return flush() && write(bytes);
    }
    // The block being gathered, with capacity for `room` more bytes, for a writer that fills it in
    // place; `filled` hands it on once it is full.
    QByteArray &block(qint64 room)
    {
        const qint64 needed = m_pending.size() + room;
        if (m_pending.capacity() < needed)
            m_pending.reserve(int(needed));
        return m_pending;
    }
    bool filled() { return m_pending.size() < kBlock || flush(); }

    // False when the device refused some of what it was given.
    bool finish() { return flush(); }

private:
    static constexpr int kBlock = 1 << 20;

    bool flush()
    {
        if (m_pending.isEmpty())
            return !m_failed;
        const bool ok = write(m_pending);
        m_pending.resize(0); // keeps the reserved buffer
        return ok;
    }
    bool write(const QByteArray &bytes)
    {
        m_failed = m_failed || m_device.write(bytes) != bytes.size();
        return !m_failed;
    }

    QIODevice &m_device;
    QByteArray m_pending;
    bool m_failed = false;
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

// Whether `bytes` are UTF-8 that QString::fromUtf8() takes as they are, so that decoding and
// encoding again would give the same bytes: well formed (no overlong forms, no surrogates, nothing
// beyond U+10FFFF) and not starting with a byte order mark, which the decoder drops.
bool plain_utf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *const end = p + bytes.size();
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    const auto follows = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (p != end) {
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (w & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
        } else if (c < 0xC2) {
            return false; // a continuation byte, or the lead of an overlong form
        } else if (c < 0xE0) {
            if (end - p < 2 || !follows(p[1]))
                return false;
            p += 2;
        } else if (c < 0xF0) {
            if (end - p < 3 || !follows(p[1]) || !follows(p[2]) || (c == 0xE0 && p[1] < 0xA0)
                || (c == 0xED && p[1] > 0x9F))
                return false;
            p += 3;
        } else if (c < 0xF5) {
            if (end - p < 4 || !follows(p[1]) || !follows(p[2]) || !follows(p[3]) || (c == 0xF0 && p[1] < 0x90)
                || (c == 0xF4 && p[1] > 0x8F))
                return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

// The inside of one JSON string appended straight from text that is plain UTF-8: the bytes as
// they are but for the escapes, which are ASCII, so that no byte of a longer character is taken
// for one.
void append_json_bytes(const QByteArray &utf8, QByteArray *out)
{
    const char *p = utf8.constData();
    const char *const end = p + utf8.size();
    while (p != end) {
        const char *run = p;
        while (run != end && !needs_json_care(static_cast<unsigned char>(*run)))
            ++run;
        out->append(p, int(run - p));
        if (run == end)
            break;
        char escape[6];
        out->append(escape, int(append_json_escape(static_cast<unsigned char>(*run), escape) - escape));
        p = run + 1;
    }
}

// Writes one document, text by text.
class DocumentWriter
{
public:
    DocumentWriter(QIODevice &device, Format format, QTextCodec *codec, QString *unencodable)
        : m_sink(device)
        , m_format(format)
        , m_codec(codec)
        , m_utf8_codec(codec->mibEnum() == kUtf8Mib)
        , m_unencodable(unencodable)
    {}

    WriteResult add(const QString &text)
    {
        const WriteResult result = write(text);
        if (result == WriteResult::Written)
            ++m_count;
        return result;
    }

    // A text as the store keeps it. Plain UTF-8 goes into a UTF-8 file as it is; anything else
    // takes the way through QString, as it always has.
    WriteResult add_utf8(const QByteArray &utf8)
    {
        if ((m_format != Format::Csv && !m_utf8_codec) || !plain_utf8(utf8))
            return add(QString::fromUtf8(utf8.constData(), utf8.size()));
        bool ok = true;
        switch (m_format) {
        case Format::None:
            break;
        case Format::Csv:
            ok = write_csv_row(m_sink, utf8);
            break;
        case Format::Text:
            ok = (m_count == 0 || m_sink.put("\n", 1)) && m_sink.put(utf8);
            break;
        case Format::Json: {
            QByteArray &block = m_sink.block(8 + qint64(utf8.size()));
            block.append(m_count == 0 ? "[\n    \"" : ",\n    \"", 7);
            append_json_bytes(utf8, &block);
            block.append('"');
            ok = m_sink.filled();
            break;
        }
        }
        if (!ok)
            return WriteResult::DeviceFailed;
        ++m_count;
        return WriteResult::Written;
    }

    // Hands on what is gathered without ending the document.
    void flush() { m_sink.finish(); }

    WriteResult finish()
    {
        if (m_format == Format::Json && !m_sink.put(m_count == 0 ? QByteArrayLiteral("[]") : QByteArrayLiteral("\n]")))
            return WriteResult::DeviceFailed;
        return m_sink.finish() ? WriteResult::Written : WriteResult::DeviceFailed;
    }

private:
    WriteResult write(const QString &text)
    {
        const bool first = m_count == 0;
        switch (m_format) {
        case Format::None:
            return WriteResult::Written;
        case Format::Csv:
            return write_csv_row(m_sink, text.toUtf8()) ? WriteResult::Written : WriteResult::DeviceFailed;
        case Format::Json:
            if (m_utf8_codec) {
                QByteArray &block = m_sink.block(8 + 3 * qint64(text.size()));
                const int mark = block.size();
                block.append(first ? "[\n    \"" : ",\n    \"", 7);
                if (!append_json_utf8(text, &block)) {
                    block.truncate(mark);
                    *m_unencodable = first_unencodable(m_codec, text);
                    return WriteResult::Unencodable;
                }
                block.append('"');
                return m_sink.filled() ? WriteResult::Written : WriteResult::DeviceFailed;
            }
            break;
        case Format::Text:
            break;
        }
        QByteArray encoded;
        const bool encodable = m_format == Format::Json ? encode_json_string(m_codec, text, &m_scratch, &encoded)
                                                        : encode(m_codec, text, &encoded);
        if (!encodable) {
            *m_unencodable = first_unencodable(m_codec, text);
            return WriteResult::Unencodable;
        }
        bool ok;
        if (m_format == Format::Text)
            ok = (first || m_sink.put("\n", 1)) && m_sink.put(encoded);
        else
            ok = m_sink.put(first ? "[\n    \"" : ",\n    \"", 7) && m_sink.put(encoded) && m_sink.put("\"", 1);
        return ok ? WriteResult::Written : WriteResult::DeviceFailed;
    }

    Sink m_sink;
    const Format m_format;
    QTextCodec *const m_codec;
    const bool m_utf8_codec;
    QString *const m_unencodable;
    std::vector<QChar> m_scratch;
    int m_count = 0;
};

// Encodes and writes the texts on a thread of its own, a batch at a time, so that reading the
// next texts (the caller's source: the store, for a save) overlaps encoding and writing the ones
// before. At most kMaxQueued bytes of texts wait for the writer.
class Pipeline
{
public:
    Pipeline(QIODevice &device, Format format, QTextCodec *codec)
        : m_writer(device, format, codec, &m_unencodable)
    {}
    // A cancelled or failed document: the batch in hand stops at its next text, the rest is
    // dropped.
    ~Pipeline() { m_stop = true; }
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    // False once the writer has stopped with a failure; result() tells which.
    bool add(const QString &text)
    {
        m_batch.push_back({QByteArray(), text, false});
        return added(2 * qint64(text.size()));
    }
    bool add(const QByteArray &utf8)
    {
        m_batch.push_back({utf8, QString(), true});
        return added(utf8.size());
    }

    // Waits for everything to be written.
    WriteResult finish()
    {
        if (!send())
            return result();
        m_thread.post([this] {
            const WriteResult end = m_stop || m_failed ? WriteResult::Written : m_writer.finish();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_result == WriteResult::Written)
                m_result = end;
            m_finished = true;
            m_room.notify_all();
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [this] { return m_finished; });
        return m_result;
    }

    WriteResult result()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_result;
    }
    // The refused character, once result() says Unencodable.
    QString unencodable()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_unencodable;
    }

private:
    struct Item {
        QByteArray utf8;
        QString text;
        bool is_utf8;
    };
    static constexpr qint64 kBatchBytes = 1 << 20;
    static constexpr std::size_t kBatchTexts = 256;
    static constexpr qint64 kMaxQueued = 32 << 20;

    bool added(qint64 bytes)
    {
        m_batch_bytes += bytes;
        if (m_batch_bytes < kBatchBytes && m_batch.size() < kBatchTexts)
            return true;
        return send();
    }

    bool send()
    {
        if (m_batch.empty())
            return result() == WriteResult::Written;
        const qint64 bytes = m_batch_bytes;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_room.wait(lock, [this] { return m_result != WriteResult::Written || m_queued < kMaxQueued; });
            if (m_result != WriteResult::Written)
                return false;
            m_queued += bytes;
        }
        auto batch = std::make_shared<std::vector<Item>>(std::move(m_batch));
        m_batch.clear();
        m_batch_bytes = 0;
        m_thread.post([this, batch, bytes] {
            WriteResult outcome = WriteResult::Written;
            try {
                for (const Item &item : *batch) {
                    if (m_stop || m_failed)
                        break;
                    outcome = item.is_utf8 ? m_writer.add_utf8(item.utf8) : m_writer.add(item.text);
                    if (outcome != WriteResult::Written) {
                        m_failed = true;
                        m_writer.flush(); // what came before the failure, as a caller may look at it
                        break;
                    }
                }
            } catch (const std::exception &) {
                // Out of memory while encoding: the document cannot be made, and the caller,
                // waiting for room, must hear so.
                m_failed = true;
                outcome = WriteResult::DeviceFailed;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queued -= bytes;
            if (outcome != WriteResult::Written && m_result == WriteResult::Written)
                m_result = outcome;
            m_room.notify_all();
        });
        return true;
    }

    // Touched by the writer's thread only, but for m_unencodable, which is read under the mutex
    // once the result says so.
    QString m_unencodable;
    DocumentWriter m_writer;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};

    std::vector<Item> m_batch; // the caller's side
    qint64 m_batch_bytes = 0;

    std::mutex m_mutex;
    std::condition_variable m_room;
    qint64 m_queued = 0;
    WriteResult m_result = WriteResult::Written;
    bool m_finished = false;
    JobThread m_thread; // the last member: it ends before anything it uses
};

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

namespace {

// The texts of `next` (QString or UTF-8 bytes) through the pipeline into one document.
template <typename Text>
WriteResult write_through_pipeline(QIODevice &device, Format format, const std::function<bool(Text *)> &next,
                                   QTextCodec *codec, QString *unencodable, const std::atomic<bool> *cancel)
{
    if (format == Format::None)
        return WriteResult::Written;
    Pipeline pipeline(device, format, codec);
    Text text;
    bool going = true;
    while (going && next(&text)) {
        if (cancel && cancel->load())
            return WriteResult::Cancelled;
        going = pipeline.add(text);
    }
    const WriteResult result = going ? pipeline.finish() : pipeline.result();
    if (result == WriteResult::Unencodable)
        *unencodable = pipeline.unencodable();
    return result;
}

} // namespace

WriteResult write_document(QIODevice &device, Format format, const TextSource &next, QTextCodec *codec,
                           QString *unencodable, const std::atomic<bool> *cancel)
{
    return write_through_pipeline(device, format, next, codec, unencodable, cancel);
}

WriteResult write_document_utf8(QIODevice &device, Format format, const Utf8Source &next, QTextCodec *codec,
                                QString *unencodable, const std::atomic<bool> *cancel)
{
    return write_through_pipeline(device, format, next, codec, unencodable, cancel);
}

QString json_document(const QStringList &texts)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString ignored;
    write_document(buffer, Format::Json, texts, QTextCodec::codecForMib(kUtf8Mib), &ignored);
    return QString::fromUtf8(buffer.data());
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
