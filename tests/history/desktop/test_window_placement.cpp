#include "history/desktop/window_placement.h"

#include <QTest>

using history::Placement;
using history::ScreenArea;
using history::WindowFrame;
using Screens = std::vector<ScreenArea>;

Q_DECLARE_METATYPE(Screens)
Q_DECLARE_METATYPE(WindowFrame)

namespace {

// Two 1920×1080 screens side by side; the left one has a 40-pixel panel at the bottom.
const Screens kSideBySide = {
    {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 1.0},
    {QRect(1920, 0, 1920, 1080), QRect(1920, 0, 1920, 1080), 1.0},
};
// The second screen above the first, with a 30-pixel panel at its top.
const Screens kOneAbove = {
    {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 1.0},
    {QRect(0, -1080, 1920, 1080), QRect(0, -1050, 1920, 1050), 1.0},
};
// A 1600×900 screen at 200 % beside a 1920×1080 one at 100 %: 800×450 logical pixels, and a
// 20-pixel panel at its bottom.
const Screens kMixedScale = {
    {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 1.0},
    {QRect(1920, 0, 800, 450), QRect(1920, 0, 800, 430), 2.0},
};

// The window as the program makes it, framed on a 100 % screen: 810×636 with the frame. Odd
// margins, so that halving them rounds.
const WindowFrame kWindow{QSize(800, 600), QMargins(5, 31, 5, 5), 1.0};
// The same frame measured on the 200 % screen.
const WindowFrame kWindowOnDoubleScale{QSize(800, 600), QMargins(3, 16, 3, 3), 2.0};

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void near_pointer_data();
    void near_pointer();
    void kept_on_screen_data();
    void kept_on_screen();
    void no_screen_leaves_the_window_as_it_is();
};

void TestWindowPlacement::near_pointer_data()
{
    QTest::addColumn<Screens>("screens");
    QTest::addColumn<WindowFrame>("window");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<int>("screen");
    QTest::addColumn<QPoint>("frame_position");
    QTest::addColumn<QSize>("client");

    const QSize whole(800, 600);
    QTest::newRow("side by side: left screen, room around")
        << kSideBySide << kWindow << QPoint(100, 100) << 0 << QPoint(100, 100) << whole;
    QTest::newRow("side by side: right edge of the left screen")
        << kSideBySide << kWindow << QPoint(1919, 500) << 0 << QPoint(1110, 404) << whole;
    QTest::newRow("side by side: top-left corner of the right screen")
        << kSideBySide << kWindow << QPoint(1920, 0) << 1 << QPoint(1920, 0) << whole;
    QTest::newRow("side by side: bottom-right corner of the right screen")
        << kSideBySide << kWindow << QPoint(3839, 1079) << 1 << QPoint(3030, 444) << whole;
    QTest::newRow("side by side: on the left screen's panel")
        << kSideBySide << kWindow << QPoint(500, 1060) << 0 << QPoint(500, 404) << whole;
    QTest::newRow("side by side: right of every screen")
        << kSideBySide << kWindow << QPoint(5000, 300) << 1 << QPoint(3030, 300) << whole;
    QTest::newRow("side by side: above and left of every screen")
        << kSideBySide << kWindow << QPoint(-300, -200) << 0 << QPoint(0, 0) << whole;

    QTest::newRow("one above: upper screen's top edge, on its panel")
        << kOneAbove << kWindow << QPoint(200, -1080) << 1 << QPoint(200, -1050) << whole;
    QTest::newRow("one above: upper screen's last row")
        << kOneAbove << kWindow << QPoint(200, -1) << 1 << QPoint(200, -636) << whole;
    QTest::newRow("one above: lower screen's first row")
        << kOneAbove << kWindow << QPoint(200, 0) << 0 << QPoint(200, 0) << whole;
    QTest::newRow("one above: below every screen")
        << kOneAbove << kWindow << QPoint(300, 2000) << 0 << QPoint(300, 404) << whole;

    // On the small 200 % screen the frame takes half the logical pixels (rounded up: 3, 16, 3, 3)
    // and the window shrinks to its free area.
    QTest::newRow("mixed scale: the 200 % screen, smaller than the window")
        << kMixedScale << kWindow << QPoint(2000, 100) << 1 << QPoint(1920, 0) << QSize(794, 411);
    QTest::newRow("mixed scale: the 100 % screen's corner beside it")
        << kMixedScale << kWindow << QPoint(1900, 1000) << 0 << QPoint(1110, 404) << whole;
    QTest::newRow("mixed scale: below the small screen, nearer the large one")
        << kMixedScale << kWindow << QPoint(2100, 800) << 0 << QPoint(1110, 404) << whole;
    // Framed on the 200 % screen, the frame is twice as many logical pixels on the 100 % one.
    QTest::newRow("mixed scale: frame measured at 200 %, placed at 100 %")
        << kMixedScale << kWindowOnDoubleScale << QPoint(1919, 1039) << 0 << QPoint(1108, 402) << whole;
}

