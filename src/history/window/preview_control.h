#pragma once

#include "history/list/preview_text.h"

#include <QObject>
#include <QPointer>

class QLineEdit;
class QModelIndex;
class QPoint;
class QWidget;

namespace history {

class EntryView;
class HistoryCore;
class PreviewWindow;

// Where the list's entries are looked at without being used: the preview of the current entry
// (Space or F3 in the list, F3 in the search field, "Preview" in the list's context menu) and the
// tooltip that says when an entry was copied. Both are read from the store in the background.
class PreviewControl : public QObject
{
    Q_OBJECT

public:
    PreviewControl(HistoryCore *core, EntryView *list, QLineEdit *search_field, QWidget *window);

    // Opens the preview of the entry at `index` of the list (one window, showing the last asked).
    void preview(const QModelIndex &index);
    // How much a preview shows at most (PreviewBounds' own unless changed).
    void set_bounds(const PreviewBounds &bounds) { m_bounds = bounds; }
    // The preview window, once one was opened.
    PreviewWindow *window() const;

signals:
    // The store answered a tooltip's question for entry `key`: `text` is shown when the pointer
    // is still over it; empty when no time is known, and then no tooltip shows.
    void tooltip_answered(qint64 key, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tooltip(const QModelIndex &index);
    void context_menu(const QPoint &at);

    HistoryCore *m_core;
    EntryView *m_list;
    QLineEdit *m_search_field;
    QWidget *m_window;
    QPointer<PreviewWindow> m_preview;
    PreviewBounds m_bounds;
    quint64 m_request = 0; // answers for an earlier preview are dropped
};

} // namespace history
