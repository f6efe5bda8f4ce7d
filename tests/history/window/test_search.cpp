#include "common/dialogs.h"
#include "history/desktop/global_shortcut.h"
#include "history/list/entry_view.h"
#include "history/list/history_model.h"
#include "history/window/app.h"
#include "support/capture.h"
#include "support/history_window.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

// The system-wide shortcut as tests drive it: registration succeeds or fails as told.
class FakeShortcut : public history::GlobalShortcut
{
public:
    explicit FakeShortcut(QString refusal = QString())
        : m_refusal(std::move(refusal))
    {}
    bool register_shortcut(const QKeySequence &sequence, QString *error) override
    {
        ++attempts;
        registered = sequence;
        if (m_refusal.isEmpty())
            return true;
        *error = m_refusal;
        return false;
    }
    void unregister() override {}
    void press() { emit activated(); }

    int attempts = 0;
    QKeySequence registered;

private:
    QString m_refusal;
};

class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typing_filters_and_clearing_restores();
    void deletion_counts_in_the_whole_list();
    void save_all_means_all_and_no_means_the_selected();
    void captures_show_when_they_match();
    void view_switch_keeps_the_filter();
    void odd_queries_are_literal_and_harmless();
    void pasted_query_longer_than_a_line_edit_holds_by_default();
    void newest_match_is_in_view();
    void keys_data();
    void keys();
    void escape_clears_then_hides();
    void shortcut_that_cannot_be_had_is_logged_once();
    void shortcut_toggles_and_enter_sends_the_window_away();
    void brought_up_with_the_newest_current_and_arrows_from_the_field();
    void delete_key_asks_before_deleting_many_data();
    void delete_key_asks_before_deleting_many();

private:
    void type(HistoryWindow &window, const QString &query);
    std::unique_ptr<ChannelCapture> m_capture;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

