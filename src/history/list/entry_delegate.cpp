#include "history/list/entry_delegate.h"

#include <QPainter>

namespace history {

void EntryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    QColor line = option.palette.color(QPalette::Text);
    line.setAlpha(40);
    painter->save();
    painter->setPen(line);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

} // namespace history
