// Update archives: whatever the bytes, unpacking never crashes and never writes outside the
// folder it unpacks into.
#include "fuzz/fuzz_check.h"
#include "update/zip_extract.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

// Every entry below `root`, as paths relative to it.
QStringList tree(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QTemporaryDir sandbox;
    const QString archive = sandbox.filePath("update.zip");
    {
        QFile file(archive);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // Unpacked two levels down, so that an escape by one or two ".." would show beside it.
    const QString target = sandbox.filePath("a/b/target");
    FUZZ_CHECK(QDir().mkpath(target));
    QString error;
    update::extract_zip(archive, target, &error);

    for (const QString &entry : tree(sandbox.path())) {
        const bool inside = entry == "update.zip" || entry == "a" || entry == "a/b" || entry == "a/b/target"
            || entry.startsWith("a/b/target/");
        if (!inside)
            std::fprintf(stderr, "written outside the target: %s\n", qPrintable(entry));
        FUZZ_CHECK(inside);
    }
    return 0;
}
