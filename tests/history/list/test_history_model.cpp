#include "history/list/history_model.h"
#include "history/list/store_reader.h"
#include "history/store/store_owner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using history::HistoryModel;
using history::Key;
using Keys = std::vector<Key>;
using Positions = std::vector<int>;
Q_DECLARE_METATYPE(Keys)
Q_DECLARE_METATYPE(Positions)

// The list over the store: what it shows, where its rows stand in the whole list, and how it
// reads the texts of the rows on screen.
class TestHistoryModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void removal_under_a_filter_data();
    void removal_under_a_filter();
    void captures_and_keys();
    void shows_both_views_from_the_store();
    void fingerprints_are_read_in_the_background_and_kept_across_reloads();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<history::StoreOwner> m_owner;
    std::unique_ptr<history::StoreReader> m_reader;
    std::unique_ptr<HistoryModel> m_model;
};

namespace {

Keys keys_of(const HistoryModel &model)
{
    Keys keys;
    for (int p = 0; p < model.total(); ++p)
        keys.push_back(model.key_at(p));
    return keys;
}

Positions shown(const HistoryModel &model)
{
    Positions positions;
    for (int row = 0; row < model.rowCount(); ++row)
        positions.push_back(model.position_of(row));
    return positions;
}

} // namespace

void TestHistoryModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    history::HistoryStore store(m_dir->filePath("database"));
    m_owner = std::make_unique<history::StoreOwner>(store);
    sqlite::Error error;
    QVERIFY(m_owner->open(&error));
    for (const char *text : {"zero", "one\nline two", "two", "three"})
        QVERIFY(store.save_text(text, nullptr, &error));
    m_reader = std::make_unique<history::StoreReader>(store, m_owner.get());
    m_model = std::make_unique<HistoryModel>(m_reader.get());
}

void TestHistoryModel::cleanup()
{
    m_model.reset();
    m_reader.reset();
    m_owner.reset();
    m_dir.reset();
}

void TestHistoryModel::removal_under_a_filter_data()
{
    QTest::addColumn<Positions>("filter");
    QTest::addColumn<Positions>("removed");
    QTest::addColumn<Keys>("keys_after");
    QTest::addColumn<Positions>("shown_after");

    QTest::newRow("no filter") << Positions{} << Positions{1, 3} << Keys{10, 12, 14, 15} << Positions{};
    QTest::newRow("shown rows removed, the rest shift")
        << Positions{1, 3, 5} << Positions{3} << Keys{10, 11, 12, 14, 15} << Positions{1, 4};
    QTest::newRow("a hidden row removed moves the shown ones up")
        << Positions{4, 5} << Positions{0} << Keys{11, 12, 13, 14, 15} << Positions{3, 4};
    QTest::newRow("neighbours in one block")
        << Positions{0, 1, 2, 5} << Positions{1, 2, 3} << Keys{10, 14, 15} << Positions{0, 2};
}

void TestHistoryModel::removal_under_a_filter()
{
    QFETCH(Positions, filter);
    QFETCH(Positions, removed);
    QFETCH(Keys, keys_after);
    QFETCH(Positions, shown_after);

    m_model->replace_all({10, 11, 12, 13, 14, 15});
    if (!filter.empty())
        m_model->set_filter(filter);
    m_model->remove_positions(removed);
    QCOMPARE(keys_of(*m_model), keys_after);
    if (!filter.empty()) {
        QCOMPARE(shown(*m_model), shown_after);
        for (int row = 0; row < m_model->rowCount(); ++row)
            QCOMPARE(m_model->row_of(m_model->position_of(row)), row);
    } else {
        QCOMPARE(m_model->rowCount(), int(keys_after.size()));
    }
}

void TestHistoryModel::captures_and_keys()
{
    m_model->replace_all({1, 2, 3});
    m_model->set_filter({1});
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    m_model->append(-1, {"short", "long"}, true);
    m_model->append(-2, {"hidden", "hidden"}, false);
    QCOMPARE(inserted.count(), 1); // the hidden capture is in the list, not on screen
    QCOMPARE(keys_of(*m_model), (Keys{1, 2, 3, -1, -2}));
    QCOMPARE(shown(*m_model), (Positions{1, 3}));
    QCOMPARE(m_model->row_of(4), -1);

    m_model->resolve(-1, 7, 1234);
    QCOMPARE(m_model->key_at(3), Key(7));
    QCOMPARE(m_model->fingerprint_at(3), 1234u);
    QCOMPARE(m_model->data(m_model->index(1)).toString(), QString("long")); // its texts came along

    // An entry that stays takes over the key of a removed one with the same text.
    m_model->move_keys({{2, 9}});
    QCOMPARE(keys_of(*m_model), (Keys{1, 9, 3, 7, -2}));
}

void TestHistoryModel::shows_both_views_from_the_store()
{
    m_model->replace_all({1, 2, 3, 4});
    // Asked while painting: empty at first, the texts arrive from the store.
    QCOMPARE(m_model->data(m_model->index(1)).toString(), QString());
    QVERIFY(!m_model->data(m_model->index(1), HistoryModel::ShownRole).toBool());
    QSignalSpy arrived(m_model.get(), &HistoryModel::texts_arrived);
    QVERIFY(arrived.wait(5000));
    QCOMPARE(m_model->data(m_model->index(1)).toString(), QString("one\nline two"));
    m_model->set_view_mode(history::ViewMode::Short);
    QCOMPARE(m_model->data(m_model->index(1)).toString(), QString("one line two"));
    QCOMPARE(m_model->data(m_model->index(1), HistoryModel::KeyRole).toLongLong(), qint64(2));

    // A row deleted by another program shows nothing (the next reload drops it).
    {
        sqlite::Error error;
        history::HistoryStore::Deletion deletion;
        QVERIFY(history::HistoryStore(m_dir->filePath("database")).delete_entries({{4, 0, {}}}, {}, &deletion, &error));
    }
    m_model->data(m_model->index(3));
    QTRY_VERIFY(m_model->data(m_model->index(3), HistoryModel::ShownRole).toBool());
    QCOMPARE(m_model->data(m_model->index(3)).toString(), QString());
}

void TestHistoryModel::fingerprints_are_read_in_the_background_and_kept_across_reloads()
{
    m_model->replace_all({1, 2, 3, 4});
    QVERIFY(!m_model->prints_complete());
    QTRY_VERIFY(m_model->prints_complete());
    QCOMPARE(m_model->loaded_up_to(), Key(4));
    QCOMPARE(m_model->fingerprint_at(2), history::fingerprint(QByteArray("two")));
    QCOMPARE(m_model->stored_keys_with({history::fingerprint(QByteArray("three"))}), Keys{4});

    // A reload where only this instance wrote (one more row): the known ones stay, only the new
    // one is read.
    history::HistoryStore store(m_dir->filePath("database"));
    sqlite::Error error;
    QVERIFY(store.save_text("four", nullptr, &error));
    m_model->replace_all({1, 2, 3, 4, 5}, true);
    QCOMPARE(m_model->fingerprint_at(2), history::fingerprint(QByteArray("two")));
    QCOMPARE(m_model->fingerprint_at(4), 0u);
    QTRY_VERIFY(m_model->prints_complete());
    QCOMPARE(m_model->fingerprint_at(4), history::fingerprint(QByteArray("four")));

    // Rows another program changed: nothing is kept.
    m_model->replace_all({1, 2, 3, 4, 5}, false);
    QCOMPARE(m_model->fingerprint_at(2), 0u);
    QTRY_VERIFY(m_model->prints_complete());
}

QTEST_MAIN(TestHistoryModel)
#include "test_history_model.moc"
