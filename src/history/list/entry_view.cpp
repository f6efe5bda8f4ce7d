#include "history/list/entry_view.h"

#include "history/list/history_model.h"

#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace history {

EntryView::EntryView(QWidget *parent)
    : QListWidget(parent)
{
    // QListWidget turns the view's own signals into item signals through its item model; with
    // another model those would look for items that do not exist.
    for (const char *signal :
         {SIGNAL(pressed(QModelIndex)), SIGNAL(clicked(QModelIndex)), SIGNAL(doubleClicked(QModelIndex)),
          SIGNAL(activated(QModelIndex)), SIGNAL(entered(QModelIndex))})
        disconnect(this, signal, this, nullptr);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Dragging a selection past the edge would scroll by entries under a selection rectangle
    // measured in pixels; selections across screens are made with Shift instead.
    setAutoScroll(false);
    verticalScrollBar()->setSingleStep(1);
}

void EntryView::set_entries(QAbstractItemModel *model)
{
    QAbstractItemView::setModel(model);
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { relayout(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { relayout(); });
    m_anchor = QPersistentModelIndex();
    relayout();
}

void EntryView::setSelectionModel(QItemSelectionModel *selectionModel)
{
    // Not QListWidget's, which would report current items of its own item model.
    QAbstractItemView::setSelectionModel(selectionModel);
}

QStyleOptionViewItem EntryView::viewOptions() const
{
    QStyleOptionViewItem option = QListView::viewOptions();
    option.features |= QStyleOptionViewItem::WrapText;
    option.textElideMode = Qt::ElideNone;
    // The style (and a theme's "::item" rules) measures and paints items for this widget.
    option.widget = this;
    return option;
}

int EntryView::top_row() const
{
    return verticalScrollBar()->value();
}

int EntryView::row_height(int row) const
{
    const QModelIndex index = model()->index(row, 0);
    const qint64 key = index.data(history::HistoryModel::KeyRole).toLongLong();
    const bool ready = index.data(history::HistoryModel::ShownRole).toBool();
    if (ready) {
        const auto it = m_heights.constFind(key);
        if (it != m_heights.constEnd())
            return *it;
    }
    QStyleOptionViewItem option = viewOptions();
    // The style wraps the text at the option's width only when the rectangle is valid.
    option.rect = QRect(0, 0, viewport()->width(), 1);
    const int height = std::max(1, itemDelegate(index)->sizeHint(option, index).height());
    if (ready)
        m_heights.insert(key, height);
    return height;
}

void EntryView::place() const
{
    if (!m_dirty)
        return;
    m_dirty = false;
    m_placed.clear();
    if (!model())
        return;
    const int rows = model()->rowCount(rootIndex());
    const int bottom = viewport()->height();
    int y = 0;
    for (int row = std::max(0, top_row()); row < rows && y < bottom; ++row) {
        const int h = row_height(row);
        m_placed.push_back({row, y, h});
        y += h;
    }
}

void EntryView::relayout()
{
    m_dirty = true;
    updateGeometries();
    viewport()->update();
}

int EntryView::top_for_bottom(int row) const
{
    const int space = viewport()->height();
    int top = row;
    int used = row_height(row);
    while (top > 0) {
        const int h = row_height(top - 1);
        if (used + h > space)
            break;
        used += h;
        --top;
    }
    return top;
}

void EntryView::doItemsLayout()
{
    m_dirty = true;
    QAbstractItemView::doItemsLayout();
}

void EntryView::updateGeometries()
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const int last_top = rows > 0 ? top_for_bottom(rows - 1) : 0;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, last_top);
    m_dirty = true;
    place();
    bar->setPageStep(std::max(1, int(m_placed.size()) - 1));
    bar->setSingleStep(1);
    QAbstractItemView::updateGeometries();
}

void EntryView::scrollContentsBy(int, int)
{
    m_dirty = true;
    viewport()->update();
}

void EntryView::resizeEvent(QResizeEvent *event)
{
    m_heights.clear();
    QAbstractItemView::resizeEvent(event);
    relayout();
}

void EntryView::changeEvent(QEvent *event)
{
    // Heights depend on the font and on the style sheet a theme sets.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_heights.clear();
        relayout();
    }
    QListWidget::changeEvent(event);
}

