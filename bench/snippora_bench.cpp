// In-process benchmark of the main window against a realistic history store. Prints a table;
// nothing here asserts a time.
//
//   snippora-bench [--sizes 1000,10000,100000] [--seed 7] [--reps 3]
#include "common/dialogs.h"
#include "common/log.h"
#include "history/app.h"
#include "history/entry_view.h"
#include "history/export_writers.h"
#include "history/history_model.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// 80% 20-200 characters, 19% 1-4 KB of several lines, 1% 100 KB.
std::vector<std::string> make_corpus(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    static const char *words[] = {
        "clipboard", "history", "report", "meeting", "order",  "the",   "a",
        "and",       "invoice", "draft",  "def",     "return", "value", "https://example.org/x",
        "Grüße",     "naïve",   "日本語", "data",    "select", "from",  "where",
        "{",         "}"};
    const auto text_of = [&](std::size_t target, bool lines) {
        std::string s;
        std::uniform_int_distribution<int> word(0, int(std::size(words)) - 1);
        std::uniform_int_distribution<int> line_len(30, 100);
        std::size_t next_break = std::size_t(line_len(rng));
        while (s.size() < target) {
            s += words[word(rng)];
            if (lines && s.size() >= next_break) {
                s += "\r\n";
                next_break = s.size() + std::size_t(line_len(rng));
            } else {
                s += ' ';
            }
        }
        return s;
    };
    std::vector<std::string> texts;
    texts.reserve(std::size_t(n));
    std::uniform_int_distribution<int> pick(0, 99);
    for (int i = 0; i < n; ++i) {
        const int p = pick(rng);
        if (p < 80)
            texts.push_back(text_of(std::uniform_int_distribution<std::size_t>(20, 200)(rng), false));
        else if (p < 99)
            texts.push_back(text_of(std::uniform_int_distribution<std::size_t>(1024, 4096)(rng), true));
        else
            texts.push_back(text_of(100 * 1024, true));
    }
    return texts;
}

void write_store(const QString &path, const std::vector<std::string> &texts)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE IF NOT EXISTS clipboard (text TEXT)");
    SQLite::Transaction tx(db);
    SQLite::Statement insert(db, "INSERT INTO clipboard (text) VALUES (?)");
    for (const std::string &t : texts) {
        insert.bindNoCopy(1, t);
        insert.exec();
        insert.reset();
    }
    tx.commit();
}

long rss_kb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Waits until the list's viewport has painted once.
class PaintWatch : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

struct Row {
    int size;
    double startup_ms, to_short_ms, to_long_ms, capture_ms, delete_ms, json_ms, text_ms, csv_ms;
    long rss_kb;
    double scan_ms, insert_ms;
    double json_floor_ms, text_floor_ms, csv_floor_ms;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

Row measure(int size, unsigned seed, int reps)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("database");
    QDir().mkpath(folder);
    const QString db_path = folder + "/clipboard.db";
    write_store(db_path, make_corpus(size, seed));

