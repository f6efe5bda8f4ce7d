#include "common/locked_file.h"
#include "history/store/pending_journal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using history::PendingJournal;
using Offsets = QList<qint64>;

namespace {

const QString kStore = QStringLiteral("clipboard.db");

QByteArray retired(const QByteArray &utf8)
{
    // What retire leaves of a record: the other mark and zeros where the text was.
    QByteArray record = PendingJournal::encode(utf8);
    record.replace(0, 4, "SPJ0");
    record.replace(12, utf8.size(), QByteArray(utf8.size(), '\0'));
    return record;
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("%s could not be written", qPrintable(path));
}

QStringList texts_of(const std::vector<std::pair<PendingJournal::Record, QByteArray>> &records)
{
    QStringList texts;
    for (const auto &record : records)
        texts << QString::fromUtf8(record.second);
    return texts;
}

} // namespace

class TestPendingJournal : public QObject
{
    Q_OBJECT

private slots:
    void record_layout_is_fixed();
    void parses_records_data();
    void parses_records();
    void retire_wipes_the_text_and_empties_the_file();
    void close_removes_an_empty_file_only();
    void orphans_held_elsewhere_are_left_alone();
    void orphans_are_taken_oldest_first_and_removed_when_done();
    void damaged_orphan_is_set_aside_without_overwriting();
    void huge_orphan_is_read_in_pieces();
};

void TestPendingJournal::record_layout_is_fixed()
{
    // Files left by an earlier run are read by the next one, whichever version that is: the mark,
    // the length and the CRC-32 (as in ZIP), little-endian, then the text.
    const QByteArray hello("SPJ1\x05\x00\x00\x00\x86\xa6\x10\x36hello", 17);
    QCOMPARE(PendingJournal::encode("hello"), hello);
    QCOMPARE(texts_of(PendingJournal::parse(hello).live), QStringList{"hello"});
}

void TestPendingJournal::parses_records_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("live");
    QTest::addColumn<Offsets>("offsets");
    QTest::addColumn<qint64>("damage_at");

    const QByteArray a = PendingJournal::encode("alpha");
    const QByteArray b = PendingJournal::encode(QString::fromUtf8("βeta\r\n").toUtf8());
    const QByteArray empty = PendingJournal::encode("");
    QByteArray bad_crc = PendingJournal::encode("gamma");
    bad_crc[8] = char(bad_crc[8] ^ 0x01);
    QByteArray bad_text = PendingJournal::encode("delta");
    bad_text[13] = 'E';

    QTest::newRow("nothing") << QByteArray() << QStringList() << Offsets() << qint64(-1);
    QTest::newRow("live records") << a + b << QStringList({"alpha", QString::fromUtf8("βeta\r\n")})
                                  << Offsets({0, a.size()}) << qint64(-1);
    QTest::newRow("empty text") << empty + a << QStringList({"", "alpha"}) << Offsets({0, 12}) << qint64(-1);
    QTest::newRow("retired between live")
        << a + retired("secret") + b << QStringList({"alpha", QString::fromUtf8("βeta\r\n")})
        << Offsets({0, a.size() + 18}) << qint64(-1);
    QTest::newRow("all retired") << retired("one") + retired("two") << QStringList() << Offsets() << qint64(-1);
    QTest::newRow("header cut short at the end") << a + b.left(7) << QStringList{"alpha"} << Offsets{0} << qint64(-1);
    QTest::newRow("text cut short at the end") << a + b.chopped(1) << QStringList{"alpha"} << Offsets{0} << qint64(-1);
    // Damage costs the damaged record only: parsing goes on at the next record that holds.
    const QStringList both{"alpha", QString::fromUtf8("βeta\r\n")};
    QTest::newRow("checksum damaged in the middle")
        << a + bad_crc + b << both << Offsets({0, a.size() + bad_crc.size()}) << qint64(a.size());
    QTest::newRow("text damaged in the middle")
        << a + bad_text + b << both << Offsets({0, a.size() + bad_text.size()}) << qint64(a.size());
    QTest::newRow("unknown mark in the middle")
        << a + QByteArray("XPJ1") + b.mid(4) + a << QStringList({"alpha", "alpha"}) << Offsets({0, a.size() + b.size()})
        << qint64(a.size());
    QTest::newRow("damage at the start") << bad_text + a << QStringList{"alpha"} << Offsets{bad_text.size()}
                                         << qint64(0);
    QTest::newRow("zeros after the last record")
        << a + QByteArray(40, '\0') << QStringList{"alpha"} << Offsets{0} << qint64(-1);
    QTest::newRow("only zeros") << QByteArray(64, '\0') << QStringList() << Offsets() << qint64(-1);
    QTest::newRow("zeros then a record") << QByteArray(12, '\0') + a << QStringList{"alpha"} << Offsets{12}
                                         << qint64(0);
    // A length field that no write makes: past the end of the file with records after it, or
    // longer than any text may be, or pointing into the next record.
    QByteArray long_length = PendingJournal::encode("gamma");
    long_length[7] = char(0x40);
    QTest::newRow("length past the end, records after")
        << a + long_length + b << both << Offsets({0, a.size() + long_length.size()}) << qint64(a.size());
    QByteArray too_long = PendingJournal::encode("gamma");
    too_long[7] = char(0xff);
    QTest::newRow("length beyond any text, at the end")
        << a + too_long << QStringList{"alpha"} << Offsets{0} << qint64(a.size());
    QByteArray short_length = PendingJournal::encode("gamma");
    short_length[4] = char(2);
    QTest::newRow("length too short") << a + short_length + b << both << Offsets({0, a.size() + short_length.size()})
                                      << qint64(a.size());
    QTest::newRow("two damaged records") << bad_crc + a + bad_text + b << both
                                         << Offsets({bad_crc.size(), bad_crc.size() + a.size() + bad_text.size()})
                                         << qint64(0);
    // The last record's write cut short is no damage, even with a text that holds a mark.
    QTest::newRow("cut short, text holds a mark")
        << a + PendingJournal::encode("SPJ1 inside").chopped(2) << QStringList{"alpha"} << Offsets{0} << qint64(-1);
}

