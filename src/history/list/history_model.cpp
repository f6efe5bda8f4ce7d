#include "history/list/history_model.h"

#include "history/list/store_reader.h"

#include <QTimer>

#include <algorithm>

namespace history {

namespace {

constexpr int kCacheSize = 4096;
constexpr int kPrintChunk = 4000;
constexpr int kPrintRetryMs = 1000;
constexpr int kRequestSize = 256;
constexpr int kRetryMs = 500;

} // namespace

HistoryModel::HistoryModel(StoreReader *reader, QObject *parent)
    : QAbstractListModel(parent)
    , m_reader(reader)
{}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_filtered ? int(m_shown.size()) : int(m_keys.size());
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const int position = position_of(index.row());
    const Key key = m_keys[std::size_t(position)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const auto it = m_cache.find(key);
        if (it == m_cache.end()) {
            want(key, position);
            return QString();
        }
        it->used = ++m_clock;
        return m_mode == ViewMode::Long ? it->shown.long_text : it->shown.short_text;
    }
    case KeyRole:
        return QVariant::fromValue<qint64>(key);
    case ShownRole:
        return m_cache.contains(key);
    default:
        return QVariant();
    }
}

void HistoryModel::set_view_mode(ViewMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
}

void HistoryModel::replace_all(std::vector<Key> keys, bool same_rows)
{
    beginResetModel();
    // Fingerprints already read stay with their rows when the rows are the same.
    std::vector<std::uint32_t> prints(keys.size(), 0);
    int sorted = 0;
    while (sorted < int(keys.size()) && keys[std::size_t(sorted)] >= 0
           && (sorted == 0 || keys[std::size_t(sorted)] > keys[std::size_t(sorted) - 1]))
        ++sorted;
    for (int i = 0, j = 0; same_rows && i < sorted && j < m_sorted;) {
        const Key now = keys[std::size_t(i)], before = m_keys[std::size_t(j)];
        if (now == before)
            prints[std::size_t(i++)] = m_prints[std::size_t(j++)];
        else if (now < before)
            ++i;
        else
            ++j;
    }
    m_keys = std::move(keys);
    m_prints = std::move(prints);
    // Room for the captures to come, so that one of them never moves a million keys.
    const std::size_t room = m_keys.size() + std::max<std::size_t>(4096, m_keys.size() / 8);
    m_keys.reserve(room);
    m_prints.reserve(room);
    m_sorted = sorted;
    m_loaded_up_to = sorted > 0 ? m_keys[std::size_t(sorted) - 1] : 0;
    m_filtered = false;
    m_shown.clear();
    m_wanted.clear();
    ++m_generation;
    endResetModel();

    m_prints_complete = false;
    const quint64 pass = ++m_print_pass;
    const auto unknown = std::find(m_prints.begin(), m_prints.begin() + sorted, 0u);
    const Key from = unknown == m_prints.begin() + sorted ? m_loaded_up_to
                                                          : m_keys[std::size_t(unknown - m_prints.begin())] - 1;
    QTimer::singleShot(0, this, [this, pass, from] { read_prints(pass, from); });
}

void HistoryModel::read_prints(quint64 pass, Key after)
{
    if (pass != m_print_pass)
        return;
    m_print_from = after;
    if (after >= m_loaded_up_to) {
        m_prints_complete = true;
        return;
    }
    m_reader->fingerprints(after, kPrintChunk, [this, pass](bool ok, const StoreReader::Prints &prints) {
        if (pass != m_print_pass)
            return;
        if (!ok) { // busy elsewhere: again a little later
            QTimer::singleShot(kPrintRetryMs, this, [this, pass] { read_prints(pass, m_print_from); });
            return;
        }
        auto from = m_keys.begin();
        const auto end = m_keys.begin() + m_sorted;
        for (const auto &print : prints) {
            from = std::lower_bound(from, end, print.first);
            if (from != end && *from == print.first)
                m_prints[std::size_t(from - m_keys.begin())] = print.second;
        }
        read_prints(pass, prints.empty() ? m_loaded_up_to : prints.back().first);
    });
}

