// A Qt program that puts a text on the clipboard, as any Qt program does when its user copies,
// holds it for a while and ends (its copy then has no owner any more).
//   clipboard_source TEXT MILLISECONDS        TEXT takes \n and \t
#include <QApplication>
#include <QClipboard>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 3)
        return 2;
    QString text = QString::fromUtf8(argv[1]);
    text.replace(QLatin1String("\\n"), QLatin1String("\n")).replace(QLatin1String("\\t"), QLatin1String("\t"));
    QApplication::clipboard()->setText(text);
    QTimer::singleShot(QString::fromUtf8(argv[2]).toInt(), &application, &QCoreApplication::quit);
    return application.exec();
}
