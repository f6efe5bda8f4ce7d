#pragma once

#include "history/list/display_text.h"
#include "history/store/history_store.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

#include <vector>

namespace history {

class StoreReader;

// The list of entries over the history store. It keeps, for every entry, only its key and a
// fingerprint of its text; what the rows on screen show is read from the store when they are
// painted (StoreReader) and kept in a bounded cache, so the list costs about the same with ten
// entries or a million. Full texts are read by key when a command needs them.
//
// Positions count entries in the whole list, in store order. A filter may show only some of
// them; rows of the model are the shown entries, in list order.
class HistoryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        KeyRole = Qt::UserRole + 1, // the entry's Key
        ShownRole,                  // true once the entry's display text has been read
    };

    explicit HistoryModel(StoreReader *reader, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    ViewMode view_mode() const { return m_mode; }
    void set_view_mode(ViewMode mode);

    // --- The whole list.
    int total() const { return int(m_keys.size()); }
    Key key_at(int position) const { return m_keys[std::size_t(position)]; }
    std::uint32_t fingerprint_at(int position) const { return m_prints[std::size_t(position)]; }
    // Replaces every entry (a reload): selections and current entries of views are gone. With
    // `same_rows` (nobody else wrote to the store since the last load), the fingerprints already
    // read stay with their rows; otherwise a row may hold another text now, and they are read again.
    void replace_all(std::vector<Key> keys, bool same_rows = false);
    // Changes with every replace_all.
    quint64 generation() const { return m_generation; }
    // Appends an entry whose texts are known (a capture); `visible` says whether a filter shows it.
    void append(Key key, const Shown &shown, bool visible);
    // A capture reached the store.
    void resolve(Key capture, Key rowid, std::uint32_t fingerprint);
    // Removes entries by position; the others keep their order.
    void remove_positions(std::vector<int> positions);
    // Entries that stay but whose rows were deleted take the keys of removed ones (same text).
    void move_keys(const std::vector<KeyMove> &moves);

    // --- Shown rows.
    int position_of(int row) const { return m_filtered ? m_shown[std::size_t(row)] : row; }
    // The row showing `position`, or -1 when the filter hides it.
    int row_of(int position) const;
    bool filtered() const { return m_filtered; }
    // Shows only the entries at `positions` (ascending).
    void set_filter(std::vector<int> positions);
    void clear_filter();

    // The fingerprints of every entry are read in the background after each load. Once they are
    // all known, a deletion looks for copies of a text only among the entries with its
    // fingerprint (and the rows stored after the load, `loaded_up_to`), instead of in every row.
    bool prints_complete() const { return m_prints_complete; }
    Key loaded_up_to() const { return m_loaded_up_to; }
    // The stored entries' keys whose fingerprint is one of `prints`, ascending.
    std::vector<Key> stored_keys_with(const QSet<std::uint32_t> &prints) const;

    // Whether every one of rows first..last has its display text (no read outstanding).
    bool shown_ready(int first, int last) const;
    // The cached texts of a key, if any.
    const Shown *cached(Key key) const;

signals:
    // Display texts arrived for rows that were painted without them.
    void texts_arrived();

private:
    void want(Key key, int position) const;
    void read_prints(quint64 pass, Key after);
    void request();
    void remember(Key key, Shown shown) const;

    StoreReader *m_reader;
    ViewMode m_mode = ViewMode::Long;
    std::vector<Key> m_keys;
    std::vector<std::uint32_t> m_prints;
    bool m_filtered = false;
    std::vector<int> m_shown;

    struct Cached {
        Shown shown;
        quint64 used;
    };
    mutable QHash<Key, Cached> m_cache;
    mutable quint64 m_clock = 0;
    mutable QHash<Key, int> m_wanted; // key -> its position when it was asked for
    QHash<Key, int> m_in_flight;
    mutable bool m_request_planned = false;
    quint64 m_generation = 0; // changes on every reload: answers for an older list are dropped
    // Entries [0, m_sorted) are stored rows in ascending rowid: the loaded part of the list.
    int m_sorted = 0;
    Key m_loaded_up_to = 0;
    bool m_prints_complete = false;
    quint64 m_print_pass = 0;
    Key m_print_from = 0;
};

} // namespace history
