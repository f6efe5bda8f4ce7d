#pragma once

#include <QString>
#include <QStringList>

namespace update {

// What the installation asks of the system: starting the helper and ending the program. Tests
// pass a fake so that they neither start processes nor end.
class UpdatePlatform
{
public:
    virtual ~UpdatePlatform() = default;

    // Starts `program` with `arguments` as a process of its own, in the current working
    // directory, without a shell and without waiting for it.
    virtual bool start_detached(const QString &program, const QStringList &arguments, QString *error) = 0;
    // Ends the process at once with `status`, after the log has been flushed. The system's
    // version does not return.
    virtual void end_program(int status) = 0;

    static UpdatePlatform &system();
};

} // namespace update