void TestPendingJournal::parses_records()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, live);
    QFETCH(Offsets, offsets);
    QFETCH(qint64, damage_at);
    const PendingJournal::Parsed parsed = PendingJournal::parse(bytes);
    QCOMPARE(texts_of(parsed.live), live);
    Offsets seen;
    for (const auto &record : parsed.live) {
        seen << record.first.offset;
        QCOMPARE(record.first.size, qint64(record.second.size()));
    }
    QCOMPARE(seen, offsets);
    QCOMPARE(parsed.damage_at, damage_at);
}

void TestPendingJournal::retire_wipes_the_text_and_empties_the_file()
{
    QTemporaryDir dir;
    PendingJournal journal;
    QString error;
    QVERIFY2(journal.create(dir.path(), kStore, &error), qPrintable(error));
    QVERIFY(QFileInfo(journal.path())
                .fileName()
                .startsWith(QString("clipboard.db.pending-%1-").arg(QCoreApplication::applicationPid())));

    PendingJournal::Record first, second, third;
    QVERIFY(journal.append("first secret", &first, &error));
    QVERIFY(journal.append("second", &second, &error));
    QVERIFY(journal.append("third", &third, &error));
    QCOMPARE(first.offset, qint64(0));
    QCOMPARE(second.offset, qint64(12 + 12));
    QCOMPARE(journal.live(), 3);
    QCOMPARE(read_file(journal.path()),
             PendingJournal::encode("first secret") + PendingJournal::encode("second")
                 + PendingJournal::encode("third"));

    journal.retire(first);
    QByteArray raw = read_file(journal.path());
    QVERIFY(!raw.contains("secret"));
    QCOMPARE(raw, retired("first secret") + PendingJournal::encode("second") + PendingJournal::encode("third"));
    QCOMPARE(journal.live(), 2);

    QVERIFY(!journal.retire(third));
    QCOMPARE(texts_of(PendingJournal::parse(read_file(journal.path())).live), QStringList{"second"});
    const QString first_file = journal.path();
    QCOMPARE(first.file, QFileInfo(first_file).fileName());
    QVERIFY(journal.retire(second)); // nothing left: emptied and removed at once
    QVERIFY(!QFile::exists(first_file));
    QCOMPARE(journal.live(), 0);

    // The next record starts a file of another name: a file's name and a record's offset name
    // that record for good.
    PendingJournal::Record again;
    QVERIFY(journal.append("again", &again, &error));
    QCOMPARE(again.offset, qint64(0));
    QVERIFY(journal.path() != first_file);
    QCOMPARE(again.file, QFileInfo(journal.path()).fileName());
    QCOMPARE(read_file(journal.path()), PendingJournal::encode("again"));
}

