#include "history/list/entry_delegate.h"
#include "history/list/entry_view.h"

#include <QAbstractListModel>
#include <QScrollBar>
#include <QTest>

// A long list whose texts are made when asked, counting how often they are asked for.
class CountingModel : public QAbstractListModel
{
public:
    explicit CountingModel(int rows)
        : m_rows(rows)
    {}
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        ++asked;
        const auto it = texts.find(index.row());
        return it != texts.end() ? *it : QString("entry %1").arg(index.row());
    }
    void set_text(int row, const QString &text)
    {
        texts.insert(row, text);
        emit dataChanged(index(row), index(row));
    }
    mutable int asked = 0;
    QHash<int, QString> texts;

private:
    int m_rows;
};

class TestEntryView : public QObject
{
    Q_OBJECT

private slots:
    void only_rows_on_screen_are_read();
    void rows_stand_one_below_the_other_as_tall_as_their_text();
    void heights_follow_width_font_and_style();
    void keys_move_and_select_data();
    void keys_move_and_select();
    void shift_click_selects_from_the_anchor();
    void space_and_f3_ask_for_a_preview_data();
    void space_and_f3_ask_for_a_preview();
    void scrolls_to_the_last_row();
    void stays_at_the_end_when_heights_grow();

private:
    struct Shown {
        std::unique_ptr<CountingModel> model;
        std::unique_ptr<history::EntryView> view;
    };
    Shown show(int rows, QSize size = QSize(400, 300));
};

TestEntryView::Shown TestEntryView::show(int rows, QSize size)
{
    Shown shown{std::make_unique<CountingModel>(rows), std::make_unique<history::EntryView>()};
    shown.view->setWordWrap(true);
    shown.view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    shown.view->setItemDelegate(new history::EntryDelegate(shown.view.get()));
    shown.view->set_entries(shown.model.get());
    shown.view->resize(size);
    shown.view->show();
    if (!QTest::qWaitForWindowExposed(shown.view.get()))
        qWarning("the view was not shown");
    return shown;
}

void TestEntryView::only_rows_on_screen_are_read()
{
    auto shown = show(1000000);
    QTest::qWait(50);
    const int on_screen = shown.view->last_visible_row() - shown.view->first_visible_row() + 1;
    QVERIFY(on_screen > 5);
    // The screen's rows and the last screen's (for the scroll bar's range), a few times each.
    QVERIFY2(shown.model->asked < 20 * on_screen, qPrintable(QString::number(shown.model->asked)));
    // The scroll bar counts entries: at its end the last screen holds the last entries in full.
    const int row_height = shown.view->visualRect(shown.model->index(0)).height();
    const int fit = shown.view->viewport()->height() / row_height;
    QCOMPARE(shown.view->verticalScrollBar()->maximum(), 1000000 - fit);
}

void TestEntryView::rows_stand_one_below_the_other_as_tall_as_their_text()
{
    auto shown = show(3, QSize(200, 400));
    // Wider than the view: the text wraps, and its row grows instead of clipping it.
    shown.model->set_text(0, QString("word ").repeated(40));
    shown.model->set_text(1, "one line");
    shown.model->set_text(2, QString::fromUtf8("長い日本語の文章は単語の区切りがなくても折り返される。").repeated(4));
    const QRect first = shown.view->visualRect(shown.model->index(0));
    const QRect second = shown.view->visualRect(shown.model->index(1));
    const QRect third = shown.view->visualRect(shown.model->index(2));
    const int line = shown.view->fontMetrics().lineSpacing();
    QCOMPARE(first.top(), 0);
    QCOMPARE(second.top(), first.bottom() + 1);
    QCOMPARE(third.top(), second.bottom() + 1);
    QVERIFY2(first.height() >= 4 * line, qPrintable(QString::number(first.height())));
    QVERIFY(second.height() < 2 * line);
    QVERIFY2(third.height() >= 2 * line, qPrintable(QString::number(third.height())));
    QCOMPARE(shown.view->indexAt(first.center()).row(), 0);
    QCOMPARE(shown.view->indexAt(third.center()).row(), 2);
    QVERIFY(!shown.view->indexAt(QPoint(10, third.bottom() + 5)).isValid());
}