namespace {

QStringList shown_positions(HistoryWindow &window)
{
    QStringList positions;
    history::HistoryModel *model = window->entries();
    for (int row = 0; row < model->rowCount(); ++row)
        positions << QString::number(model->position_of(row));
    return positions;
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

void TestSearch::init()
{
    m_capture = std::make_unique<ChannelCapture>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestSearch::cleanup()
{
    m_dialogs.reset();
    m_capture.reset();
}

void TestSearch::type(HistoryWindow &window, const QString &query)
{
    window->searchField()->setText(query);
    QTRY_VERIFY(!window->searching());
}

void TestSearch::typing_filters_and_clearing_restores()
{
    HistoryWindow window({"alpha one", "beta two", "Alpha three", "gamma"});
    m_capture->clear();
    QCOMPARE(window->searchField()->placeholderText(), QString("Search history (Ctrl+F)"));
    QVERIFY(window->searchField()->isClearButtonEnabled());
    QVERIFY(window->searchCount()->isHidden());

    type(window, "ALPHA");
    QCOMPARE(window.shown(), QStringList({"alpha one", "Alpha three"}));
    QCOMPARE(window->searchCount()->text(), QString("2 of 4"));
    QVERIFY(!window->searchCount()->isHidden());
    // The newest match is current, so that Enter uses it.
    QCOMPARE(window->listWidget()->currentIndex().row(), 1);

    type(window, "alpha one");
    QCOMPARE(window.shown(), QStringList({"alpha one"}));
    QCOMPARE(window->searchCount()->text(), QString("1 of 4"));

    type(window, "");
    QCOMPARE(window.shown(), QStringList({"alpha one", "beta two", "Alpha three", "gamma"}));
    QVERIFY(window->searchCount()->isHidden());
    QCOMPARE(window->listWidget()->currentIndex().row(), 0); // the entry that was current
    QVERIFY(m_capture->log.isEmpty());                       // searching writes no records
    QVERIFY(m_capture->out.isEmpty());
}

void TestSearch::deletion_counts_in_the_whole_list()
{
    HistoryWindow window({"A x", "B", "A x", "A x", "C"});
    type(window, "a x");
    QCOMPARE(shown_positions(window), QStringList({"0", "2", "3"}));
    window.select({2}); // the newest copy, position 3
    window->delete_selected_items();
    // The entry selected leaves the list; the store gives up the oldest copy of its text.
    QCOMPARE(shown_positions(window), QStringList({"0", "2"}));
    QCOMPARE(window->searchCount()->text(), QString("2 of 4"));
    QCOMPARE(window.entries(), QStringList({"A x", "B", "A x", "C"}));
    QCOMPARE(window.stored(), QStringList({"B", "A x", "A x", "C"}));
    QCOMPARE(m_capture->log.filter("deleted"), QStringList{"Text deleted from database."});
}

void TestSearch::save_all_means_all_and_no_means_the_selected()
{
    HistoryWindow window({"one", "two", "three"});
    type(window, "t");
    QCOMPARE(window.shown(), QStringList({"two", "three"}));
    window->listWidget()->selectionModel()->clearSelection();
    window.select({1});
    const QString path = window.path("out.txt");
    Dialogs::push_answer(QMessageBox::Yes);
    Dialogs::push_file_answer(path, "Text Files (*.txt)");
    window->save_items();
    QCOMPARE(read_file(path), text_file("one\ntwo\nthree"));
    Dialogs::push_answer(QMessageBox::No);
    Dialogs::push_file_answer(path, "Text Files (*.txt)");
    window->save_items();
    QCOMPARE(read_file(path), QByteArray("three"));
}

void TestSearch::captures_show_when_they_match()
{
    HistoryWindow window({"invoice 1"});
    type(window, "invoice");
    QApplication::clipboard()->setText("INVOICE 2");
    QApplication::clipboard()->setText("unrelated");
    window.wait_for_captures();
    QCOMPARE(window.shown(), QStringList({"invoice 1", "INVOICE 2"}));
    QCOMPARE(window->searchCount()->text(), QString("2 of 3"));
    window.wait_for_writes();
    QCOMPARE(window.stored(), QStringList({"invoice 1", "INVOICE 2", "unrelated"}));
    // Searching again finds the stored capture too.
    type(window, "invoic");
    QCOMPARE(window.shown(), QStringList({"invoice 1", "INVOICE 2"}));

    // The query changes while a copy is on its way to the list: the query it meets there decides,
    // not the one that was in force when it was copied.
    QApplication::clipboard()->setText("unrelated again");
    QApplication::clipboard()->setText("invoice 3");
    window->searchField()->setText("unrelated");
    window.wait_for_captures();
    QTRY_VERIFY(!window->searching());
    QCOMPARE(window.shown(), QStringList({"unrelated", "unrelated again"}));
    QCOMPARE(window->searchCount()->text(), QString("2 of 5"));
}

void TestSearch::view_switch_keeps_the_filter()
{
    HistoryWindow window({QString(80, 'a') + " needle", "hay", "needle 2"});
    type(window, "needle");
    window->toggle_view_mode();
    window->wait_for_load();
    QTRY_VERIFY(!window->searching());
    QCOMPARE(window.shown(), QStringList({QString(70, 'a') + "...", "needle 2"}));
    QCOMPARE(window->searchCount()->text(), QString("2 of 3"));
    window->toggle_view_mode();
    window->wait_for_load();
    QTRY_VERIFY(!window->searching());
    QCOMPARE(window.shown(), QStringList({QString(80, 'a') + " needle", "needle 2"}));
}

void TestSearch::newest_match_is_in_view()
{
    QStringList stored;
    for (int i = 0; i < 400; ++i)
        stored << QString("entry %1\n").arg(i) + QString("line\n").repeated(12);
    HistoryWindow window(stored);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.app()));
    // The rows' heights are known only once their texts have been read: the list stays at its end.
    type(window, "entry 7");
    window.shown();

    const int last = window->entries()->rowCount() - 1;
    QVERIFY(last > 20);
    QCOMPARE(window->listWidget()->currentIndex().row(), last);
    QVERIFY(window->listWidget()->selectionModel()->isSelected(window->entries()->index(last)));
    QCOMPARE(window->listWidget()->last_visible_row(), last);
}

void TestSearch::odd_queries_are_literal_and_harmless()
{
    HistoryWindow window({"a.b", "axb", QString("tab\there"), "x"});
    type(window, "a.b");
    QCOMPARE(window.shown(), QStringList({"a.b"}));
    type(window, QString("b") + QChar(0xD800)); // a lone surrogate: literal, finds nothing here
    QCOMPARE(window.shown(), QStringList());
    type(window, QString("x").repeated(100000));
    QCOMPARE(window.shown(), QStringList());
    type(window, QString(1, QChar(0x1b)));
    QCOMPARE(window.shown(), QStringList());
    type(window, "");
    QCOMPARE(window.rows(), 4);
}

void TestSearch::pasted_query_longer_than_a_line_edit_holds_by_default()
{
    // A line edit keeps 32,767 characters unless told otherwise, and would search for the start.
    const QString long_text = QString("x").repeated(40000);
    HistoryWindow window({long_text + "tail", long_text});
    window->searchField()->insert(long_text + "tail");
    QTRY_VERIFY(!window->searching());
    QCOMPARE(window->searchField()->text().size(), 40004);
    QCOMPARE(shown_positions(window), QStringList({"0"}));
}

void TestSearch::keys_data()
{
    QTest::addColumn<QString>("key"); // what is pressed, and where
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("focus");

    QTest::newRow("Enter on the current entry copies it")
        << "list:Return"
        << "second" << QStringList({"first", "second", "third"}) << "list";
    QTest::newRow("Delete deletes the selected entries") << "list:Delete"
                                                         << "before" << QStringList({"first", "third"}) << "list";
    QTest::newRow("Ctrl+F goes to the search field")
        << "list:Ctrl+F"
        << "before" << QStringList({"first", "second", "third"}) << "search";
    QTest::newRow("Up in the search field moves to the older entry; the field keeps the focus")
        << "search:Up"
        << "before" << QStringList({"first", "second", "third"}) << "search";
    QTest::newRow("Tab goes from the search field into the list")
        << "search:Tab"
        << "before" << QStringList({"first", "second", "third"}) << "list";
    QTest::newRow("Enter in the search field uses the current entry")
        << "search:Return"
        << "second" << QStringList({"first", "second", "third"}) << "search";
    QTest::newRow("typing in the list goes to the search field")
        << "list:t"
        << "before" << QStringList({"first", "second", "third"}) << "search";
}

void TestSearch::keys()
{
    QFETCH(QString, key);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, entries);
    QFETCH(QString, focus);