void TestPendingJournal::close_removes_an_empty_file_only()
{
    QTemporaryDir dir;
    QString error;
    PendingJournal empty, kept;
    QVERIFY(empty.create(dir.path(), kStore, &error));
    QVERIFY(kept.create(dir.path(), kStore, &error));
    QVERIFY(empty.path() != kept.path());
    PendingJournal::Record record;
    QVERIFY(empty.append("stored", &record, &error));
    empty.retire(record);
    QVERIFY(kept.append("still pending", &record, &error));

    empty.close();
    kept.close();
    QVERIFY(!QFile::exists(empty.path()));
    QCOMPARE(read_file(kept.path()), PendingJournal::encode("still pending"));
}

void TestPendingJournal::orphans_held_elsewhere_are_left_alone()
{
    QTemporaryDir dir;
    QString error;
    // Another instance's file, held by its journal while it runs.
    PendingJournal running;
    QVERIFY(running.create(dir.path(), kStore, &error));
    PendingJournal::Record record;
    QVERIFY(running.append("still being written", &record, &error));
    // A file held through an open file description of its own, even one of this process.
    const QString held_path = dir.filePath(kStore + ".pending-1-00000001");
    write_file(held_path, PendingJournal::encode("held"));
    files::LockedFile holder;
    QCOMPARE(holder.open(held_path, false, &error), files::LockedFile::Open::Held);
    files::LockedFile second;
    QCOMPARE(second.open(held_path, false, &error), files::LockedFile::Open::Busy);

    QVERIFY(PendingJournal::take_orphans(dir.path(), kStore).empty());
    QCOMPARE(read_file(running.path()), PendingJournal::encode("still being written"));
    QCOMPARE(read_file(held_path), PendingJournal::encode("held"));

    // Once its holder lets go, the file is free to take.
    holder.close();
    std::vector<PendingJournal::Orphan> orphans = PendingJournal::take_orphans(dir.path(), kStore);
    QCOMPARE(orphans.size(), std::size_t(1));
    QCOMPARE(orphans[0].journal->path(), held_path);
    QCOMPARE(texts_of(orphans[0].texts), QStringList{"held"});
    // And now this taker holds it: a second start finds nothing to take.
    QVERIFY(PendingJournal::take_orphans(dir.path(), kStore).empty());
}

void TestPendingJournal::orphans_are_taken_oldest_first_and_removed_when_done()
{
    QTemporaryDir dir;
    const QString older = dir.filePath(kStore + ".pending-200-bbbbbbbb");
    const QString newer = dir.filePath(kStore + ".pending-100-aaaaaaaa");
    const QString emptied = dir.filePath(kStore + ".pending-300-cccccccc");
    const QString all_retired = dir.filePath(kStore + ".pending-400-dddddddd");
    const QString other_store = dir.filePath("other.db.pending-500-eeeeeeee");
    write_file(older, PendingJournal::encode("old 1") + retired("old gone") + PendingJournal::encode("old 2"));
    write_file(newer, PendingJournal::encode("new 1"));
    write_file(emptied, QByteArray());
    write_file(all_retired, retired("x"));
    write_file(other_store, PendingJournal::encode("not ours"));
    const QDateTime now = QDateTime::currentDateTime();
    const auto set_time = [](const QString &path, const QDateTime &time) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    set_time(older, now.addSecs(-60));
    set_time(newer, now.addSecs(-30));

    std::vector<PendingJournal::Orphan> orphans = PendingJournal::take_orphans(dir.path(), kStore);
    QCOMPARE(orphans.size(), std::size_t(2));
    QCOMPARE(orphans[0].journal->path(), older);
    QCOMPARE(texts_of(orphans[0].texts), QStringList({"old 1", "old 2"}));
    QCOMPARE(orphans[1].journal->path(), newer);
    QCOMPARE(texts_of(orphans[1].texts), QStringList{"new 1"});
    QVERIFY(orphans[0].problem.isEmpty() && orphans[1].problem.isEmpty());
    // Files with nothing left in them are cleared away; another store's file is not touched.
    QVERIFY(!QFile::exists(emptied));
    QVERIFY(!QFile::exists(all_retired));
    QCOMPARE(read_file(other_store), PendingJournal::encode("not ours"));

    // As their texts reach the store, they leave the taken file, which goes with the last one.
    orphans[0].journal->retire(orphans[0].texts[0].first);
    QByteArray raw = read_file(older);
    QVERIFY(!raw.contains("old 1"));
    QCOMPARE(texts_of(PendingJournal::parse(raw).live), QStringList{"old 2"});
    orphans[0].journal->retire(orphans[0].texts[1].first);
    QVERIFY(!QFile::exists(older));
    QVERIFY(QFile::exists(newer));
}

