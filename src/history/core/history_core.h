#pragma once

#include "history/export/export_writers.h"
#include "history/list/display_text.h"
#include "history/list/preview_text.h"
#include "history/store/history_store.h"
#include "history/store/store_owner.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextCodec;
class QTimer;

namespace history {

class HistoryModel;
class Searcher;
class StoreReader;

// Where the program keeps its history unless told otherwise: the folder "database" of the
// working folder, the file clipboard.db in it.
QString default_store_folder();

// The history without its window: the store's owner and the readers that work beside it, the
// list's model over them, and the rules of what a command reads, deletes and saves. The window
// asks, waits where it must, and shows; everything that decides lives here.
//
// Answers come on this object's thread through its event loop, never before the call that asks
// for them has returned.
class HistoryCore : public QObject
{
    Q_OBJECT

public:
    explicit HistoryCore(const QString &directory = default_store_folder(), QObject *parent = nullptr);
    ~HistoryCore() override;

    // The store's file as another start of the program names it (absolute, '/' separators).
    static QString store_location(const QString &directory = default_store_folder());

    HistoryModel *model() const { return m_model.get(); }
    StoreOwner *owner() const { return m_owner.get(); }
    Searcher *searcher() const { return m_searcher.get(); }

    // Start: opens the store and takes over the texts that an earlier run captured but could not
    // store, so that they are written before anything is read. Ready: load() next. Waiting:
    // another program holds the store; reading is tried again by itself until it works. Broken:
    // the store cannot be used (its line is written); captures are kept all the same.
    enum class Opened { Ready, Waiting, Broken };
    Opened open();

    // Reads the store and replaces the list; captures made after the read follow in the order
    // they were made. A failed read is tried again by itself, and note() says so meanwhile.
    void load();
    bool loading() const { return m_loads_in_flight > 0; }
    // What the window says above the list: the history still being read, texts waiting for the
    // database. Empty when all is well.
    QString note() const;

    // A captured text. Once it is in the file of pending texts, its entry is appended (shown
    // while a filter is on when `shown` says so of the text then) and `journaled` is called with
    // its key; then its write is queued. A text that cannot be kept calls `refused` with the
    // reason. Both come later, through the event loop, in the order of the captures: the text is
    // converted and written to that file off this thread. `copied_at`: the moment the clipboard
    // changed (milliseconds since the epoch), stored with the row.
    void capture(const QString &text, std::function<bool(const QString &)> shown, std::function<void(Key)> journaled,
                 std::function<void(const QString &)> refused, qint64 copied_at);

    // The full texts of the entries at these positions of the whole list, in that order: nullopt
    // for an entry whose row another program deleted. nullopt as a whole when the store could
    // not be read (its line is written).
    using FullTexts = std::optional<std::vector<std::optional<QString>>>;
    void read_texts(const std::vector<int> &positions, std::function<void(const FullTexts &)> done);

    // When the entries at these positions were copied (milliseconds since the epoch), in that
    // order: nullopt for one stored without its time (before times were kept, or taken over from
    // an earlier run's file of pending texts) or deleted by another program. nullopt as a whole
    // when the store could not be read. Read beside the screen's reads, not behind the writes.
    using CopiedTimes = std::optional<std::vector<std::optional<qint64>>>;
    void read_times(const std::vector<int> &positions, std::function<void(const CopiedTimes &)> done);

    // The preview of the entry at `position`: its beginning (see PreviewBounds) and the counts of
    // the whole text, made on the store's thread, with when it was copied where that is known.
    struct Preview {
        enum class State { Shown, Gone, Failed };
        State state = State::Failed;
        PreviewText text;
        std::optional<qint64> copied_at;
        QString error; // Failed: the engine's message (its line is written)
    };
    void read_preview(int position, const PreviewBounds &bounds, std::function<void(const Preview &)> done);

    // Deletes the entries at these positions (in selection order): the oldest copies of their
    // texts leave the store in one transaction, or nothing does. `done` gets the store's answer;
    // apply_removal() then takes the entries out of the list.
    void remove(const std::vector<int> &positions, std::shared_ptr<HistoryStore::Progress> progress,
                std::function<void(const StoreOwner::Removed &)> done);
    void apply_removal(const std::vector<int> &positions, const StoreOwner::Removed &removed);

    // Every position of the whole list, in order.
    std::vector<int> all_positions() const;
    // The positions of these entries (keys noted before the list was replaced), in that order;
    // -1 for one that is not there any more.
    std::vector<int> positions_of(const std::vector<Key> &keys) const;
    std::vector<Key> keys_at(const std::vector<int> &positions) const;

    // A save of the entries at `positions` (-1: an entry that is gone) to `path`, on the store's
    // thread: written to a temporary file and put in place only when complete.
    struct Save {
        std::atomic<qint64> done{0};
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        exporting::WriteResult result = exporting::WriteResult::DeviceFailed;
        QString unencodable;
        QString error;
        int gone = 0;
    };
    std::shared_ptr<Save> save(const QString &path, exporting::Format format, const std::vector<int> &positions,
                               QTextCodec *codec);

    // The ending: captures not stored yet, stored at once from now on.
    int pending_count() const;
    void hurry();
    // Says in the log (and on standard output, for what is lost) what `left` captures become.
    void report_left_at_end(int left);
    // For endings that cannot run the event loop any more: blocks until what is left is stored
    // or `timeout_ms` has passed.
    void save_what_is_left(int timeout_ms);

    // A capture's answer from the store: stored, or not (yet), with the reason and whether only
    // memory holds it.
    struct Answer {
        bool saved = false;
        QString failure;
        bool in_memory_only = false;
    };

signals:
    // The list was replaced by a load. `shown_before`: the keys a filter showed before, ascending.
    void reloaded(const std::vector<history::Key> &shown_before);
    // The list changed by a capture or a deletion.
    void entries_changed();
    void note_changed();
    void capture_answered(history::Key capture, const history::HistoryCore::Answer &answer);

private:
    void load_failed(const QString &message);

    std::unique_ptr<StoreOwner> m_owner;
    std::unique_ptr<StoreReader> m_reader;
    std::unique_ptr<Searcher> m_searcher;
    std::unique_ptr<HistoryModel> m_model;
    QTimer *m_load_retry = nullptr;
    int m_loads_in_flight = 0;
    int m_load_failures = 0;
    QString m_load_error;
    QString m_write_error; // while writes fail
};

} // namespace history