void TestWindowPlacement::near_pointer()
{
    QFETCH(Screens, screens);
    QFETCH(WindowFrame, window);
    QFETCH(QPoint, pointer);
    QFETCH(int, screen);
    QFETCH(QPoint, frame_position);
    QFETCH(QSize, client);

    const Placement placement = history::place_near_pointer(screens, pointer, window);
    QCOMPARE(placement.screen, screen);
    QCOMPARE(placement.frame_position, frame_position);
    QCOMPARE(placement.client, client);
    // Whatever the case, the whole frame lies in the chosen screen's free area.
    const QMargins margins = history::margins_on(window.margins, window.device_pixel_ratio,
                                                 screens[std::size_t(screen)].device_pixel_ratio);
    const QRect frame(placement.frame_position, placement.client.grownBy(margins));
    QVERIFY2(screens[std::size_t(screen)].available.contains(frame),
             qPrintable(QString("%1,%2 %3×%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
}

void TestWindowPlacement::kept_on_screen_data()
{
    QTest::addColumn<Screens>("screens");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("screen");
    QTest::addColumn<QPoint>("frame_position");
    QTest::addColumn<QSize>("client");

    const QSize whole(800, 600);
    QTest::newRow("fits where it is") << kSideBySide << QPoint(100, 100) << 0 << QPoint(100, 100) << whole;
    QTest::newRow("across the seam, mostly on the right screen")
        << kSideBySide << QPoint(1800, 100) << 1 << QPoint(1920, 100) << whole;
    QTest::newRow("its screen is gone") << kSideBySide << QPoint(9000, 9000) << 1 << QPoint(3030, 444) << whole;
    QTest::newRow("title bar above the top") << kSideBySide << QPoint(100, -50) << 0 << QPoint(100, 0) << whole;
    QTest::newRow("on a screen smaller than the window")
        << kMixedScale << QPoint(1920, 0) << 1 << QPoint(1920, 0) << QSize(794, 411);
}

void TestWindowPlacement::kept_on_screen()
{
    QFETCH(Screens, screens);
    QFETCH(QPoint, position);
    QFETCH(int, screen);
    QFETCH(QPoint, frame_position);
    QFETCH(QSize, client);

    const Placement placement = history::keep_on_screen(screens, position, kWindow);
    QCOMPARE(placement.screen, screen);
    QCOMPARE(placement.frame_position, frame_position);
    QCOMPARE(placement.client, client);
}

void TestWindowPlacement::no_screen_leaves_the_window_as_it_is()
{
    const Placement placement = history::place_near_pointer({}, QPoint(10, 20), kWindow);
    QCOMPARE(placement.screen, -1);
    QCOMPARE(placement.frame_position, QPoint(10, 20));
    QCOMPARE(placement.client, QSize(800, 600));
}

QTEST_APPLESS_MAIN(TestWindowPlacement)
#include "test_window_placement.moc"
