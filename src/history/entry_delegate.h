#pragma once

#include <QHash>
#include <QStyledItemDelegate>

// Paints the list's entries. Two things keep a long history responsive:
//  - an entry's text is laid out and painted only up to a bounded preview; a longer entry ends
//    with a line that says how much more it holds (the entry itself keeps its full text);
//  - each entry's size is measured once per list width and remembered, so that appending an
//    entry does not measure every other entry again.
class EntryDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Texts longer than this many characters, or with more lines, are shown as a preview.
    static constexpr int kPreviewChars = 2000;
    static constexpr int kPreviewLines = 30;

    explicit EntryDelegate(QAbstractItemModel *model, QObject *parent = nullptr);

    // The text the delegate shows for `text`: `text` itself when it is short enough.
    static QString preview_text(const QString &text);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The base class turns every line break of the whole text into a line separator; doing that
    // on the preview keeps each paint of a huge entry as cheap as that of a short one.
    QString displayText(const QVariant &value, const QLocale &locale) const override;

private:
    void forget(const QModelIndex &parent, int first, int last);

    mutable QHash<const void *, QSize> m_sizes;
    mutable int m_width = -1;
    QAbstractItemModel *m_model;
};