    HistoryWindow window({"first", "second", "third"});
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(&window.app()));
    QApplication::clipboard()->setText("before");
    window.wait_for_writes();
    QCOMPARE(window.entries().last(), QString("before"));
    window->delete_selected_items(); // nothing selected: nothing happens
    // The second entry is current and selected; the capture of "before" is dropped again.
    window->listWidget()->setCurrentIndex(window->entries()->index(3));
    window->delete_selected_items();
    window->listWidget()->setCurrentIndex(window->entries()->index(1));

    const QStringList parts = key.split(':');
    QWidget *target = parts[0] == "list" ? static_cast<QWidget *>(window->listWidget()) : window->searchField();
    target->setFocus();
    const QKeySequence sequence(parts[1]);
    QTest::keyClick(target, Qt::Key(sequence[0] & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(sequence[0] & Qt::KeyboardModifierMask));
    window.wait_for_writes();
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    QCOMPARE(window.entries(), entries);
    QWidget *expected = focus == "list" ? static_cast<QWidget *>(window->listWidget()) : window->searchField();
    QTRY_COMPARE(QApplication::focusWidget(), expected);
    if (parts[1] == "t")
        QCOMPARE(window->searchField()->text(), QString("t"));
}

void TestSearch::escape_clears_then_hides()
{
    HistoryWindow window({"x"});
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(&window.app()));
    window->searchField()->setFocus();
    QTest::keyClicks(window->searchField(), "x");
    m_capture->clear();
    QTest::keyClick(window->searchField(), Qt::Key_Escape);
    QCOMPARE(window->searchField()->text(), QString());
    QVERIFY(window->isVisible() && !window->isMinimized());
    QVERIFY(m_capture->log.isEmpty());
    QTest::keyClick(window->searchField(), Qt::Key_Escape); // as closing the window does
    QVERIFY(!window->isVisible() || window->isMinimized());
    QCOMPARE(m_capture->log, QStringList{"Program is minimizing to system tray. Notifications toggled off."});
}