QRect EntryView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || !model())
        return QRect();
    place();
    const int width = viewport()->width();
    for (const Placed &p : m_placed) {
        if (p.row == index.row())
            return QRect(0, p.top, width, p.height);
    }
    // Off screen: a rectangle above or below the viewport, a line per entry away from it.
    const int line = fontMetrics().height();
    if (index.row() < top_row())
        return QRect(0, -(top_row() - index.row()) * line, width, line);
    const int after = m_placed.empty() ? 0 : index.row() - m_placed.back().row;
    return QRect(0, viewport()->height() + (after - 1) * line, width, line);
}

int EntryView::first_visible_row() const
{
    place();
    return m_placed.empty() ? -1 : m_placed.front().row;
}

int EntryView::last_visible_row() const
{
    place();
    return m_placed.empty() ? -1 : m_placed.back().row;
}

void EntryView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || !model())
        return;
    const int row = index.row();
    place();
    int top = top_row();
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = top_for_bottom(row);
        break;
    case PositionAtCenter: {
        const int half = viewport()->height() / 2;
        top = row;
        int used = row_height(row) / 2;
        while (top > 0 && used + row_height(top - 1) <= half)
            used += row_height(--top);
        break;
    }
    case EnsureVisible: {
        if (row < top) {
            top = row;
            break;
        }
        const int bottom = viewport()->height();
        for (const Placed &p : m_placed) {
            if (p.row == row) {
                if (p.top + p.height > bottom && p.top > 0)
                    top = top_for_bottom(row);
                break;
            }
        }
        if (m_placed.empty() || row > m_placed.back().row)
            top = top_for_bottom(row);
        break;
    }
    }
    verticalScrollBar()->setValue(top);
}

void EntryView::scroll_to_end()
{
    if (model() && model()->rowCount(rootIndex()) > 0)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QModelIndex EntryView::indexAt(const QPoint &point) const
{
    if (!model())
        return QModelIndex();
    place();
    for (const Placed &p : m_placed) {
        if (point.y() >= p.top && point.y() < p.top + p.height && point.x() >= 0 && point.x() < viewport()->width())
            return model()->index(p.row, 0, rootIndex());
    }
    return QModelIndex();
}

void EntryView::keyboardSearch(const QString &search)
{
    // Jumping to an entry by its first letters would read every entry's text; typed text goes to
    // the window instead, which searches.
    emit typed(search);
}

QModelIndex EntryView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    if (!model())
        return QModelIndex();
    const int rows = model()->rowCount(rootIndex());
    if (rows == 0)
        return QModelIndex();
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    place();
    const int page = std::max(1, int(m_placed.size()) - 1);
    int to = row;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        to = row < 0 ? 0 : row - 1;
        break;
    case MoveDown:
    case MoveNext:
        to = row + 1;
        break;
    case MovePageUp:
        to = row < 0 ? 0 : row - page;
        break;
    case MovePageDown:
        to = row + page;
        break;
    case MoveHome:
        to = 0;
        break;
    case MoveEnd:
        to = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        to = std::max(row, 0);
        break;
    }
    return model()->index(std::clamp(to, 0, rows - 1), 0, rootIndex());
}

