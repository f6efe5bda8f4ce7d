#include "app.h"
#include "config.h"
#include "log.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The log comes first, before the application object, so that every later step can write.
    if (!logging::configure(QStringLiteral("norlak-sp.log")))
        std::fprintf(stderr, "norlak-sp.log could not be opened for appending; the log is off.\n");

    QApplication application(argc, argv);

    App window;
    window.show();
    return application.exec();
}
