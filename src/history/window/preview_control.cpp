#include "history/window/preview_control.h"

#include "history/core/history_core.h"
#include "history/list/entry_view.h"
#include "history/list/history_model.h"
#include "history/list/preview_text.h"
#include "history/window/preview_window.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

namespace history {

PreviewControl::PreviewControl(HistoryCore *core, EntryView *list, QLineEdit *search_field, QWidget *window)
    : QObject(window)
    , m_core(core)
    , m_list(list)
    , m_search_field(search_field)
    , m_window(window)
{
    connect(m_list, &EntryView::preview_requested, this, &PreviewControl::preview);
    connect(m_list, &EntryView::tooltip_requested, this, &PreviewControl::tooltip);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &PreviewControl::context_menu);
    m_search_field->installEventFilter(this);
}

void PreviewControl::preview(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const int position = m_core->model()->position_of(index.row());
    if (!m_preview)
        m_preview = new PreviewWindow(m_window);
    m_preview->show_reading();
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
    const quint64 request = ++m_request;
    m_core->read_preview(position, m_bounds, [this, request](const HistoryCore::Preview &answer) {
        if (request == m_request && m_preview)
            m_preview->show_preview(answer, QDateTime::currentDateTime());
    });
}

PreviewWindow *PreviewControl::window() const
{
    return m_preview;
}

void PreviewControl::tooltip(const QModelIndex &index)
{
    const int position = m_core->model()->position_of(index.row());
    const qint64 key = m_core->model()->key_at(position);
    m_core->read_times({position}, [this, key](const HistoryCore::CopiedTimes &times) {
        // No time known: no tooltip.
        const QString text = times && times->front()
            ? copied_phrase(QDateTime::fromMSecsSinceEpoch(*times->front()), QDateTime::currentDateTime())
            : QString();
        m_list->show_tooltip(key, text);
        emit tooltip_answered(key, text);
    });
}

void PreviewControl::context_menu(const QPoint &at)
{
    const QPersistentModelIndex index(m_list->indexAt(at));
    if (!index.isValid())
        return;
    auto *menu = new QMenu(m_list);
    menu->setObjectName(QStringLiteral("entry_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Preview"), this, [this, index] { preview(index); });
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

bool PreviewControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F3 && key->modifiers() == Qt::NoModifier) {
            preview(m_list->currentIndex());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace history
