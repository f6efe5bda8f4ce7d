#include "history/desktop/secret_marks.h"

#include <QMimeData>
#include <QTest>

using Formats = QList<QPair<QString, QByteArray>>;
Q_DECLARE_METATYPE(Formats)

class TestSecretMarks : public QObject
{
    Q_OBJECT

private slots:
    void marks_data();
    void marks();
};

void TestSecretMarks::marks_data()
{
    QTest::addColumn<Formats>("formats");
    QTest::addColumn<bool>("secret");

    const auto win = [](const char *name) {
        return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QLatin1String(name));
    };
    const QPair<QString, QByteArray> text{"text/plain", "hunter2"};

    QTest::newRow("plain text") << Formats{text} << false;
    QTest::newRow("exclude from monitors, empty")
        << Formats{text, {win("ExcludeClipboardContentFromMonitorProcessing"), {}}} << true;
    QTest::newRow("exclude, bare name") << Formats{text, {"ExcludeClipboardContentFromMonitorProcessing", {}}} << true;
    QTest::newRow("viewer ignore") << Formats{text, {win("Clipboard Viewer Ignore"), {}}} << true;
    QTest::newRow("viewer ignore, bare name") << Formats{text, {"Clipboard Viewer Ignore", "x"}} << true;
    QTest::newRow("history flag 0") << Formats{text, {win("CanIncludeInClipboardHistory"), QByteArray(4, '\0')}}
                                    << true;
    QTest::newRow("history flag 0, bare")
        << Formats{text, {"CanIncludeInClipboardHistory", QByteArray(4, '\0')}} << true;
    QTest::newRow("history flag 1") << Formats{text, {win("CanIncludeInClipboardHistory"), QByteArray("\x01\0\0\0", 4)}}
                                    << false;
    QTest::newRow("history flag 256") << Formats{text,
                                                 {win("CanIncludeInClipboardHistory"), QByteArray("\0\x01\0\0", 4)}}
                                      << false;
    QTest::newRow("history flag too short")
        << Formats{text, {win("CanIncludeInClipboardHistory"), QByteArray(2, '\0')}} << false;
    QTest::newRow("kde hint secret") << Formats{text, {"x-kde-passwordManagerHint", "secret"}} << true;
    QTest::newRow("kde hint other") << Formats{text, {"x-kde-passwordManagerHint", "public"}} << false;
    QTest::newRow("similar name") << Formats{text, {win("ExcludeClipboardContent"), {}}} << false;
}

void TestSecretMarks::marks()
{
    QFETCH(Formats, formats);
    QFETCH(bool, secret);
    QMimeData data;
    for (const auto &f : formats)
        data.setData(f.first, f.second);
    QCOMPARE(history::is_marked_secret(&data), secret);
}

QTEST_GUILESS_MAIN(TestSecretMarks)
#include "test_secret_marks.moc"
