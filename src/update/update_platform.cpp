#include "update/update_platform.h"

#include "common/log.h"

#include <QProcess>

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