void TestSearch::shortcut_that_cannot_be_had_is_logged_once()
{
    HistoryWindow window;
    m_capture->clear();
    FakeShortcut taken("\"Ctrl+Alt+V\" is already taken by another program.");
    window->use_global_shortcut(&taken, "Ctrl+Alt+V");
    QCOMPARE(taken.attempts, 1);
    QCOMPARE(m_capture->log,
             QStringList{"Global shortcut \"Ctrl+Alt+V\" is not available: \"Ctrl+Alt+V\" is "
                         "already taken by another program."});
    taken.press(); // not connected: nothing happens
    QVERIFY(!window->isVisible());

    m_capture->clear();
    FakeShortcut unused;
    window->use_global_shortcut(&unused, "Ctrl+Alt+Ctrl+Nonsense");
    QCOMPARE(unused.attempts, 0);
    QCOMPARE(m_capture->log.size(), 1);
    QVERIFY(m_capture->log.first().startsWith("Global shortcut \"Ctrl+Alt+Ctrl+Nonsense\" is not available: "));

    m_capture->clear();
    window->use_global_shortcut(&unused, QString()); // turned off in the settings file
    QCOMPARE(unused.attempts, 0);
    QVERIFY(m_capture->log.isEmpty());
    QVERIFY(m_capture->out.isEmpty());
}

void TestSearch::shortcut_toggles_and_enter_sends_the_window_away()
{
    HistoryWindow window({"older", "newest one"});
    FakeShortcut shortcut;
    window->use_global_shortcut(&shortcut, "Ctrl+Alt+V");
    QCOMPARE(shortcut.registered, QKeySequence("Ctrl+Alt+V"));
    m_capture->clear();

    shortcut.press();
    QVERIFY(QTest::qWaitForWindowActive(&window.app()));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window->searchField()));
    shortcut.press(); // active: away again
    QTRY_VERIFY(!window->isVisible());

    shortcut.press();
    QVERIFY(QTest::qWaitForWindowActive(&window.app()));
    QTest::keyClicks(window->searchField(), "one");
    QTRY_VERIFY(!window->searching());
    QTest::keyClick(window->searchField(), Qt::Key_Return);
    QCOMPARE(QApplication::clipboard()->text(), QString("newest one"));
    QTRY_VERIFY(!window->isVisible()); // so that the text can be pasted where the user came from
    QVERIFY(m_capture->log.isEmpty());

    // Brought up otherwise, Enter copies and the window stays.
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(&window.app()));
    window->listWidget()->setFocus();
    window->listWidget()->setCurrentIndex(window->entries()->index(0));
    QTest::keyClick(window->listWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::clipboard()->text(), QString("newest one")); // the filter shows only it
    QVERIFY(window->isVisible());
}

