#include "history/window/app.h"
#include "history/window/settings_window.h"
#include "support/capture.h"
#include "support/history_window.h"
#include "support/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>

// The offscreen platform's one 800×600 screen at 125 %: 640×480 logical pixels, less than the
// window's 800×600.
class TestSmallScreen : public QObject
{
    Q_OBJECT

private slots:
    void window_fits_the_screen_at_start();
    void settings_window_fits_the_screen();
};

namespace {

QString described(const QRect &rect)
{
    return QString("%1,%2 %3×%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

void TestSmallScreen::window_fits_the_screen_at_start()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(available, QRect(0, 0, 640, 480));
    ChannelCapture capture;
    ScriptedDialogs dialogs;
    HistoryWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.app()));
    // The ribbon's least width follows the fonts at hand: where it is wider than the screen
    // (Wine without fonts) the window cannot fit across, and is then as narrow as it can be.
    const int least_width = window->minimumSizeHint().width();
    const bool fits_across = least_width <= 600;
    QTRY_VERIFY2(available.top() <= window->frameGeometry().top()
                     && window->frameGeometry().bottom() <= available.bottom(),
                 qPrintable(described(window->frameGeometry())));
    const QRect frame = window->frameGeometry();
    // As large as the free area allows, less its frame.
    QVERIFY2(window->height() > 400, qPrintable(described(frame)));
    if (fits_across) {
        QVERIFY2(available.contains(frame), qPrintable(described(frame)));
        QVERIFY2(window->width() > 600, qPrintable(described(frame)));
        // Centred, give or take the difference between the frame's guess and the frame.
        QVERIFY2(qAbs(frame.left() - (available.right() - frame.right())) <= 4, qPrintable(described(frame)));
    } else {
        // The title bar and its buttons start on the screen.
        QCOMPARE(frame.left(), available.left());
        QCOMPARE(window->width(), least_width);
    }
}

void TestSmallScreen::settings_window_fits_the_screen()
{
    ChannelCapture capture;
    ScriptedDialogs dialogs;
    HistoryWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.app()));
    for (QAction *action : window->trayMenu()->actions()) {
        if (action->text() == QString::fromUtf8("Settings…"))
            action->trigger();
    }
    history::SettingsWindow *settings = window->settingsWindow();
    QVERIFY(settings);
    QVERIFY(QTest::qWaitForWindowExposed(settings));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_VERIFY2(available.contains(settings->frameGeometry()), qPrintable(described(settings->frameGeometry())));
    const QRect frame = settings->frameGeometry();
    // Where the window had to be narrowed to the screen, fonts wider than the screen (Wine has
    // none of its own) set the pages' width.
    const bool narrowed = frame.width() >= available.width();
    auto *tabs = settings->findChild<QTabWidget *>(QStringLiteral("settings_tabs"));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        auto *page = qobject_cast<QScrollArea *>(tabs->currentWidget());
        QVERIFY(page);
        QTest::qWait(0);
        const QString tab = tabs->tabText(i);
        // Long texts wrap: no page is as wide as its longest text.
        int longest_text = 0;
        for (const QLabel *label : page->widget()->findChildren<QLabel *>())
            longest_text = std::max(longest_text, label->fontMetrics().horizontalAdvance(label->text()));
        QVERIFY2(page->widget()->minimumSizeHint().width() < longest_text,
                 qPrintable(QString("%1: a page at least %2 wide for a text %3 wide")
                                .arg(tab)
                                .arg(page->widget()->minimumSizeHint().width())
                                .arg(longest_text)));
        const QString widths = QString("%1: a page %2 wide in a view %3 wide, window %4")
                                   .arg(tab)
                                   .arg(page->widget()->width())
                                   .arg(page->viewport()->width())
                                   .arg(described(frame));
        if (!narrowed) {
            // A page may scroll down, never sideways: the window has room for its scroll bar.
            QVERIFY2(page->widget()->width() <= page->viewport()->width(), qPrintable(widths));
            QVERIFY2(!page->horizontalScrollBar()->isVisible(), qPrintable(widths));
        } else if (page->widget()->width() > page->viewport()->width()) {
            QVERIFY2(page->horizontalScrollBar()->isVisible(), qPrintable(widths)); // the rest within reach
        }
    }
}

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "1.25");
    QApplication application(argc, argv);
    TestSmallScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_small_screen.moc"