std::vector<Key> HistoryModel::stored_keys_with(const QSet<std::uint32_t> &prints) const
{
    std::vector<Key> keys;
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] >= 0 && prints.contains(m_prints[i]))
            keys.push_back(m_keys[i]);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void HistoryModel::append(Key key, const Shown &shown, bool visible)
{
    remember(key, shown);
    const int position = int(m_keys.size());
    if (!m_filtered || visible) {
        const int row = rowCount();
        beginInsertRows(QModelIndex(), row, row);
        m_keys.push_back(key);
        m_prints.push_back(0);
        if (m_filtered)
            m_shown.push_back(position);
        endInsertRows();
    } else {
        m_keys.push_back(key);
        m_prints.push_back(0);
    }
}

void HistoryModel::resolve(Key capture, Key rowid, std::uint32_t fingerprint)
{
    // Captures are near the end of the list.
    for (std::size_t i = m_keys.size(); i-- > 0;) {
        if (m_keys[i] == capture) {
            m_keys[i] = rowid;
            m_prints[i] = fingerprint;
            break;
        }
    }
    const auto it = m_cache.find(capture);
    if (it != m_cache.end()) {
        m_cache.insert(rowid, *it);
        m_cache.erase(it);
    }
}

void HistoryModel::remove_positions(std::vector<int> positions)
{
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (positions.empty())
        return;
    m_sorted -= int(std::lower_bound(positions.begin(), positions.end(), m_sorted) - positions.begin());
    // Rows go in descending order, in blocks of neighbours, so that no removal shifts a row still
    // to be removed.
    std::size_t end = positions.size();
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && positions[begin - 1] == positions[begin] - 1)
            --begin;
        const int first = positions[begin], last = positions[end - 1];
        if (m_filtered) {
            const auto lo = std::lower_bound(m_shown.begin(), m_shown.end(), first);
            const auto hi = std::upper_bound(m_shown.begin(), m_shown.end(), last);
            const int row_first = int(lo - m_shown.begin()), row_last = int(hi - m_shown.begin()) - 1;
            if (row_first <= row_last)
                beginRemoveRows(QModelIndex(), row_first, row_last);
            for (Key key : std::vector<Key>(m_keys.begin() + first, m_keys.begin() + last + 1))
                m_cache.remove(key);
            m_keys.erase(m_keys.begin() + first, m_keys.begin() + last + 1);
            m_prints.erase(m_prints.begin() + first, m_prints.begin() + last + 1);
            const auto tail = m_shown.erase(lo, hi);
            const int removed = last - first + 1;
            for (auto it = tail; it != m_shown.end(); ++it)
                *it -= removed;
            if (row_first <= row_last)
                endRemoveRows();
        } else {
            beginRemoveRows(QModelIndex(), first, last);
            for (int p = first; p <= last; ++p)
                m_cache.remove(m_keys[std::size_t(p)]);
            m_keys.erase(m_keys.begin() + first, m_keys.begin() + last + 1);
            m_prints.erase(m_prints.begin() + first, m_prints.begin() + last + 1);
            endRemoveRows();
        }
        end = begin;
    }
}

void HistoryModel::move_keys(const std::vector<KeyMove> &moves)
{
    if (!moves.empty()) {
        // The loaded part is in rowid order no more: a background read still going cannot place
        // its fingerprints (deletions then read every row until the next load).
        if (!m_prints_complete)
            ++m_print_pass;
        m_sorted = 0;
    }
    // Rare and small: a deletion of copies of a text that stands more than once.
    for (const KeyMove &move : moves) {
        const auto it = std::find(m_keys.begin(), m_keys.end(), move.from);
        if (it != m_keys.end())
            *it = move.to;
        const auto cached = m_cache.find(move.from);
        if (cached != m_cache.end()) {
            m_cache.insert(move.to, *cached);
            m_cache.erase(cached);
        }
    }
}

