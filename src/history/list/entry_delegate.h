#pragma once

#include <QStyledItemDelegate>

namespace history {

// Paints an entry as the style (and a theme's style sheet) paints a list item, and a faint line
// under it, so that entries of several lines do not run into each other. The line takes the
// colour of the text at low opacity, so it stays visible on a theme's light or dark background
// where a fixed alternate row colour would not.
class EntryDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace history