void TestSearch::brought_up_with_the_newest_current_and_arrows_from_the_field()
{
    QStringList texts;
    for (int i = 0; i < 300; ++i)
        texts << QString("copy %1").arg(i);
    HistoryWindow window(texts);
    FakeShortcut shortcut;
    window->use_global_shortcut(&shortcut, "Ctrl+Alt+V");
    // Shown before with the oldest entry current and the list at its top.
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(&window.app()));
    window->listWidget()->setCurrentIndex(window->entries()->index(0));
    window->listWidget()->scrollToTop();
    shortcut.press(); // active: away
    QTRY_VERIFY(!window->isVisible());

    shortcut.press();
    QVERIFY(QTest::qWaitForWindowActive(&window.app()));
    // The window's focus (the offscreen platform does not activate a window shown again).
    QCOMPARE(window->focusWidget(), static_cast<QWidget *>(window->searchField()));
    QCOMPARE(window->listWidget()->currentIndex().row(), 299);
    QCOMPARE(window->listWidget()->last_visible_row(), 299);
    QCOMPARE(window.app().selected_positions(), std::vector<int>{299});

    // The copy before last: Up, Enter. Down at the newest stays there.
    QTest::keyClick(window->searchField(), Qt::Key_Down);
    QCOMPARE(window->listWidget()->currentIndex().row(), 299);
    QTest::keyClick(window->searchField(), Qt::Key_Up);
    QCOMPARE(window->listWidget()->currentIndex().row(), 298);
    QCOMPARE(window->focusWidget(), static_cast<QWidget *>(window->searchField()));
    QTest::keyClick(window->searchField(), Qt::Key_Return);
    QCOMPARE(QApplication::clipboard()->text(), QString("copy 298"));
    QTRY_VERIFY(!window->isVisible());

    // A show request brings it up the same way, the current entry the newest again.
    window->show_on_request();
    QVERIFY(QTest::qWaitForWindowActive(&window.app()));
    QCOMPARE(window->listWidget()->currentIndex().row(), 299);
    // Typing still types: arrows with Shift select in the field, not in the list.
    QTest::keyClicks(window->searchField(), "copy 1");
    QTRY_VERIFY(!window->searching());
    QTest::keyClick(window->searchField(), Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(window->searchField()->selectedText(), QString("1"));
}

void TestSearch::delete_key_asks_before_deleting_many_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("left");

    const int many = history::App::kDeleteWithoutAsking + 1;
    QTest::newRow("a few: no question") << history::App::kDeleteWithoutAsking << "key" << 0 << false
                                        << 20 - history::App::kDeleteWithoutAsking;
    QTest::newRow("many, No: nothing deleted") << many << "key" << int(QMessageBox::No) << true << 20;
    QTest::newRow("many, Yes: deleted") << many << "key" << int(QMessageBox::Yes) << true << 20 - many;
    QTest::newRow("many by the button: no question") << many << "button" << 0 << false << 20 - many;
}

void TestSearch::delete_key_asks_before_deleting_many()
{
    QFETCH(int, selected);
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(int, left);

    QStringList texts;
    for (int i = 0; i < 20; ++i)
        texts << QString("entry %1").arg(i);
    HistoryWindow window(texts);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(&window.app()));
    window->listWidget()->selectionModel()->select(
        QItemSelection(window->entries()->index(0), window->entries()->index(selected - 1)),
        QItemSelectionModel::ClearAndSelect);
    if (answer)
        Dialogs::push_answer(QMessageBox::StandardButton(answer));
    if (how == "key")
        QTest::keyClick(window->listWidget(), Qt::Key_Delete);
    else
        window->delete_selected_items();
    window.wait_for_writes();
    QCOMPARE(Dialogs::requests().size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(Dialogs::requests().first().title, QString("Delete Selected"));
        QVERIFY(Dialogs::requests().first().text.contains(QString::number(selected)));
        QCOMPARE(Dialogs::requests().first().default_button, QMessageBox::No);
    }
    QCOMPARE(window.stored().size(), left);
    QCOMPARE(window.rows(), left);
}

QTEST_MAIN(TestSearch)
#include "test_search.moc"
