#include "update/update_platform.h"

#include "common/log.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include "update/console_start_windows.h"
#endif

#include <cstdio>
#include <cstdlib>

namespace update {

namespace {

class SystemPlatform : public UpdatePlatform
{
public:
    bool start_detached(const QString &program, const QStringList &arguments, QString *error) override
    {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
#ifdef Q_OS_WIN
        process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
            bool inherit = args->inheritHandles;
            start_without_console(&args->flags, args->startupInfo, &inherit);
            args->inheritHandles = inherit;
        });
#endif
        qint64 pid = 0;
        if (process.startDetached(&pid))
            return true;
        if (error)
            *error = QStringLiteral("%1 could not be started: %2").arg(program, process.errorString());
        return false;
    }

    void end_program(int status) override
    {
        logging::close();
        std::fflush(nullptr);
        // The start-up is in the middle of nested event loops with the application object on
        // main's stack; nothing of it needs tearing down, and its destructors must not run from
        // here, so the process ends without them.
        std::_Exit(status);
    }
};

} // namespace

UpdatePlatform &UpdatePlatform::system()
{
    static SystemPlatform platform;
    return platform;
}

} // namespace update