int HistoryModel::row_of(int position) const
{
    if (!m_filtered)
        return position;
    const auto it = std::lower_bound(m_shown.begin(), m_shown.end(), position);
    return it != m_shown.end() && *it == position ? int(it - m_shown.begin()) : -1;
}

void HistoryModel::set_filter(std::vector<int> positions)
{
    beginResetModel();
    m_filtered = true;
    m_shown = std::move(positions);
    endResetModel();
}

void HistoryModel::clear_filter()
{
    if (!m_filtered)
        return;
    beginResetModel();
    m_filtered = false;
    m_shown.clear();
    endResetModel();
}

bool HistoryModel::shown_ready(int first, int last) const
{
    for (int row = std::max(0, first); row <= last && row < rowCount(); ++row) {
        if (!m_cache.contains(m_keys[std::size_t(position_of(row))]))
            return false;
    }
    return true;
}

const Shown *HistoryModel::cached(Key key) const
{
    const auto it = m_cache.constFind(key);
    return it == m_cache.constEnd() ? nullptr : &it->shown;
}

void HistoryModel::remember(Key key, Shown shown) const
{
    if (m_cache.size() >= kCacheSize) {
        // Forget the older half: what is on screen was used last.
        std::vector<quint64> uses;
        uses.reserve(std::size_t(m_cache.size()));
        for (const Cached &c : m_cache)
            uses.push_back(c.used);
        std::nth_element(uses.begin(), uses.begin() + uses.size() / 2, uses.end());
        const quint64 cut = uses[uses.size() / 2];
        for (auto it = m_cache.begin(); it != m_cache.end();)
            it = it->used < cut ? m_cache.erase(it) : std::next(it);
    }
    m_cache.insert(key, Cached{std::move(shown), ++m_clock});
}

void HistoryModel::want(Key key, int position) const
{
    m_wanted.insert(key, position);
    if (m_request_planned)
        return;
    m_request_planned = true;
    // Painting asks row by row; one read serves everything asked during that paint.
    QTimer::singleShot(0, const_cast<HistoryModel *>(this), &HistoryModel::request);
}

void HistoryModel::request()
{
    m_request_planned = false;
    std::vector<Key> keys;
    for (auto it = m_wanted.begin(); it != m_wanted.end() && int(keys.size()) < kRequestSize;) {
        if (!m_in_flight.contains(it.key()) && !m_cache.contains(it.key())) {
            keys.push_back(it.key());
            m_in_flight.insert(it.key(), it.value());
        }
        it = m_wanted.erase(it);
    }
    if (!m_wanted.isEmpty()) {
        m_request_planned = true;
        QTimer::singleShot(0, this, &HistoryModel::request);
    }
    if (keys.empty())
        return;
    const quint64 generation = m_generation;
    m_reader->fetch(std::move(keys), [this, generation](const std::vector<StoreReader::Head> &heads) {
        bool arrived = false;
        bool unread = false;
        for (const StoreReader::Head &head : heads) {
            const int position = m_in_flight.take(head.key);
            if (head.state == StoreReader::Head::Unread) {
                unread = true;
                continue;
            }
            // An entry whose row is gone shows nothing until the next reload drops it.
            remember(head.key, head.state == StoreReader::Head::Found ? head.shown : Shown{});
            arrived = true;
            // The first read of a row tells what text it holds; later reads check it.
            if (generation == m_generation && position < total() && m_keys[std::size_t(position)] == head.key
                && m_prints[std::size_t(position)] == 0)
                m_prints[std::size_t(position)] = head.fingerprint;
        }
        if (unread) // the store is busy elsewhere: the rows ask again a little later
            QTimer::singleShot(kRetryMs, this, [this] {
                if (rowCount() > 0)
                    emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
            });
        if (arrived && rowCount() > 0) {
            emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
            emit texts_arrived();
        }
    });
}

} // namespace history