void TestPendingJournal::damaged_orphan_is_set_aside_without_overwriting()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kStore + ".pending-77-0000beef");
    QByteArray broken = PendingJournal::encode("broken");
    broken[12] = 'B';
    const QByteArray bytes = PendingJournal::encode("before 1") + PendingJournal::encode("before 2") + broken
        + PendingJournal::encode("after");
    write_file(path, bytes);
    // Files of earlier damage under the names this one could get are kept as they are.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList earlier;
    for (int s = 0; s < 3; ++s) {
        earlier << path + ".damaged-" + now.addSecs(s).toString("yyyyMMdd-HHmmss");
        write_file(earlier.last(), QByteArray("earlier damage ") + QByteArray::number(s));
    }

    std::vector<PendingJournal::Orphan> orphans = PendingJournal::take_orphans(dir.path(), kStore);
    QCOMPARE(orphans.size(), std::size_t(1));
    const PendingJournal::Orphan &orphan = orphans[0];
    QVERIFY(!orphan.journal);
    QCOMPARE(texts_of(orphan.texts), QStringList({"before 1", "before 2", "after"}));
    QVERIFY(!QFile::exists(path));
    for (int s = 0; s < 3; ++s)
        QCOMPARE(read_file(earlier[s]), QByteArray("earlier damage ") + QByteArray::number(s));

    const QStringList aside = QDir(dir.path()).entryList({QFileInfo(path).fileName() + ".damaged-*"});
    QCOMPARE(aside.size(), 4);
    QString kept;
    for (const QString &name : aside) {
        if (!earlier.contains(dir.filePath(name)))
            kept = dir.filePath(name);
    }
    QVERIFY(!kept.isEmpty());
    QCOMPARE(read_file(kept), bytes);
    const qint64 damage_at = PendingJournal::encode("before 1").size() + PendingJournal::encode("before 2").size();
    QCOMPARE(orphan.problem,
             QString("the file of pending texts %1 is damaged at byte %2; it was kept as %3, and the 3 "
                     "intact texts in it were recovered")
                 .arg(QDir::toNativeSeparators(path))
                 .arg(damage_at)
                 .arg(QDir::toNativeSeparators(kept)));
    // What is set aside is not taken again.
    QVERIFY(PendingJournal::take_orphans(dir.path(), kStore).empty());
}

void TestPendingJournal::huge_orphan_is_read_in_pieces()
{
    // 3 GiB, most of it a hole: a record, then zeros longer than any record could leave. Read
    // whole, its size alone made the allocation fail (and beyond 4 GiB wrap in an int).
    QTemporaryDir dir;
    const QString path = dir.filePath(kStore + ".pending-78-0000cafe");
    write_file(path, PendingJournal::encode("kept before the hole"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(qint64(3) << 30));
    file.close();

    std::vector<PendingJournal::Orphan> orphans = PendingJournal::take_orphans(dir.path(), kStore);
    QCOMPARE(orphans.size(), std::size_t(1));
    QCOMPARE(texts_of(orphans[0].texts), QStringList{"kept before the hole"});
    QVERIFY(!orphans[0].journal);
    QVERIFY2(orphans[0].problem.contains(
                 QString("is damaged at byte %1").arg(PendingJournal::encode("kept before the hole").size())),
             qPrintable(orphans[0].problem));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(dir.path()).entryList({QFileInfo(path).fileName() + ".damaged-*"}).size(), 1);
}

QTEST_GUILESS_MAIN(TestPendingJournal)
#include "test_pending_journal.moc"
