#include "history/core/history_core.h"

#include "common/log.h"
#include "common/platform.h"
#include "common/sqlite_connection.h"
#include "history/export/text_mode_device.h"
#include "history/list/history_model.h"
#include "history/list/store_reader.h"
#include "history/store/searcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <new>

namespace history {

QString default_store_folder()
{
    return QStringLiteral("database");
}

HistoryCore::HistoryCore(const QString &directory, QObject *parent)
    : QObject(parent)
{
    HistoryStore store(directory);
    // Made in the order they are used; members go in reverse: the model and the readers, which
    // ask the owner about captures not stored yet, before the owner.
    m_owner = std::make_unique<StoreOwner>(store);
    m_reader = std::make_unique<StoreReader>(store, m_owner.get());
    m_searcher = std::make_unique<Searcher>(store, m_owner.get());
    m_model = std::make_unique<HistoryModel>(m_reader.get());
    m_load_retry = new QTimer(this);
    m_load_retry->setSingleShot(true);
    connect(m_load_retry, &QTimer::timeout, this, &HistoryCore::load);

    connect(m_owner.get(), &StoreOwner::stored, this, [this](Key capture, Key rowid, quint32 print) {
        m_model->resolve(capture, rowid, print);
        if (!m_write_error.isEmpty())
            emit note_changed();
        emit capture_answered(capture, Answer{true, QString(), false});
    });
    connect(m_owner.get(), &StoreOwner::write_failed, this,
            [this](Key capture, const QString &message, bool episode_start) {
                // One line for each time writing stops working, not one per text or retry.
                if (episode_start)
                    sqlite::report_error(message);
                m_write_error = message;
                emit note_changed();
                emit capture_answered(capture, Answer{false, message, m_owner->in_memory_only(capture)});
            });
    connect(m_owner.get(), &StoreOwner::writes_resumed, this, [this] {
        m_write_error.clear();
        emit note_changed();
    });
}

HistoryCore::~HistoryCore() = default;

QString HistoryCore::store_location(const QString &directory)
{
    const HistoryStore store(directory);
    return QDir::current().absoluteFilePath(directory + QLatin1Char('/') + store.file_name());
}

HistoryCore::Opened HistoryCore::open()
{
    sqlite::Error error;
    const bool usable = m_owner->open(&error);
    if (!usable)
        sqlite::report_error(error.message);
    // Texts that an earlier run captured but could not store are written before anything is
    // read, so that the list shows them in their place.
    QStringList problems;
    const int recovered = m_owner->take_over_pending(&problems);
    if (usable) {
        for (const QString &problem : problems)
            sqlite::report_problem(problem);
    }
    if (recovered > 0)
        logging::info(QStringLiteral("Recovered %1 captured texts that an earlier run had not saved to the database.")
                          .arg(recovered));
    if (usable)
        return Opened::Ready;
    if (error.code != SQLITE_BUSY && error.code != SQLITE_LOCKED)
        return Opened::Broken;
    // Another program holds the store: the history is there, only not readable yet. Its line is
    // written; reading is tried again until it works.
    ++m_load_failures;
    load_failed(error.message);
    return Opened::Waiting;
}

void HistoryCore::load()
{
    m_load_retry->stop();
    ++m_loads_in_flight;
    m_owner->load([this](const StoreOwner::Loaded &loaded) {
        --m_loads_in_flight;
        if (!loaded.ok) {
            // The list keeps what it shows meanwhile. One line for each time reading stops
            // working, not one per try.
            if (m_load_failures++ == 0)
                sqlite::report_error(loaded.error.message);
            load_failed(loaded.error.message);
            return;
        }
        if (m_load_failures > 0) {
            m_load_failures = 0;
            emit note_changed();
        }
        // Captures made after the store was read follow in the order they were made.
        std::vector<Key> keys = loaded.keys;
        for (int p = 0; p < m_model->total(); ++p) {
            if (m_model->key_at(p) < loaded.last_assigned)
                keys.push_back(m_model->key_at(p));
        }
        // A filter keeps filtering: the entries it showed stay shown at once (see reloaded()).
        std::vector<Key> shown;
        if (m_model->filtered()) {
            for (int row = 0; row < m_model->rowCount(); ++row)
                shown.push_back(m_model->key_at(m_model->position_of(row)));
            std::sort(shown.begin(), shown.end());
        }
        m_model->replace_all(std::move(keys), loaded.unchanged);
        m_searcher->forget();
        emit reloaded(shown);
    });
}

void HistoryCore::load_failed(const QString &message)
{
    m_load_error = message;
    emit note_changed();
    // Half a second, then a second, two, and four at most between tries.
    m_load_retry->start(500 * (1 << std::min(m_load_failures - 1, 3)));
}

QString HistoryCore::note() const
{
    QStringList parts;
    if (m_load_failures > 0)
        parts << QStringLiteral("The history is still being read: the database cannot be read at the moment (%1). "
                                "Trying again…")
                     .arg(m_load_error);
    const int waiting = m_write_error.isEmpty() ? 0 : m_owner->pending_count();
    if (waiting > 0) {
        QString text =
            QStringLiteral("%1 copied texts wait to be saved to the database (%2).").arg(waiting).arg(m_write_error);
        const int in_memory = m_owner->in_memory_only_count();
        if (in_memory > 0)
            text += QStringLiteral(" %1 of them could not be written to the file of pending texts either: they are "
                                   "held in memory only and are lost if the program ends before they are saved.")
                        .arg(in_memory);
        parts << text;
    }
    return parts.join(QLatin1Char('\n'));
}

void HistoryCore::capture(const QString &text, std::function<bool(const QString &)> shown,
                          std::function<void(Key)> journaled, std::function<void(const QString &)> refused,
                          qint64 copied_at)
{
    // The texts the list shows look at the whole text (the long view counts what it leaves out):
    // made beside the conversion, off this thread.
    auto texts = std::make_shared<Shown>();
    try {
        // The text is in the file of pending texts before anything else happens to it; its write
        // to the store is queued only after its entry is in the list and `journaled` has run.
        m_owner->append(
            text,
            [this, text, texts, shown = std::move(shown), journaled = std::move(journaled)](Key captured) {
                // Whether a filter shows it is asked now: the filter may have changed since the copy.
                m_model->append(captured, *texts, shown(text));
                journaled(captured);
                m_searcher->forget();
                emit entries_changed();
            },
            refused, [texts, text] { *texts = shown_texts(text); }, copied_at);
    } catch (const std::bad_alloc &) {
        refused(StoreOwner::memory_refusal());
    }
}

void HistoryCore::read_texts(const std::vector<int> &positions, std::function<void(const FullTexts &)> done)
{
    std::vector<std::pair<Key, std::uint32_t>> entries;
    entries.reserve(positions.size());
    for (int p : positions)
        entries.emplace_back(m_model->key_at(p), m_model->fingerprint_at(p));
    m_owner->read_texts(std::move(entries), [done = std::move(done)](const StoreOwner::Texts &result) {
        if (!result.ok) {
            sqlite::report_error(result.error.message);
            done(std::nullopt);
            return;
        }
        std::vector<std::optional<QString>> texts;
        texts.reserve(result.texts.size());
        for (const auto &utf8 : result.texts)
            texts.push_back(utf8 ? std::optional<QString>(QString::fromUtf8(utf8->constData(), utf8->size()))
                                 : std::nullopt);
        done(texts);
    });
}

void HistoryCore::read_times(const std::vector<int> &positions, std::function<void(const CopiedTimes &)> done)
{
    m_reader->times(keys_at(positions), [done = std::move(done)](bool ok, const StoreReader::Times &times) {
        done(ok ? CopiedTimes(times) : std::nullopt);
    });
}

void HistoryCore::read_preview(int position, const PreviewBounds &bounds, std::function<void(const Preview &)> done)
{
    const std::pair<Key, std::uint32_t> entry{m_model->key_at(position), m_model->fingerprint_at(position)};
    StoreOwner *owner = m_owner.get();
    owner->run([owner, entry, bounds, done = std::move(done)](const std::vector<std::pair<Key, QByteArray>> &pending) {
        // The whole text is read, counted and cut here: the window gets only what it shows.
        auto preview = std::make_shared<Preview>();
        sqlite::Error error;
        const bool read = sqlite::guard(
            [&] {
                std::vector<std::optional<QByteArray>> texts;
                if (!owner->read_entry_texts(&entry, 1, pending, &texts, &error))
                    return false;
                if (!texts.front()) {
                    preview->state = Preview::State::Gone;
                    return true;
                }
                preview->text = preview_text(texts.front()->constData(), texts.front()->size(), bounds);
                texts.clear();
                std::vector<std::optional<qint64>> times;
                if (owner->read_entry_times({entry.first}, &times, nullptr))
                    preview->copied_at = times.front();
                preview->state = Preview::State::Shown;
                return true;
            },
            &error);
        if (!read) {
            preview->state = Preview::State::Failed;
            preview->error = error.message;
        }
        // Answered through the owner, which outlives its thread's work.
        QMetaObject::invokeMethod(
            owner,
            [done, preview] {
                if (preview->state == Preview::State::Failed)
                    sqlite::report_error(preview->error);
                done(*preview);
            },
            Qt::QueuedConnection);
    });
}

void HistoryCore::remove(const std::vector<int> &positions, std::shared_ptr<HistoryStore::Progress> progress,
                         std::function<void(const StoreOwner::Removed &)> done)
{
    std::vector<std::pair<Key, std::uint32_t>> selected;
    selected.reserve(positions.size());
    // Where copies of the selected texts may stand, once the fingerprints of the list are known:
    // then the store reads those rows and not every one.
    std::optional<HistoryStore::Candidates> candidates;
    QSet<std::uint32_t> prints;
    bool all_known = m_model->prints_complete();
    for (int p : positions) {
        selected.emplace_back(m_model->key_at(p), m_model->fingerprint_at(p));
        // A capture not stored yet has no fingerprint here: its copies are looked for everywhere.
        all_known = all_known && m_model->key_at(p) >= 0 && m_model->fingerprint_at(p) != 0;
        prints.insert(m_model->fingerprint_at(p));
    }
    if (all_known)
        candidates = HistoryStore::Candidates{m_model->stored_keys_with(prints), m_model->loaded_up_to()};
    m_owner->remove(std::move(selected), std::move(done), std::move(candidates), std::move(progress));
}

void HistoryCore::apply_removal(const std::vector<int> &positions, const StoreOwner::Removed &removed)
{
    // Removed in place: the rest of the list stays on screen as it was.
    m_model->remove_positions(positions);
    m_model->move_keys(removed.deletion.moves);
    m_searcher->forget();
    emit entries_changed();
}

std::vector<int> HistoryCore::all_positions() const
{
    std::vector<int> positions(std::size_t(m_model->total()));
    for (int p = 0; p < m_model->total(); ++p)
        positions[std::size_t(p)] = p;
    return positions;
}

std::vector<int> HistoryCore::positions_of(const std::vector<Key> &keys) const
{
    QHash<Key, std::size_t> wanted;
    for (std::size_t i = 0; i < keys.size(); ++i)
        wanted.insert(keys[i], i);
    std::vector<int> positions(keys.size(), -1);
    for (int p = 0; p < m_model->total() && !wanted.isEmpty(); ++p) {
        const auto it = wanted.find(m_model->key_at(p));
        if (it != wanted.end()) {
            positions[*it] = p;
            wanted.erase(it);
        }
    }
    return positions;
}

std::vector<Key> HistoryCore::keys_at(const std::vector<int> &positions) const
{
    std::vector<Key> keys;
    keys.reserve(positions.size());
    for (int p : positions)
        keys.push_back(m_model->key_at(p));
    return keys;
}

std::shared_ptr<HistoryCore::Save> HistoryCore::save(const QString &path, exporting::Format format,
                                                     const std::vector<int> &positions, QTextCodec *codec)
{
    auto state = std::make_shared<Save>();
    std::vector<std::pair<Key, std::uint32_t>> entries;
    for (int p : positions) {
        if (p >= 0)
            entries.emplace_back(m_model->key_at(p), m_model->fingerprint_at(p));
        else
            ++state->gone; // noted, but deleted by a reload that followed another program's deletion
    }
    StoreOwner *owner = m_owner.get();
    owner->run([state, entries, path, format, codec, owner](const std::vector<std::pair<Key, QByteArray>> &pending) {
        // The window waits for this in its event loop: the end wakes it.
        const auto finish = [state] {
            state->finished = true;
            QMetaObject::invokeMethod(
                qApp, [] {}, Qt::QueuedConnection);
        };
        // Whatever the save runs into (memory, the store) ends it as a failure the window shows.
        sqlite::Error failure;
        const bool ran = sqlite::guard(
            [&] {
                // Written to a temporary file and renamed over the target only when complete, so that a
                // failed, refused or cancelled save never leaves half a file or damages one that was there.
                QSaveFile file(path);
                if (!file.open(QIODevice::WriteOnly)) {
                    state->error = file.errorString();
                    return true;
                }
                // JSON and plain text are text files with the platform's line ending; CSV has its own.
                exporting::TextModeDevice text_file(file, platform::current);
                QIODevice &device = format == exporting::Format::Csv ? static_cast<QIODevice &>(file) : text_file;

                // The texts are read in batches in list order and handed to the writer one by one.
                constexpr std::size_t kBatch = 512;
                std::size_t next = 0;
                std::vector<QByteArray> batch;
                std::size_t in_batch = 0;
                bool read_failed = false;
                const auto fill = [&]() {
                    batch.clear();
                    in_batch = 0;
                    const std::size_t end = std::min(entries.size(), next + kBatch);
                    std::vector<std::optional<QByteArray>> got;
                    sqlite::Error error;
                    if (!owner->read_entry_texts(entries.data() + next, end - next, pending, &got, &error)) {
                        state->error = error.message;
                        read_failed = true;
                        return;
                    }
                    for (auto &text : got) {
                        if (text)
                            batch.push_back(std::move(*text));
                        else
                            ++state->gone;
                    }
                    next = end;
                };
                const auto source = [&](QByteArray *text) {
                    while (in_batch >= batch.size()) {
                        if (read_failed || next >= entries.size())
                            return false;
                        fill();
                    }
                    *text = std::move(batch[in_batch++]);
                    ++state->done;
                    return true;
                };
                state->result = exporting::write_document_utf8(device, format, source, codec, &state->unencodable,
                                                               &state->cancel);
                if (read_failed) {
                    file.cancelWriting();
                    state->result = exporting::WriteResult::DeviceFailed;
                } else if (state->result != exporting::WriteResult::Written || !file.commit()) {
                    if (state->error.isEmpty())
                        state->error = file.errorString();
                    if (state->result == exporting::WriteResult::Written)
                        state->result = exporting::WriteResult::DeviceFailed;
                    file.cancelWriting();
                }
                return true;
            },
            &failure);
        if (!ran) {
            state->result = exporting::WriteResult::DeviceFailed;
            state->error = failure.message;
        }
        finish();
    });
    return state;
}

int HistoryCore::pending_count() const
{
    return m_owner->pending_count();
}

void HistoryCore::hurry()
{
    m_owner->hurry();
}

void HistoryCore::report_left_at_end(int left)
{
    // Said as it is: what a file of pending texts holds is kept for the next start; what only
    // memory held is lost now.
    const int lost = m_owner->in_memory_only_count();
    if (left - lost > 0)
        logging::info(QStringLiteral("%1 captured texts could not be saved to the database before the end; they are "
                                     "kept and will be saved at the next start.")
                          .arg(left - lost));
    if (lost > 0) {
        const QString message = QStringLiteral("%1 captured texts could not be saved to the database before the end, "
                                               "and no file could hold them for the next start; they are lost.")
                                    .arg(lost);
        logging::info(message);
        logging::out(message);
    }
}

void HistoryCore::save_what_is_left(int timeout_ms)
{
    m_owner->drain(timeout_ms);
}

} // namespace history
