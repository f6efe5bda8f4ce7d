#include "history/window/search_control.h"

#include "common/sqlite_connection.h"
#include "history/core/history_core.h"
#include "history/list/entry_view.h"
#include "history/list/history_model.h"
#include "history/store/searcher.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <limits>

namespace history {

SearchControl::SearchControl(HistoryCore *core, EntryView *list, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_list(list)
{
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("search_field"));
    m_field->setPlaceholderText(QStringLiteral("Search history (Ctrl+F)"));
    m_field->setClearButtonEnabled(true);
    // A query pasted from a long text is searched for whole (a line edit keeps 32,767 characters
    // by default and cuts the rest without a word).
    m_field->setMaxLength(std::numeric_limits<int>::max());
    m_field->installEventFilter(this);
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("search_count"));
    m_count->hide();
    m_row = new QHBoxLayout;
    m_row->addWidget(m_field, 1);
    m_row->addWidget(m_count);

    connect(m_field, &QLineEdit::textChanged, this, &SearchControl::text_changed);
    connect(m_field, &QLineEdit::returnPressed, this, &SearchControl::entry_chosen);
    connect(m_list, &EntryView::typed, this, [this](const QString &text) {
        m_field->setFocus();
        m_field->insert(text);
    });
    connect(m_core, &HistoryCore::entries_changed, this, [this] {
        if (m_core->model()->filtered())
            show_count();
    });
    // A reload keeps the filter: the entries it showed stay shown at once, and the search runs
    // again for rows that the store holds now and the list did not.
    connect(m_core, &HistoryCore::reloaded, this, [this](const std::vector<Key> &shown_before) {
        if (!m_query.empty()) {
            apply(shown_before);
            start();
        }
    });
}

void SearchControl::focus_and_select()
{
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void SearchControl::make_newest_current()
{
    HistoryModel *model = m_core->model();
    const int rows = model->rowCount();
    if (rows == 0)
        return;
    m_list->selectionModel()->setCurrentIndex(model->index(rows - 1), QItemSelectionModel::ClearAndSelect);
    m_list->scroll_to_end();
}

bool SearchControl::clear()
{
    if (m_field->text().isEmpty())
        return false;
    m_field->clear();
    return true;
}

void SearchControl::text_changed(const QString &text)
{
    m_query = SearchQuery(text);
    if (!m_query.empty()) {
        start();
        return;
    }
    // The whole list again, with the entry that was current still current and in view.
    m_core->searcher()->cancel();
    m_running = false;
    m_count->hide();
    HistoryModel *model = m_core->model();
    if (!model->filtered())
        return;
    const QModelIndex current = m_list->currentIndex();
    const int position = current.isValid() ? model->position_of(current.row()) : -1;
    model->clear_filter();
    if (position >= 0) {
        const QModelIndex again = model->index(position);
        m_list->selectionModel()->setCurrentIndex(again, QItemSelectionModel::ClearAndSelect);
        m_list->scrollTo(again, QAbstractItemView::PositionAtCenter);
    }
}

void SearchControl::start()
{
    // A running search stops at once; this one starts from the whole list.
    if (m_running)
        m_core->searcher()->cancel();
    m_running = true;
    m_total_at_search = m_core->model()->total();
    m_core->searcher()->search(m_query, [this](const Searcher::Result &result) {
        m_running = false;
        if (!result.ok) {
            sqlite::report_error(result.error.message);
            return;
        }
        apply(result.keys);
    });
}

void SearchControl::apply(const std::vector<Key> &keys)
{
    // `keys` ascending. Entries added after the search began were matched when they came.
    HistoryModel *model = m_core->model();
    std::vector<int> positions;
    for (int p = 0; p < model->total(); ++p) {
        const bool later = p >= m_total_at_search;
        if (later ? model->row_of(p) >= 0 : std::binary_search(keys.begin(), keys.end(), model->key_at(p)))
            positions.push_back(p);
    }
    model->set_filter(std::move(positions));
    // The newest match is at the bottom, in view, and current: Enter uses it.
    make_newest_current();
    show_count();
}

void SearchControl::show_count()
{
    m_count->setText(QStringLiteral("%1 of %2").arg(m_core->model()->rowCount()).arg(m_core->model()->total()));
    m_count->show();
}

bool SearchControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift+Enter copies only; Enter (the field's returnPressed) may paste as well.
        if (!(key->modifiers() & Qt::ShiftModifier))
            return QObject::eventFilter(watched, event);
        emit entry_chosen_to_copy();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
            return QObject::eventFilter(watched, event);
        // The keys move through the entries while the field keeps the focus, so that typing goes
        // on and Enter uses the entry moved to. Without a current entry, the newest is first.
        if (m_core->model()->rowCount() == 0)
            return true;
        if (!m_list->currentIndex().isValid())
            make_newest_current();
        else
            QCoreApplication::sendEvent(m_list, event);
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace history
