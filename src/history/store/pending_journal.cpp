#include "history/store/pending_journal.h"

#include "common/private_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace history {

namespace {

constexpr char kLive[4] = {'S', 'P', 'J', '1'};
constexpr char kRetired[4] = {'S', 'P', 'J', '0'};
constexpr int kHeader = 12;
// What a retired record's bytes are overwritten with. A plain array: it is never destroyed, so a
// retirement still works while the program's exit handlers run (the last words of an ending drain
// the store's owner then, after other statics are gone).
constexpr char kZeros[1 << 16] = {};

std::uint32_t crc32(const char *data, qint64 size)
{
    // zlib's CRC-32 (the usual one, as in ZIP and PNG): a copy of 50 MB is checked in a few
    // milliseconds on the window's thread, where a byte-at-a-time table took a quarter second.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt chunk = uInt(std::min<qint64>(size, 1 << 30));
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(data), chunk);
        data += chunk;
        size -= chunk;
    }
    return std::uint32_t(crc);
}

void put32(char *at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (8 * i)) & 0xFF);
}

std::uint32_t get32(const char *at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(static_cast<unsigned char>(at[i])) << (8 * i);
    return value;
}

QString pattern_prefix(const QString &store_file_name)
{
    return store_file_name + QStringLiteral(".pending-");
}

} // namespace

QByteArray PendingJournal::encode(const QByteArray &utf8)
{
    QByteArray record(kHeader + utf8.size(), Qt::Uninitialized);
    std::memcpy(record.data(), kLive, 4);
    put32(record.data() + 4, std::uint32_t(utf8.size()));
    put32(record.data() + 8, crc32(utf8.constData(), utf8.size()));
    std::memcpy(record.data() + kHeader, utf8.constData(), size_t(utf8.size()));
    return record;
}

namespace {

constexpr qint64 kScanChunk = 1 << 20;

// Reads a journal record by record through `read`; see PendingJournal::parse.
class Parser
{
public:
    Parser(qint64 size, const PendingJournal::ReadAt &read, PendingJournal::Parsed *parsed, QString *error)
        : m_size(size)
        , m_read(read)
        , m_parsed(parsed)
        , m_error(error)
    {}

    bool run()
    {
        qint64 at = 0;
        while (at < m_size) {
            QByteArray header;
            if (m_size - at < kHeader) {
                // A header cut short: the last write did not finish.
                break;
            }
            if (!read(at, kHeader, &header))
                return false;
            const bool live = std::memcmp(header.constData(), kLive, 4) == 0;
            const bool retired = !live && std::memcmp(header.constData(), kRetired, 4) == 0;
            const qint64 length = get32(header.constData() + 4);
            if (live || retired) {
                const bool fits = length <= PendingJournal::kMaxText && m_size - at - kHeader >= length;
                if (fits && retired) {
                    at += kHeader + length; // a retired record holds nothing to check
                    continue;
                }
                if (fits) {
                    bool intact = false;
                    if (!read_live(at, length, get32(header.constData() + 8), &intact))
                        return false;
                    if (intact) {
                        at += kHeader + length;
                        continue;
                    }
                }
            } else {
                bool zeros = false;
                if (!only_zeros_from(at, &zeros))
                    return false;
                // An emptied tail is not damage; zeros longer than any record could leave are.
                if (zeros && m_size - at <= kHeader + PendingJournal::kMaxText)
                    break;
                if (zeros) {
                    m_parsed->damage_at = at;
                    break;
                }
            }
            // Damage here, or a last record whose write was cut short: which one, the rest tells.
            qint64 next = -1;
            if (!next_intact(at + 1, &next))
                return false;
            const bool cut_short = (live || retired) && length <= PendingJournal::kMaxText
                && m_size - at - kHeader < length && next < 0;
            if (cut_short)
                break;
            if (m_parsed->damage_at < 0)
                m_parsed->damage_at = at;
            if (next < 0)
                break;
            at = next;
        }
        return true;
    }

private:
    bool read(qint64 offset, qint64 size, QByteArray *bytes)
    {
        if (!m_read(offset, size, bytes, m_error))
            return false;
        if (bytes->size() == size)
            return true;
        if (m_error)
            *m_error = QStringLiteral("the file became shorter while it was read");
        return false;
    }

    // Reads the live record at `at` and keeps it when its checksum holds.
    bool read_live(qint64 at, qint64 length, std::uint32_t crc, bool *intact)
    {
        QByteArray payload;
        if (!read(at + kHeader, length, &payload))
            return false;
        *intact = crc32(payload.constData(), payload.size()) == crc;
        if (*intact)
            m_parsed->live.emplace_back(PendingJournal::Record{at, length, QString()}, std::move(payload));
        return true;
    }

    bool only_zeros_from(qint64 at, bool *zeros)
    {
        *zeros = true;
        QByteArray chunk;
        for (qint64 offset = at; offset < m_size && *zeros; offset += kScanChunk) {
            if (!read(offset, std::min(kScanChunk, m_size - offset), &chunk))
                return false;
            *zeros = std::all_of(chunk.cbegin(), chunk.cend(), [](char c) { return c == 0; });
        }
        return true;
    }

