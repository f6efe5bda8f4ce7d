#include "history/store/text_search.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using history::SearchQuery;

class TestTextSearch : public QObject
{
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void huge_and_odd_queries();
    void every_ascii_byte_at_every_place();
    void narrowing_data();
    void narrowing();
    void folds_data();
    void folds();
    void threads_that_end();
};

void TestTextSearch::matches_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("empty query finds everything") << ""
                                                  << "anything" << true;
    QTest::newRow("blanks only find everything") << " \t "
                                                 << "anything" << true;
    QTest::newRow("one word, inside a word") << "voic"
                                             << "the invoice" << true;
    QTest::newRow("every word, any order") << "report invoice"
                                           << "invoice 7, report due" << true;
    QTest::newRow("a word missing") << "report invoice"
                                    << "invoice 7" << false;
    QTest::newRow("case, ASCII") << "InVoIcE"
                                 << "INVOICE" << true;
    QTest::newRow("case, Latin-1") << QString::fromUtf8("ÉTÉ") << QString::fromUtf8("un été") << true;
    QTest::newRow("case, Greek with final sigma")
        << QString::fromUtf8("ΣΊΣΥΦΟΣ") << QString::fromUtf8("ο σίσυφος") << true;
    QTest::newRow("case, Cyrillic") << QString::fromUtf8("ПРИВЕТ") << QString::fromUtf8("привет мир") << true;
    QTest::newRow("simple folding: STRASSE does not find straße") << "STRASSE" << QString::fromUtf8("Straße") << false;
    QTest::newRow("simple folding: STRAßE finds straße")
        << QString::fromUtf8("STRAßE") << QString::fromUtf8("straße") << true;
    QTest::newRow("kelvin sign folds to k") << "kelvin" << QString::fromUtf8("\u212Aelvin") << true;
    QTest::newRow("long s folds to s") << "mas" << QString::fromUtf8("ma\u017F") << true;
    QTest::newRow("CJK") << QString::fromUtf8("日本") << QString::fromUtf8("日本語の文") << true;
    QTest::newRow("astral characters") << QString::fromUtf8("😀x") << QString::fromUtf8("a😀xb") << true;
    QTest::newRow("regex-looking text is literal") << ".*[a-z]+$"
                                                   << "abc" << false;
    QTest::newRow("regex-looking text found as itself") << ".*[a-z]+$"
                                                        << "x .*[A-Z]+$ y" << true;
    QTest::newRow("percent and underscore are literal") << "50%_off"
                                                        << "50% off" << false;
    QTest::newRow("control characters are literal")
        << QString("a") + QChar(0x1b) + "b" << QString("xa") + QChar(0x1b) + "bx" << true;
    QTest::newRow("a tab separates words") << "a\tb"
                                           << "b then a" << true;
    QTest::newRow("line breaks in the text") << "first second"
                                             << "first\r\nsecond" << true;
    QTest::newRow("a lone surrogate is literal, as its stored form")
        << QString("x") + QChar(0xD800) << QString("x?") << true;
    QTest::newRow("the short form is not enough: the match is past 70 characters")
        << "needle" << QString(500, 'h') + "needle" << true;
}

void TestTextSearch::matches()
{
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(bool, expected);
    const SearchQuery search(query);
    QCOMPARE(search.empty(), query.trimmed().isEmpty());
    QCOMPARE(search.matches(text), expected);
    const QByteArray utf8 = text.toUtf8();
    QCOMPARE(search.matches(utf8.constData(), utf8.size()), expected);
}

void TestTextSearch::huge_and_odd_queries()
{
    // 100,000 characters: one word, and 50,000 words of one letter each.
    const QString long_word = QString("ab").repeated(50000);
    QVERIFY(SearchQuery(long_word).matches("x" + long_word + "y"));
    QVERIFY(!SearchQuery(long_word).matches(QString("ab").repeated(49999)));
    const QString many_words = QString("a ").repeated(50000);
    QVERIFY(SearchQuery(many_words).matches("a"));
    QVERIFY(!SearchQuery(many_words).matches("b"));
    // Invalid UTF-8 in a stored row is matched byte for byte, never read past its end.
    const QByteArray stray("ab\xFF\xC3", 4);
    QVERIFY(SearchQuery("ab").matches(stray.constData(), stray.size()));
    QVERIFY(!SearchQuery("abc").matches(stray.constData(), stray.size()));
}