void EntryView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!model() || !selectionModel())
        return;
    place();
    const QRect area = rect.normalized();
    int first = -1, last = -1;
    for (const Placed &p : m_placed) {
        if (p.top + p.height <= area.top() || p.top > area.bottom())
            continue;
        if (first < 0)
            first = p.row;
        last = p.row;
    }
    QItemSelection selection;
    if (first >= 0)
        selection.select(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion EntryView::visualRegionForSelection(const QItemSelection &selection) const
{
    place();
    QRegion region;
    const int width = viewport()->width();
    for (const QItemSelectionRange &range : selection) {
        for (const Placed &p : m_placed) {
            if (p.row >= range.top() && p.row <= range.bottom())
                region += QRect(0, p.top, width, p.height);
        }
    }
    return region;
}

void EntryView::select_range_to(const QModelIndex &index, bool add)
{
    const QModelIndex anchor = m_anchor.isValid() ? QModelIndex(m_anchor) : index;
    const int first = std::min(anchor.row(), index.row()), last = std::max(anchor.row(), index.row());
    const QItemSelection range(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
    selectionModel()->select(
        range, (add ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void EntryView::mousePressEvent(QMouseEvent *event)
{
    const bool extended = selectionMode() == ExtendedSelection;
    if (extended && event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier) && model()) {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid()) {
            setFocus(Qt::MouseFocusReason);
            select_range_to(index, event->modifiers() & Qt::ControlModifier);
            event->accept();
            return;
        }
    }
    QAbstractItemView::mousePressEvent(event);
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = currentIndex();
}

void EntryView::keyPressEvent(QKeyEvent *event)
{
    CursorAction action;
    switch (event->key()) {
    case Qt::Key_Up:
        action = MoveUp;
        break;
    case Qt::Key_Down:
        action = MoveDown;
        break;
    case Qt::Key_PageUp:
        action = MovePageUp;
        break;
    case Qt::Key_PageDown:
        action = MovePageDown;
        break;
    case Qt::Key_Home:
        action = MoveHome;
        break;
    case Qt::Key_End:
        action = MoveEnd;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (currentIndex().isValid() && (event->modifiers() & Qt::ShiftModifier))
            emit entry_copy_triggered(currentIndex());
        else if (currentIndex().isValid())
            emit entry_triggered(currentIndex());
        event->accept();
        return;
    case Qt::Key_Delete:
        emit delete_requested();
        event->accept();
        return;
    case Qt::Key_Space:
    case Qt::Key_F3:
        if (event->modifiers() & ~Qt::KeypadModifier) {
            QAbstractItemView::keyPressEvent(event);
            return;
        }
        if (currentIndex().isValid())
            emit preview_requested(currentIndex());
        event->accept();
        return;
    default:
        QAbstractItemView::keyPressEvent(event);
        return;
    }
    const QModelIndex to = moveCursor(action, event->modifiers());
    if (!to.isValid()) {
        event->accept();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (shift && selectionMode() == ExtendedSelection) {
        if (!m_anchor.isValid())
            m_anchor = currentIndex().isValid() ? currentIndex() : to;
        select_range_to(to, control);
    } else if (control && selectionMode() == ExtendedSelection) {
        selectionModel()->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
    } else {
        selectionModel()->setCurrentIndex(to, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_anchor = to;
    }
    scrollTo(to);
    event->accept();
}

bool EntryView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !isSignalConnected(QMetaMethod::fromSignal(&EntryView::tooltip_requested)))
        return QListWidget::viewportEvent(event);
    const QModelIndex index = indexAt(static_cast<QHelpEvent *>(event)->pos());
    if (index.isValid())
        emit tooltip_requested(index);
    else
        QToolTip::hideText();
    return true;
}

void EntryView::show_tooltip(qint64 key, const QString &text)
{
    const QPoint pointer = QCursor::pos();
    const QPoint at = viewport()->mapFromGlobal(pointer);
    const QModelIndex index = viewport()->rect().contains(at) ? indexAt(at) : QModelIndex();
    if (text.isEmpty() || !index.isValid() || index.data(HistoryModel::KeyRole).toLongLong() != key)
        return;
    QToolTip::showText(pointer, text, viewport(), visualRect(index));
}

void EntryView::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    place();
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    const int width = viewport()->width();
    const QModelIndex current = currentIndex();
    const bool focus = hasFocus() && current.isValid();
    for (const Placed &p : m_placed) {
        const QRect rect(0, p.top, width, p.height);
        if (!rect.intersects(dirty))
            continue;
        const QModelIndex index = model()->index(p.row, 0, rootIndex());
        QStyleOptionViewItem option = viewOptions();
        option.rect = rect;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        if (!isEnabled())
            option.state &= ~QStyle::State_Enabled;
        if (isActiveWindow())
            option.state |= QStyle::State_Active;
        itemDelegate(index)->paint(&painter, option, index);
    }
}

void EntryView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    // Rows measured as one line until their texts came grow now; a list scrolled to its end
    // (the newest entries) stays there.
    QScrollBar *bar = verticalScrollBar();
    const bool at_end = bar->maximum() > 0 && bar->value() == bar->maximum();
    m_heights.clear();
    relayout();
    if (at_end)
        bar->setValue(bar->maximum());
}

void EntryView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    relayout();
}

void EntryView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    m_dirty = true;
}

void EntryView::reset()
{
    QAbstractItemView::reset();
    m_anchor = QPersistentModelIndex();
    m_heights.clear();
    verticalScrollBar()->setValue(0);
    relayout();
}

} // namespace history
