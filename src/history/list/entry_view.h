#pragma once

#include <QHash>
#include <QListWidget>
#include <QPersistentModelIndex>

#include <vector>

namespace history {

// The list of entries: rows one below the other, each as tall as its text needs, scrolled an entry
// at a time. Only the rows on screen are ever measured and painted, so a list of a million
// entries lays out as fast as one of ten. The scroll bar counts entries.
//
// Selection works as in any list: a click selects an entry, Ctrl-click adds or removes one,
// Shift-click and Shift with the arrow keys select the range from the anchor (the last entry
// clicked without Shift) to the entry clicked.
//
// It derives from QListWidget only so that style sheets written for the list (a theme's
// "QListWidget { ... }" and "QListWidget::item" rules) keep applying to it; it shows the model
// given to set_entries() and none of QListWidget's or QListView's own layout ever runs.
class EntryView : public QListWidget
{
    Q_OBJECT

public:
    explicit EntryView(QWidget *parent = nullptr);

    void set_entries(QAbstractItemModel *model);
    void setSelectionModel(QItemSelectionModel *selectionModel) override;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void keyboardSearch(const QString &search) override;

    // The first and last rows on screen (-1 when the list is empty).
    int first_visible_row() const;
    int last_visible_row() const;
    // Scrolls so that the last row is in view.
    void scroll_to_end();
    void doItemsLayout() override;
    // The answer to tooltip_requested(): shown as the tooltip of the entry `key` when the pointer
    // is still over its row; nothing shows for an empty text.
    void show_tooltip(qint64 key, const QString &text);

signals:
    // Enter or Return on the current entry.
    void entry_triggered(const QModelIndex &index);
    // Shift with Enter or Return on the current entry.
    void entry_copy_triggered(const QModelIndex &index);
    // The Delete key.
    void delete_requested();
    // Printable text typed while the list has the focus.
    void typed(const QString &text);
    // Space or F3 on the current entry.
    void preview_requested(const QModelIndex &index);
    // The pointer rests on an entry: its tooltip comes later, through show_tooltip(). Without a
    // receiver the list shows the model's tooltips as any list does.
    void tooltip_requested(const QModelIndex &index);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QStyleOptionViewItem viewOptions() const override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override { return 0; }
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void reset() override;

private:
    struct Placed {
        int row;
        int top;
        int height;
    };
    int row_height(int row) const;
    int top_row() const;
    // Lays out the rows from the top row down to the bottom of the viewport.
    void place() const;
    void relayout();
    // The top row that shows `row` as the last one fully in view.
    int top_for_bottom(int row) const;
    void select_range_to(const QModelIndex &index, bool add);

    mutable std::vector<Placed> m_placed;
    mutable bool m_dirty = true;
    // Measured heights by entry key, for the current width, font, style and texts.
    mutable QHash<qint64, int> m_heights;
    QPersistentModelIndex m_anchor;
};

} // namespace history