void TestTextSearch::every_ascii_byte_at_every_place()
{
    // Texts are folded several bytes at a time: every ASCII byte, in every place of such a
    // group and of the tail after it, must fold to exactly its lower case and nothing else.
    const auto lower = [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    for (int byte = 1; byte < 0x80; ++byte) {
        for (int place = 0; place < 19; ++place) {
            QByteArray text(19, '\x7F');
            text[place] = char(byte);
            for (int q = '!'; q < 0x7F; ++q) {
                const bool found = SearchQuery(QString(QChar(q))).matches(text.constData(), text.size());
                if (found != (lower(q) == lower(byte)))
                    QFAIL(qPrintable(QString("byte %1 at %2, query %3: %4").arg(byte).arg(place).arg(q).arg(found)));
            }
        }
    }
}

void TestTextSearch::narrowing_data()
{
    QTest::addColumn<QString>("wider");
    QTest::addColumn<QString>("narrower");
    QTest::addColumn<bool>("expected");

    QTest::newRow("one more letter") << "inv"
                                     << "invo" << true;
    QTest::newRow("one more word") << "inv"
                                   << "inv report" << true;
    QTest::newRow("a word grew in front") << "voice"
                                          << "invoice" << true;
    QTest::newRow("a letter removed") << "invo"
                                      << "inv" << false;
    QTest::newRow("another word") << "inv"
                                  << "report" << false;
    QTest::newRow("case does not matter") << "INV"
                                          << "invoice" << true;
    QTest::newRow("the empty query holds everything") << ""
                                                      << "x" << true;
}

void TestTextSearch::narrowing()
{
    QFETCH(QString, wider);
    QFETCH(QString, narrower);
    QFETCH(bool, expected);
    QCOMPARE(SearchQuery(wider).contains(SearchQuery(narrower)), expected);
}

void TestTextSearch::folds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ASCII") << "Hello World 42"
                           << "hello world 42";
    QTest::newRow("Latin") << QString::fromUtf8("ÀÉÎÕÜ Ÿ") << QString::fromUtf8("àéîõü ÿ");
    QTest::newRow("sharp s stays") << QString::fromUtf8("Straße ẞ") << QString::fromUtf8("straße ß");
    QTest::newRow("Greek") << QString::fromUtf8("ΣΊΣΥΦΟΣ ς") << QString::fromUtf8("σίσυφοσ σ");
    QTest::newRow("Armenian") << QString::fromUtf8("ԱԲԳ") << QString::fromUtf8("աբգ");
    QTest::newRow("astral: Deseret") << QString::fromUtf8("𐐀𐐁") << QString::fromUtf8("𐐨𐐩");
    QTest::newRow("no case") << QString::fromUtf8("日本語 😀") << QString::fromUtf8("日本語 😀");
}

void TestTextSearch::folds()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QByteArray utf8 = text.toUtf8();
    QByteArray folded;
    history::fold_utf8(utf8.constData(), utf8.size(), &folded);
    QCOMPARE(QString::fromUtf8(folded), expected);
}

void TestTextSearch::threads_that_end()
{
    // The search looks through texts on threads that come and go with each window. A query used
    // on many short-lived threads at once, each with its own scratch buffer, finds what it should,
    // and nothing of a thread outlives it (a thread's own storage once crashed at its end on
    // Windows).
    const SearchQuery query("needle");
    const QByteArray hit = QByteArray(5000, 'x') + "NEEDLE" + QByteArray(5000, 'y');
    const QByteArray miss = QByteArray(10000, 'z');
    std::atomic<int> found{0};
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                QByteArray scratch;
                for (int i = 0; i < 50; ++i) {
                    if (query.matches(hit.constData(), hit.size(), &scratch))
                        ++found;
                    if (query.matches(miss.constData(), miss.size(), &scratch))
                        found += 1000000;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    QCOMPARE(found.load(), 20 * 4 * 50);
}

QTEST_GUILESS_MAIN(TestTextSearch)
#include "test_text_search.moc"