    // The offset of the first live record from `from` on whose checksum holds (-1: none).
    bool next_intact(qint64 from, qint64 *next)
    {
        *next = -1;
        QByteArray chunk;
        for (qint64 offset = from; offset < m_size; offset += kScanChunk) {
            // Each piece overlaps the next by a mark's length less one, so no mark is missed.
            if (!read(offset, std::min(kScanChunk + 3, m_size - offset), &chunk))
                return false;
            const qint64 scanned = std::min(kScanChunk, qint64(chunk.size()));
            for (qint64 i = chunk.indexOf(QByteArray(kLive, 4)); i >= 0 && i < scanned;
                 i = chunk.indexOf(QByteArray(kLive, 4), int(i + 1))) {
                const qint64 at = offset + i;
                QByteArray header;
                if (m_size - at < kHeader)
                    break;
                if (!read(at, kHeader, &header))
                    return false;
                const qint64 length = get32(header.constData() + 4);
                if (length > PendingJournal::kMaxText || m_size - at - kHeader < length)
                    continue;
                QByteArray payload;
                if (!read(at + kHeader, length, &payload))
                    return false;
                if (crc32(payload.constData(), payload.size()) == get32(header.constData() + 8)) {
                    *next = at;
                    return true;
                }
            }
        }
        return true;
    }

    qint64 m_size;
    const PendingJournal::ReadAt &m_read;
    PendingJournal::Parsed *m_parsed;
    QString *m_error;
};

} // namespace

bool PendingJournal::parse(qint64 size, const ReadAt &read, Parsed *parsed, QString *error)
{
    *parsed = Parsed();
    return Parser(size, read, parsed, error).run();
}

PendingJournal::Parsed PendingJournal::parse(const QByteArray &bytes)
{
    Parsed parsed;
    parse(
        bytes.size(),
        [&bytes](qint64 offset, qint64 size, QByteArray *out, QString *) {
            *out = bytes.mid(int(offset), int(size));
            return true;
        },
        &parsed, nullptr);
    return parsed;
}

bool PendingJournal::create(const QString &directory, const QString &store_file_name, QString *error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_directory = directory;
    m_store_file_name = store_file_name;
    m_used = true;
    return open_new_file_locked(error);
}

QString PendingJournal::new_path_locked() const
{
    for (int attempt = 0;; ++attempt) {
        const QString name = pattern_prefix(m_store_file_name)
            + QStringLiteral("%1-%2")
                  .arg(QCoreApplication::applicationPid())
                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString path = QDir(m_directory).filePath(name);
        // A name is never used twice: a record's file name and offset name it for good.
        if ((!QFileInfo::exists(path) && !files::is_link(path)) || attempt >= 8)
            return path;
    }
}

bool PendingJournal::open_new_file_locked(QString *error)
{
    // The folder may have been removed while the program ran: the store's owner makes it again,
    // and so does this (for its owner alone, as the store's owner does).
    if (!QFileInfo::exists(m_directory) && !files::is_link(m_directory)) {
        QDir().mkpath(QFileInfo(QDir::cleanPath(m_directory)).path());
        files::make_private_folder(m_directory, nullptr);
    }
    m_path = new_path_locked();
    if (m_file.open(m_path, true, error) != files::LockedFile::Open::Held)
        return false;
    m_end = 0;
    m_live = 0;
    m_reserved = 0;
    if (!m_file.truncate(0, error))
        return false;
    reserve_locked(kReserve);
    return true;
}

void PendingJournal::reserve_locked(qint64 upto)
{
    // In large steps while there is room, never more than a quarter of what is free (the store
    // needs room too); down to a step of 256 KiB. A failure leaves what was set aside.
    const qint64 available = QStorageInfo(m_directory).bytesAvailable();
    qint64 step = upto - m_reserved;
    if (available >= 0)
        step = std::min(step, available / 4);
    for (; step >= (qint64(256) << 10); step /= 2) {
        if (m_file.reserve(m_reserved + step)) {
            m_reserved += step;
            return;
        }
    }
}

bool PendingJournal::is_open() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.is_open();
}

bool PendingJournal::is_removed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.is_removed();
}

QString PendingJournal::path() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

bool PendingJournal::append(const QByteArray &utf8, Record *record, QString *error)
{
    const QByteArray bytes = encode(utf8);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file.is_open() && (!m_used || m_orphan || !open_new_file_locked(error))) {
        if (error && error->isEmpty())
            *error = QStringLiteral("the file of pending texts is not open");
        return false;
    }
    if (!m_file.write_at(m_end, bytes.constData(), bytes.size(), error)) {
        // Whatever part of it was written is cut off again, so that the next record follows the
        // last whole one.
        m_file.truncate(m_end, nullptr);
        return false;
    }
    *record = Record{m_end, utf8.size(), QFileInfo(m_path).fileName()};
    m_end += bytes.size();
    ++m_live;
    if (!m_orphan && m_reserved - m_end < kReserve / 2)
        reserve_locked(m_end + kReserve);
    return true;
}

