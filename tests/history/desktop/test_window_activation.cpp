#include "history/desktop/window_activation.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

// Bringing up the window on a real X server (a private Xvfb, see tests/support/with_xvfb.sh),
// where the focus is the server's to give.
class TestWindowActivation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void restores_the_window_data();
    void restores_the_window();
    void takes_the_focus_from_another_program();

private:
    xcb_connection_t *m_x = nullptr; // the test's own client, "another program"
    xcb_window_t m_root = 0;
};

namespace {

xcb_window_t focused_window(xcb_connection_t *x)
{
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr);
    const xcb_window_t focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus;
}

} // namespace

void TestWindowActivation::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_x = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(m_x));
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
}

void TestWindowActivation::cleanupTestCase()
{
    if (m_x)
        xcb_disconnect(m_x);
}

void TestWindowActivation::restores_the_window_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("expected");

    QTest::newRow("hidden to the tray") << int(Qt::WindowNoState) << false << int(Qt::WindowNoState);
    QTest::newRow("minimised") << int(Qt::WindowMinimized) << true << int(Qt::WindowNoState);
    QTest::newRow("maximised and hidden") << int(Qt::WindowMaximized) << false << int(Qt::WindowMaximized);
    QTest::newRow("maximised, then minimised")
        << int(Qt::WindowMaximized | Qt::WindowMinimized) << true << int(Qt::WindowMaximized);
}

void TestWindowActivation::restores_the_window()
{
    QFETCH(int, state);
    QFETCH(bool, visible);
    QFETCH(int, expected);

    QWidget window;
    window.resize(200, 100);
    window.setWindowState(Qt::WindowStates(state));
    window.setVisible(visible);
    history::bring_up(&window);
    QVERIFY(window.isVisible());
    QCOMPARE(int(window.windowState() & ~Qt::WindowActive), expected);
}

void TestWindowActivation::takes_the_focus_from_another_program()
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const xcb_window_t ours = xcb_window_t(window.winId());

    for (int round = 0; round < 2; ++round) {
        // The user moves on to another program after the last event this one saw, and later asks
        // for the window (by the shortcut or a show request, neither of which Qt sees).
        xcb_set_input_focus(m_x, XCB_INPUT_FOCUS_POINTER_ROOT, m_root, XCB_CURRENT_TIME);
        QCOMPARE(focused_window(m_x), m_root);
        QTest::qWait(50);

        history::bring_up(&window);
        QTRY_COMPARE(focused_window(m_x), ours);
    }
}

QTEST_MAIN(TestWindowActivation)
#include "test_window_activation.moc"