    Row row{};
    row.size = size;
    std::vector<double> startup, to_short, to_long, capture, del, json, text, csv, scan, insert;
    std::vector<double> json_floor, text_floor, csv_floor;
    for (int rep = 0; rep < reps; ++rep) {
        QElapsedTimer t;
        t.start();
        auto app = std::make_unique<App>(folder, dir.filePath("hub/MasterDB.db"));
        PaintWatch watch;
        app->listWidget()->viewport()->installEventFilter(&watch);
        app->show();
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        startup.push_back(ms(t));
        if (rep == 0) // later runs inherit the heap of the exports before them
            row.rss_kb = rss_kb();

        const auto timed = [](const std::function<void()> &f) {
            QElapsedTimer t;
            t.start();
            f();
            QCoreApplication::processEvents();
            return ms(t);
        };
        to_short.push_back(timed([&] { app->toggle_view_mode(); }));
        to_long.push_back(timed([&] { app->toggle_view_mode(); }));
        capture.push_back(
            timed([&] { QApplication::clipboard()->setText(QStringLiteral("bench capture %1").arg(rep)); }));

        app->wait_for_load();
        history::HistoryModel *list = app->entries();
        for (int i = 0; i < 10 && i < list->rowCount(); ++i)
            app->listWidget()->selectionModel()->select(list->index(i * std::max(1, list->rowCount() / 10)),
                                                        QItemSelectionModel::Select);
        del.push_back(timed([&] { app->delete_selected_items(); }));

        const QString out = dir.filePath("export");
        struct Export {
            const char *filter;
            std::vector<double> *time;
            std::vector<double> *floor;
        };
        for (const Export &e :
             {Export{"JSON Files (*.json)", &json, &json_floor}, Export{"Text Files (*.txt)", &text, &text_floor},
              Export{"CSV Files (*.csv)", &csv, &csv_floor}}) {
            Dialogs::push_answer(QMessageBox::Yes);
            Dialogs::push_file_answer(out, QString::fromLatin1(e.filter));
            e.time->push_back(timed([&] { app->save_items(); }));
            // Floor: writing the same bytes, already in memory, the same way (a file renamed
            // into place).
            QFile written(out);
            written.open(QIODevice::ReadOnly);
            const QByteArray bytes = written.readAll();
            written.close();
            e.floor->push_back(timed([&] {
                QSaveFile copy(dir.filePath("floor"));
                copy.open(QIODevice::WriteOnly);
                copy.write(bytes);
                copy.commit();
            }));
        }
        app.reset();

        // Floors: what SQLite alone needs for the same work.
        scan.push_back(timed([&] {
            SQLite::Database db(db_path.toStdString());
            SQLite::Statement q(db, "SELECT text FROM clipboard");
            std::size_t bytes = 0;
            while (q.executeStep())
                bytes += std::size_t(q.getColumn(0).getBytes());
            (void)bytes;
        }));
        insert.push_back(timed([&] {
            SQLite::Database db(db_path.toStdString(), SQLite::OPEN_READWRITE);
            SQLite::Statement q(db, "INSERT INTO clipboard (text) VALUES (?)");
            q.bind(1, "floor insert");
            q.exec();
        }));
    }
    row.startup_ms = median(startup);
    row.to_short_ms = median(to_short);
    row.to_long_ms = median(to_long);
    row.capture_ms = median(capture);
    row.delete_ms = median(del);
    row.json_ms = median(json);
    row.text_ms = median(text);
    row.csv_ms = median(csv);
    row.scan_ms = median(scan);
    row.insert_ms = median(insert);
    row.json_floor_ms = median(json_floor);
    row.text_floor_ms = median(text_floor);
    row.csv_floor_ms = median(csv_floor);
    return row;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStringList sizes = {"1000", "10000", "100000"};
    unsigned seed = 7;
    int reps = 3;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--sizes")
            sizes = args[i + 1].split(',');
        else if (args[i] == "--seed")
            seed = args[i + 1].toUInt();
        else if (args[i] == "--reps")
            reps = std::max(1, args[i + 1].toInt());
    }
    // The window's records and diagnostics are not part of what is measured.
    logging::set_log_sink([](const QString &) {});
    logging::set_out_sink([](const QString &line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
    Dialogs::set_scripted(true);

    std::printf("median of %d run(s), milliseconds; rss in MiB after the load; after '|' the floors: a full\n"
                "scan with SQLite alone, one bare insert with commit, and writing each export's bytes\n",
                reps);
    std::printf("%8s %9s %9s %9s %8s %8s %8s %8s %8s %7s | %8s %8s %8s %8s %8s\n", "entries", "startup", "->short",
                "->long", "capture", "del10", "json", "text", "csv", "rss", "scan", "insert", "w.json", "w.text",
                "w.csv");
    for (const QString &s : sizes) {
        const Row r = measure(s.toInt(), seed, reps);
        std::printf("%8d %9.1f %9.1f %9.1f %8.2f %8.1f %8.1f %8.1f %8.1f %7.1f | %8.1f %8.2f %8.1f %8.1f %8.1f\n",
                    r.size, r.startup_ms, r.to_short_ms, r.to_long_ms, r.capture_ms, r.delete_ms, r.json_ms, r.text_ms,
                    r.csv_ms, double(r.rss_kb) / 1024.0, r.scan_ms, r.insert_ms, r.json_floor_ms, r.text_floor_ms,
                    r.csv_floor_ms);
        std::fflush(stdout);
    }
    return 0;
}