void TestEntryView::heights_follow_width_font_and_style()
{
    auto shown = show(2, QSize(400, 400));
    shown.model->set_text(0, QString("word ").repeated(30));
    const int at_400 = shown.view->visualRect(shown.model->index(0)).height();
    shown.view->resize(250, 400);
    QTest::qWait(10);
    const int at_250 = shown.view->visualRect(shown.model->index(0)).height();
    QVERIFY2(at_250 > at_400, qPrintable(QString("%1 %2").arg(at_250).arg(at_400)));

    QFont big = shown.view->font();
    big.setPointSize(big.pointSize() * 2);
    shown.view->setFont(big);
    const int bigger_font = shown.view->visualRect(shown.model->index(0)).height();
    QVERIFY2(bigger_font > at_250, qPrintable(QString("%1 %2").arg(bigger_font).arg(at_250)));

    // A theme's rules for the list's items (written for a QListWidget) apply to these rows.
    shown.view->scrollTo(shown.model->index(1), QAbstractItemView::PositionAtTop);
    shown.view->setStyleSheet("QListWidget::item { padding: 20px; }");
    const int padded = shown.view->visualRect(shown.model->index(1)).height();
    shown.view->setStyleSheet(QString());
    const int plain = shown.view->visualRect(shown.model->index(1)).height();
    QVERIFY2(padded >= plain + 30, qPrintable(QString("%1 %2").arg(padded).arg(plain)));
}

void TestEntryView::keys_move_and_select_data()
{
    QTest::addColumn<QList<int>>("keys");      // Qt::Key values, pressed in order
    QTest::addColumn<QList<int>>("modifiers"); // one per key
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("selected");

    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, control = Qt::ControlModifier;
    QTest::newRow("down selects the next")
        << QList<int>{Qt::Key_Down, Qt::Key_Down} << QList<int>{none, none} << 2 << QList<int>{2};
    QTest::newRow("shift extends from the anchor") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}
                                                   << QList<int>{none, shift, shift} << 3 << QList<int>{1, 2, 3};
    QTest::newRow("shift back shrinks") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}
                                        << QList<int>{none, shift, shift, shift} << 2 << QList<int>{1, 2};
    QTest::newRow("end and home") << QList<int>{Qt::Key_End, Qt::Key_Home} << QList<int>{none, none} << 0
                                  << QList<int>{0};
    QTest::newRow("shift end selects to the last")
        << QList<int>{Qt::Key_Down, Qt::Key_End} << QList<int>{none, shift} << 49 << [] {
               QList<int> rows;
               for (int r = 1; r < 50; ++r)
                   rows << r;
               return rows;
           }();
    QTest::newRow("control moves without selecting")
        << QList<int>{Qt::Key_Down, Qt::Key_Down} << QList<int>{none, control} << 2 << QList<int>{1};
    QTest::newRow("page down moves a screen") << QList<int>{Qt::Key_PageDown} << QList<int>{none} << -1 << QList<int>{};
    QTest::newRow("control a selects all") << QList<int>{Qt::Key_A} << QList<int>{control} << 0 << [] {
        QList<int> rows;
        for (int r = 0; r < 50; ++r)
            rows << r;
        return rows;
    }();
}

void TestEntryView::keys_move_and_select()
{
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, modifiers);
    QFETCH(int, current);
    QFETCH(QList<int>, selected);

    auto shown = show(50);
    shown.view->setFocus();
    shown.view->setCurrentIndex(shown.model->index(0));
    for (int i = 0; i < keys.size(); ++i)
        QTest::keyClick(shown.view.get(), Qt::Key(keys[i]), Qt::KeyboardModifiers(modifiers[i]));

    const int now = shown.view->currentIndex().row();
    if (current >= 0) {
        QCOMPARE(now, current);
        QList<int> rows;
        for (const QModelIndex &index : shown.view->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        QCOMPARE(rows, selected);
    } else {
        // A page: past what was on screen, and on screen now.
        QVERIFY(now > 5);
        QVERIFY(now >= shown.view->first_visible_row() && now <= shown.view->last_visible_row());
    }
}

