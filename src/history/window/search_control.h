#pragma once

#include "history/store/history_store.h"
#include "history/store/text_search.h"

#include <QObject>

#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace history {

class EntryView;
class HistoryCore;

// The search above the list: its field, the "N of M" count beside it, and the filter it puts on
// the list. Typing searches the full texts off the window's thread; the newest match becomes
// current, and Down moves from the field into the list.
class SearchControl : public QObject
{
    Q_OBJECT

public:
    SearchControl(HistoryCore *core, EntryView *list, QObject *parent);

    // The field and the count in a row, for the window's layout (which takes it over).
    QHBoxLayout *row() const { return m_row; }
    QLineEdit *field() const { return m_field; }
    QLabel *count() const { return m_count; }
    // Whether a search is being made or its results applied.
    bool running() const { return m_running; }
    // Whether a new entry with this text is shown while the filter is on.
    bool shows(const QString &text) const { return m_query.empty() || m_query.matches(text); }

    void focus_and_select();
    // The newest entry shown (the bottom one) becomes current, selected and in view.
    void make_newest_current();
    // Empties the field; false when it was empty already.
    bool clear();

signals:
    // Enter in the field: the current entry is to be used.
    void entry_chosen();
    // Shift+Enter in the field: the current entry is to be copied only.
    void entry_chosen_to_copy();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void text_changed(const QString &text);
    void start();
    void apply(const std::vector<Key> &keys);
    void show_count();

    HistoryCore *m_core;
    EntryView *m_list;
    QHBoxLayout *m_row = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_count = nullptr;
    SearchQuery m_query;
    bool m_running = false;
    int m_total_at_search = 0;
};

} // namespace history