bool PendingJournal::retire(const Record &record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return retire_locked(record);
}

bool PendingJournal::retire_locked(const Record &record)
{
    if (!m_file.is_open() || record.offset < 0)
        return false;
    m_live = std::max(0, m_live - 1);
    if (m_live == 0) {
        // Nothing left: emptying the file takes every text out of it at once. Its name goes with
        // it: the file takes another (keeping its hold and, set aside again, its room), or where
        // an open file cannot be renamed, it is removed and the next text starts a new one.
        m_file.truncate(0, nullptr);
        m_end = 0;
        m_reserved = 0;
        const QString next = m_orphan ? QString() : new_path_locked();
        if (!m_orphan && m_file.rename(m_path, next)) {
            m_path = next;
            reserve_locked(kReserve);
        } else {
            m_file.close();
            QFile::remove(m_path);
        }
        return true;
    }
    m_file.write_at(record.offset, kRetired, 4, nullptr);
    qint64 at = record.offset + kHeader;
    qint64 left = record.size;
    while (left > 0) {
        const qint64 chunk = std::min<qint64>(left, qint64(sizeof kZeros));
        if (!m_file.write_at(at, kZeros, chunk, nullptr))
            break;
        at += chunk;
        left -= chunk;
    }
    return false;
}

int PendingJournal::live() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_live;
}

void PendingJournal::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file.is_open())
        return;
    if (m_live == 0) {
        m_file.truncate(0, nullptr);
        QFile::remove(m_path);
    }
    m_file.close();
}

std::vector<PendingJournal::Orphan> PendingJournal::take_orphans(const QString &directory,
                                                                 const QString &store_file_name)
{
    QDir dir(directory);
    const QString prefix = pattern_prefix(store_file_name);
    QFileInfoList candidates = dir.entryInfoList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden,
                                                 QDir::Time | QDir::Reversed);
    std::vector<Orphan> orphans;
    for (const QFileInfo &info : candidates) {
        if (info.fileName().contains(QLatin1String(".damaged-")))
            continue;
        if (files::is_link(info.filePath())) {
            // Not the file of an instance: a link someone put there, to make the program write to
            // (or empty) the file it points to.
            Orphan orphan;
            orphan.problem = QStringLiteral("%1 is a symbolic link, not a file of pending texts; it was left alone")
                                 .arg(QDir::toNativeSeparators(info.filePath()));
            orphans.push_back(std::move(orphan));
            continue;
        }
        auto journal = std::make_shared<PendingJournal>();
        if (journal->m_file.open(info.filePath(), false, nullptr) != files::LockedFile::Open::Held)
            continue; // its instance is still running, or another start took it first
        journal->m_path = info.filePath();
        journal->m_orphan = true;
        QString error;
        const qint64 size = journal->m_file.size(&error);
        Parsed parsed;
        const files::LockedFile &file = journal->m_file;
        if (size < 0
            || !parse(
                size,
                [&file](qint64 offset, qint64 length, QByteArray *bytes, QString *why) {
                    return file.read_at(offset, length, bytes, why);
                },
                &parsed, &error)) {
            Orphan orphan;
            orphan.problem = QStringLiteral("the file of pending texts %1 could not be read: %2")
                                 .arg(QDir::toNativeSeparators(info.filePath()), error);
            orphans.push_back(std::move(orphan));
            continue;
        }
        for (auto &text : parsed.live)
            text.first.file = info.fileName();
        Orphan orphan;
        orphan.texts = std::move(parsed.live);
        if (parsed.damage_at >= 0) {
            // Kept as it is for whoever wants to look at it; its texts live on elsewhere.
            QString aside = info.filePath() + QStringLiteral(".damaged-")
                + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            for (int n = 2; QFileInfo::exists(aside) || files::is_link(aside); ++n)
                aside = info.filePath()
                    + QStringLiteral(".damaged-%1-%2")
                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                          .arg(n);
            const bool moved = QFile::rename(info.filePath(), aside);
            journal->m_file.close();
            orphan.problem = moved
                ? QStringLiteral("the file of pending texts %1 is damaged at byte %2; it was kept as "
                                 "%3, and the %4 intact texts in it were recovered")
                      .arg(QDir::toNativeSeparators(info.filePath()))
                      .arg(parsed.damage_at)
                      .arg(QDir::toNativeSeparators(aside))
                      .arg(orphan.texts.size())
                : QStringLiteral("the file of pending texts %1 is damaged at byte %2 and could not "
                                 "be renamed; the %3 intact texts in it were recovered")
                      .arg(QDir::toNativeSeparators(info.filePath()))
                      .arg(parsed.damage_at)
                      .arg(orphan.texts.size());
            orphans.push_back(std::move(orphan));
            continue;
        }
        if (orphan.texts.empty()) {
            journal->m_file.truncate(0, nullptr);
            QFile::remove(info.filePath());
            journal->m_file.close();
            continue;
        }
        journal->m_live = int(orphan.texts.size());
        journal->m_end = size;
        orphan.journal = std::move(journal);
        orphans.push_back(std::move(orphan));
    }
    return orphans;
}

} // namespace history
