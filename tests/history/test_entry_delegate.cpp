#include "history/entry_delegate.h"

#include <QListWidget>
#include <QRegularExpression>
#include <QTest>

class TestEntryDelegate : public QObject
{
    Q_OBJECT

private slots:
    void preview_text_data();
    void preview_text();
    void size_follows_changed_and_new_entries();
};

void TestEntryDelegate::preview_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const int chars = EntryDelegate::kPreviewChars;
    const int lines = EntryDelegate::kPreviewLines;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");

    QTest::newRow("short text unchanged") << QString("a\nb") << QString("a\nb");
    QTest::newRow("at the character bound") << QString(chars, 'x') << QString(chars, 'x');
    QTest::newRow("past the character bound")
        << QString(chars + 5, 'x') << QString(chars, 'x') + "\n[… 5 more characters]";
    QString many_lines;
    for (int i = 0; i < lines + 2; ++i)
        many_lines += QString("line %1\n").arg(i);
    const int cut = [&] {
        int seen = 0;
        for (int i = 0; i < many_lines.size(); ++i)
            if (many_lines.at(i) == '\n' && ++seen == lines)
                return i;
        return -1;
    }();
    QTest::newRow("past the line bound") << many_lines
                                         << many_lines.left(cut)
            + QString("\n[… %1 more characters]").arg(many_lines.size() - cut);
    const QString split = QString(chars - 1, 'x') + emoji + "tail";
    QTest::newRow("never splits a character") << split << QString(chars - 1, 'x') + "\n[… 6 more characters]";
}

void TestEntryDelegate::preview_text()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(EntryDelegate::preview_text(text), expected);
}

void TestEntryDelegate::size_follows_changed_and_new_entries()
{
    QListWidget list;
    list.setWordWrap(true);
    auto *delegate = new EntryDelegate(list.model(), &list);
    list.setItemDelegate(delegate);
    list.addItem("one line");
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 20);
    option.font = list.font();
    option.fontMetrics = list.fontMetrics();
    const QSize one = delegate->sizeHint(option, list.model()->index(0, 0));

    list.item(0)->setText("first\nsecond\nthird");
    const QSize three = delegate->sizeHint(option, list.model()->index(0, 0));
    QVERIFY(three.height() > one.height());

    delete list.takeItem(0);
    list.addItem("one line");
    QCOMPARE(delegate->sizeHint(option, list.model()->index(0, 0)), one);

    // A huge entry is measured by its preview, not by its whole text.
    list.addItem(QString(200000, 'w').replace(QRegularExpression("(w{50})"), "\\1\n"));
    const QSize huge = delegate->sizeHint(option, list.model()->index(1, 0));
    QVERIFY(huge.height() < 60 * QFontMetrics(list.font()).lineSpacing());
}

QTEST_MAIN(TestEntryDelegate)
#include "test_entry_delegate.moc"
