#include "history/store_writer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using history::HistoryStore;
using history::StoreWriter;

class TestStoreWriter : public QObject
{
    Q_OBJECT

private slots:
    void keeps_order_and_waits();
    void destruction_writes_what_is_queued();
    void failures_are_reported_once();
};

namespace {

HistoryStore ready_store(const QTemporaryDir &dir)
{
    HistoryStore store(dir.filePath("database"), dir.filePath("database/clipboard.db"));
    QString error;
    if (!store.ensure_directory(&error) || !store.create_table(&error))
        qFatal("%s", qPrintable(error));
    return store;
}

QStringList texts_of(const HistoryStore &store)
{
    QStringList texts;
    QString error;
    store.load_texts(&texts, &error);
    return texts;
}

} // namespace

void TestStoreWriter::keeps_order_and_waits()
{
    QTemporaryDir dir;
    const HistoryStore store = ready_store(dir);
    StoreWriter writer(store);
    QStringList expected;
    for (int i = 0; i < 200; ++i) {
        expected << QString("text %1").arg(i);
        writer.append(expected.last());
    }
    writer.append(QString(3 * 1024 * 1024, 'h')); // a large one in the middle of small ones
    writer.append("after the large one");
    expected << QString(3 * 1024 * 1024, 'h') << "after the large one";
    writer.wait_idle();
    QCOMPARE(texts_of(store), expected);
    QVERIFY(writer.take_errors().isEmpty());
}

void TestStoreWriter::destruction_writes_what_is_queued()
{
    QTemporaryDir dir;
    const HistoryStore store = ready_store(dir);
    {
        StoreWriter writer(store);
        for (int i = 0; i < 50; ++i)
            writer.append(QString::number(i));
    }
    QCOMPARE(texts_of(store).size(), 50);
    QCOMPARE(texts_of(store).last(), QString("49"));
}

void TestStoreWriter::failures_are_reported_once()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath("missing"), dir.filePath("missing/clipboard.db")); // no folder
    StoreWriter writer(store);
    QSignalSpy failed(&writer, &StoreWriter::failed);
    writer.append("a");
    writer.append("b");
    writer.wait_idle();
    const QStringList errors = writer.take_errors();
    QCOMPARE(errors.size(), 2);
    QVERIFY(errors.first().contains("unable to open"));
    QVERIFY(writer.take_errors().isEmpty());
    QTRY_COMPARE(failed.count(), 2);
}

QTEST_GUILESS_MAIN(TestStoreWriter)
#include "test_store_writer.moc"
