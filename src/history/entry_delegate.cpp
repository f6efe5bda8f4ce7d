#include "history/entry_delegate.h"

#include <QAbstractItemModel>

EntryDelegate::EntryDelegate(QAbstractItemModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &EntryDelegate::forget);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_sizes.clear(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &top, const QModelIndex &bottom) {
        for (int row = top.row(); row <= bottom.row(); ++row)
            m_sizes.remove(m_model->index(row, 0).internalPointer());
    });
}

QString EntryDelegate::preview_text(const QString &text)
{
    // Only the first kPreviewChars characters are ever looked at, however long the text is:
    // this runs on every paint of the entry.
    int cut = std::min<int>(text.size(), kPreviewChars);
    int line_breaks = 0;
    const QChar *data = text.constData();
    for (int i = 0; i < cut; ++i) {
        if (data[i] == QLatin1Char('\n') && ++line_breaks == kPreviewLines) {
            cut = i;
            break;
        }
    }
    if (cut == text.size())
        return text;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut; // never split a character
    const int rest = text.size() - cut;
    return text.left(cut) + QStringLiteral("\n[… %1 more characters]").arg(rest);
}

QString EntryDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    if (value.userType() == QMetaType::QString)
        return QStyledItemDelegate::displayText(QVariant(preview_text(value.toString())), locale);
    return QStyledItemDelegate::displayText(value, locale);
}

QSize EntryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = option.rect.width();
    if (width != m_width) {
        m_sizes.clear();
        m_width = width;
    }
    const void *key = index.internalPointer();
    auto it = m_sizes.constFind(key);
    if (it != m_sizes.constEnd())
        return *it;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    m_sizes.insert(key, size);
    return size;
}

void EntryDelegate::forget(const QModelIndex &, int first, int last)
{
    for (int row = first; row <= last; ++row)
        m_sizes.remove(m_model->index(row, 0).internalPointer());
}