void TestEntryView::space_and_f3_ask_for_a_preview_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("current"); // -1: none
    QTest::addColumn<QList<int>>("previewed");
    QTest::addColumn<QString>("typed");

    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << 3 << QList<int>{3} << "";
    QTest::newRow("F3") << int(Qt::Key_F3) << int(Qt::NoModifier) << 7 << QList<int>{7} << "";
    QTest::newRow("Space without a current entry")
        << int(Qt::Key_Space) << int(Qt::NoModifier) << -1 << QList<int>{} << "";
    // Ctrl+Space stays what it was: the current entry in or out of the selection, the blank typed.
    QTest::newRow("Ctrl+Space") << int(Qt::Key_Space) << int(Qt::ControlModifier) << 3 << QList<int>{} << " ";
    QTest::newRow("other printable keys still go to the search")
        << int(Qt::Key_A) << int(Qt::NoModifier) << 3 << QList<int>{} << "a";
}

void TestEntryView::space_and_f3_ask_for_a_preview()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, current);
    QFETCH(QList<int>, previewed);
    QFETCH(QString, typed);

    auto shown = show(50);
    shown.view->setFocus();
    shown.view->setCurrentIndex(current >= 0 ? shown.model->index(current) : QModelIndex());
    QList<int> asked;
    QString typed_text;
    connect(shown.view.get(), &history::EntryView::preview_requested, this,
            [&](const QModelIndex &index) { asked << index.row(); });
    connect(shown.view.get(), &history::EntryView::typed, this, [&](const QString &text) { typed_text += text; });
    QTest::keyClick(shown.view.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(asked, previewed);
    QCOMPARE(typed_text, typed);
}

void TestEntryView::shift_click_selects_from_the_anchor()
{
    auto shown = show(200);
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        shown.view->scrollTo(shown.model->index(row));
        QTest::mouseClick(shown.view->viewport(), Qt::LeftButton, modifiers,
                          shown.view->visualRect(shown.model->index(row)).center());
    };
    click(3, Qt::NoModifier);
    click(150, Qt::ShiftModifier); // the anchor scrolled away: still the range from it
    QCOMPARE(shown.view->selectionModel()->selectedRows().size(), 148);
    QCOMPARE(shown.view->currentIndex().row(), 150);
    click(160, Qt::ControlModifier); // added
    QCOMPARE(shown.view->selectionModel()->selectedRows().size(), 149);
    click(10, Qt::NoModifier);
    QCOMPARE(shown.view->selectionModel()->selectedRows().size(), 1);
}

void TestEntryView::scrolls_to_the_last_row()
{
    auto shown = show(500);
    shown.view->scroll_to_end();
    const QRect last = shown.view->visualRect(shown.model->index(499));
    QVERIFY(last.top() >= 0);
    QVERIFY(last.bottom() < shown.view->viewport()->height());
    QCOMPARE(shown.view->last_visible_row(), 499);
    shown.view->scrollTo(shown.model->index(7), QAbstractItemView::PositionAtTop);
    QCOMPARE(shown.view->first_visible_row(), 7);
}

void TestEntryView::stays_at_the_end_when_heights_grow()
{
    // Texts arrive after the list was scrolled to its end (their rows were measured as one line
    // until then): the end stays in view.
    auto shown = show(200);
    shown.view->scroll_to_end();
    QCOMPARE(shown.view->last_visible_row(), 199);
    for (int row = 150; row < 200; ++row)
        shown.model->set_text(row, QString("line\n").repeated(6) + QString::number(row));
    QCOMPARE(shown.view->last_visible_row(), 199);
    QVERIFY(shown.view->visualRect(shown.model->index(199)).bottom() < shown.view->viewport()->height());

    // Not at the end: the first row shown stays the same.
    shown.view->scrollTo(shown.model->index(20), QAbstractItemView::PositionAtTop);
    shown.model->set_text(21, QString("line\n").repeated(6));
    QCOMPARE(shown.view->first_visible_row(), 20);
}

QTEST_MAIN(TestEntryView)
#include "test_entry_view.moc"
