#include "history/desktop/clipboard_owner.h"

namespace history {

QString left_out_name(const QStringList &owner_names, const QStringList &left_out)
{
    for (const QString &name : owner_names) {
        if (!name.isEmpty() && left_out.contains(name, Qt::CaseInsensitive))
            return name;
    }
    return QString();
}

} // namespace history
