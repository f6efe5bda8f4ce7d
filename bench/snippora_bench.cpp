// In-process benchmark of the main window against generated history stores. Prints a table; nothing
// here asserts a time.
//
//   snippora-bench [--sizes 1000,10000,100000,1000000] [--seed 7] [--reps 3] [--folder DIR]
//
// Each store is generated once per run in a temporary folder (80 % of 20-200 characters, 19 % of
// 1-4 KB in several lines, 1 % of 100 KB). Figures, medians over the reps, in milliseconds:
//   start    construction to the first screen painted with its texts (the list may still load)
//   loaded   construction to the whole list loaded
//   rss      resident memory with the window shown, after the first load (MiB); the whole
//            process, so a size measured after others in one run also carries what they left
//   ->short / ->long   a view switch, until the new first screen is painted
//   prints   construction to every entry's fingerprint known (read in the background)
//   del10    deleting 10 selected entries, until the list is painted again
//   capture  one capture, until the window answers again
//   json / text / csv  saving all entries; after '/', the time to write the same bytes (the floor)
//   find     the last key of a query typed one key every 50 ms, to the filtered list painted
//   block    the longest time the window did not answer while that query was typed
//
//   snippora-bench --copies 10,50 [--reps 3] [--x11]
//
// Big copies instead: a window over a store of 1000 generated rows captures texts of the given
// sizes (megabytes of UTF-8, 10^6 bytes; the words of the store's rows, some of them not ASCII),
// `reps` times each. A timer of 1 ms on the window's thread notes every turn of its event loop,
// from the clipboard's change until the capture's row is stored. Figures, medians over the reps,
// in milliseconds:
//   stored   the clipboard's change to the capture's row stored
//   longest  the longest time the window's thread did not answer meanwhile
//   qt       Qt's part: the clipboard handing the text over (history::captured_text, called as the
//            window calls it), timed by asking the clipboard for the same content again once the
//            capture is stored
//   decode   of Qt's part, what captured_text itself does on X11: the text fetched as UTF-8
//            (QMimeData::data) is decoded to a QString (the rest of the hand-over, timed apart
//            on the same content)
//   ours     the rest: the longest time without an answer, less Qt's part where the hand-over fell
//            into it
// The in-process clipboard (the offscreen platform) hands its own text over without copying it,
// so Qt's part is close to nothing there. With --x11 the window runs on the X11 platform (start it
// under an X server, such as tests/support/with_xvfb.sh) and an `xclip -selection clipboard -i`
// process owns each text: Qt then fetches it from that process, in the window's thread.
//
//   snippora-bench --preview 50 [--reps 3]
//
// Previews instead: a window over a store of 1000 generated rows and one entry of the given size
// (megabytes of UTF-8), in lines as the store's long rows are and as one line without breaks.
// Space on that entry opens its preview. Figures, medians over the reps, in milliseconds:
//   shown    the key press to the preview's text painted
//   blocked  the longest time the window's thread did not answer from the key press until 100 ms
//            after that paint (a timer of 1 ms notes every turn of its event loop); the target is
//            100 ms at most
//
//   snippora-bench --prune 1000000 [--reps 3]
//
// The history's limits instead: a window over a store of the given number of generated rows,
// shown, with "keep at most" set to 90 % of them, forgets the oldest 10 % (the pass the window
// runs every hour, asked for at once). Then Clear history on a new store of that size. Figures,
// medians over the reps, in milliseconds:
//   pass     the pass asked for to its end (every forgotten entry out of the list)
//   blocked  the longest time the window's thread did not answer meanwhile (a timer of 1 ms notes
//            every turn of its event loop); the target is 50 ms at most
//   apply    of that, the longest time one batch's entries took to leave the list and the view
//   clear    Yes to Clear history's question to the empty list
//
//   snippora-bench --paste [--reps 10]
//
// Paste after choosing, on X11 (start it under an X server, such as tests/support/with_xvfb.sh): a
// window manager (openbox, unless one runs) and a GTK text field in a process of its own
// (tests/e2e/gtk_paste_receiver.py) are started; from the field, the window over a store of 1000
// generated rows is brought up as the shortcut does, an entry is made current and Enter pressed in
// the search field. Figures, medians and the slowest of the reps, in milliseconds:
//   hide     Enter to the window hidden (copy-back: the entry's full text read from the store)
//   keys     the window hidden to the paste keys sent (the field's window activated and its focus
//            seen)
//   arrived  the window hidden to the text in the field (the field's program asked our clipboard)
//   total    Enter to the text in the field
#include "common/dialogs.h"
#include "common/log.h"
#include "history/desktop/clipboard_text.h"
#include "history/desktop/paste_back.h"
#include "history/desktop/paste_target.h"
#include "history/list/entry_view.h"
#include "history/list/history_model.h"
#include "history/store/store_owner.h"
#include "history/window/app.h"
#include "history/window/history_upkeep.h"
#include "history/window/preview_control.h"
#include "history/window/preview_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// 80% 20-200 characters, 19% 1-4 KB of several lines, 1% 100 KB.
class Corpus
{
public:
    explicit Corpus(unsigned seed)
        : m_rng(seed)
    {}

    std::string next()
    {
        const int p = std::uniform_int_distribution<int>(0, 99)(m_rng);
        if (p < 80)
            return text_of(std::uniform_int_distribution<std::size_t>(20, 200)(m_rng), false);
        if (p < 99)
            return text_of(std::uniform_int_distribution<std::size_t>(1024, 4096)(m_rng), true);
        return text_of(100 * 1024, true);
    }

    // A text of about `bytes` bytes in lines of words.
    std::string long_text(std::size_t bytes) { return text_of(bytes, true); }
    // The same words without a line break.
    std::string one_line(std::size_t bytes) { return text_of(bytes, false); }

private:
    std::string text_of(std::size_t target, bool lines)
    {
        static const char *words[] = {
            "clipboard", "history", "report", "meeting", "order",  "the",   "a",
            "and",       "invoice", "draft",  "def",     "return", "value", "https://example.org/x",
            "Grüße",     "naïve",   "日本語", "data",    "select", "from",  "where",
            "{",         "}"};
        std::uniform_int_distribution<int> word(0, int(std::size(words)) - 1);
        std::uniform_int_distribution<int> line_len(30, 100);
        std::string s;
        std::size_t next_break = std::size_t(line_len(m_rng));
        while (s.size() < target) {
            s += words[word(m_rng)];
            if (lines && s.size() >= next_break) {
                s += "\r\n";
                next_break = s.size() + std::size_t(line_len(m_rng));
            } else {
                s += ' ';
            }
        }
        return s;
    }

    std::mt19937 m_rng;
};

void write_store(const QString &path, int rows, unsigned seed)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE IF NOT EXISTS clipboard (text TEXT)");
    db.exec("PRAGMA journal_mode = OFF");
    db.exec("PRAGMA synchronous = OFF");
    SQLite::Transaction tx(db);
    SQLite::Statement insert(db, "INSERT INTO clipboard (text) VALUES (?)");
    Corpus corpus(seed);
    for (int i = 0; i < rows; ++i) {
        const std::string text = corpus.next();
        insert.bindNoCopy(1, text);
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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Counts the list's paints and the longest time the event loop did not turn.
class Watch : public QObject
{
public:
    explicit Watch(QWidget *viewport)
    {
        viewport->installEventFilter(this);
        m_tick.setInterval(2);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            if (m_since.isValid())
                m_longest = std::max(m_longest, ms(m_since));
            m_since.start();
        });
        m_tick.start();
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    void reset_longest()
    {
        m_longest = 0;
        m_since.start();
    }
    double longest() const { return m_longest; }
    int paints = 0;

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    double m_longest = 0;
};

// Runs the event loop until `done`, at most `limit_ms`. The loop sleeps between events, as the
// program's own loop does, and looks at `done` every millisecond: a loop that spun would take a
// core from the background threads being measured (there are two on the machines we measure on).
bool spin_until(const std::function<bool()> &done, int limit_ms = 600000)
{
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(1);
    while (!done()) {
        if (t.elapsed() > limit_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The window on the store in `folder`, shown, loaded, and with every entry's print made.
std::unique_ptr<history::App> open_window(const QTemporaryDir &dir, const QString &folder)
{
    auto app = std::make_unique<history::App>(folder, dir.filePath("hub/MasterDB.db"));
    app->show();
    app->wait_for_load();
    spin_until([&] { return app->entries()->prints_complete(); });
    return app;
}

// The first screen's texts have arrived and the list painted after `paints_before`.
bool screen_ready(history::App &app, const Watch &watch, int paints_before)
{
    history::EntryView *list = app.listWidget();
    const int first = list->first_visible_row(), last = list->last_visible_row();
    return watch.paints > paints_before && (first < 0 || app.entries()->shown_ready(first, last));
}

void wait_screen(history::App &app, Watch &watch, int paints_before)
{
    spin_until([&] {
        app.listWidget()->viewport()->update();
        return screen_ready(app, watch, paints_before);
    });
}

struct Row {
    int size = 0;
    double generate_s = 0;
    double start = 0, loaded = 0, to_short = 0, to_long = 0, del10 = 0, capture = 0;
    double json = 0, text = 0, csv = 0, json_floor = 0, text_floor = 0, csv_floor = 0;
    double find = 0, find_block = 0, prints = 0;
    int found = 0;
    long rss_kb = 0;
};

Row measure(int size, unsigned seed, int reps, const QString &base)
{
    Row row;
    row.size = size;
    QTemporaryDir dir(base + "/snippora-bench-XXXXXX");
    const QString folder = dir.filePath("database");
    QDir().mkpath(folder);
    QElapsedTimer generation;
    generation.start();
    write_store(folder + "/clipboard.db", size, seed);
    row.generate_s = ms(generation) / 1000.0;

    std::vector<double> start, loaded, to_short, to_long, del, capture, json, text, csv, jf, tf, cf, find, block,
        prints;
    for (int rep = 0; rep < reps; ++rep) {
        QElapsedTimer t_start;
        t_start.start();
        auto app = std::make_unique<history::App>(folder, dir.filePath("hub/MasterDB.db"));
        QElapsedTimer t_prints;
        t_prints.start();
        Watch watch(app->listWidget()->viewport());
        app->show();
        wait_screen(*app, watch, 0);
        start.push_back(ms(t_start));
        app->wait_for_load();
        loaded.push_back(ms(t_start));
        wait_screen(*app, watch, watch.paints);
        if (rep == 0)
            row.rss_kb = rss_kb();

        const auto timed_to_screen = [&](const std::function<void()> &f) {
            const int before = watch.paints;
            QElapsedTimer t;
            t.start();
            f();
            app->wait_for_load();
            wait_screen(*app, watch, before);
            return ms(t);
        };
        to_short.push_back(timed_to_screen([&] { app->toggle_view_mode(); }));
        to_long.push_back(timed_to_screen([&] { app->toggle_view_mode(); }));

        {
            const int before = watch.paints;
            QElapsedTimer t;
            t.start();
            QApplication::clipboard()->setText(QStringLiteral("bench capture %1").arg(rep));
            QCoreApplication::processEvents();
            capture.push_back(ms(t));
            spin_until([&] { return watch.paints > before; });
        }

        history::HistoryModel *list = app->entries();
        // Deletion finds copies of a text by the fingerprints the list reads in the background
        // after a load; until they are all known it reads every row.
        spin_until([&] { return list->prints_complete(); });
        prints.push_back(ms(t_prints));
        for (int i = 0; i < 10 && i < list->rowCount(); ++i)
            app->listWidget()->selectionModel()->select(list->index(i * std::max(1, list->rowCount() / 10)),
                                                        QItemSelectionModel::Select);
        del.push_back(timed_to_screen([&] { app->delete_selected_items(); }));

        const QString out = dir.filePath("export");
        struct Export {
            const char *filter;
            std::vector<double> *time;
            std::vector<double> *floor;
        };
        for (const Export &e : {Export{"JSON Files (*.json)", &json, &jf}, Export{"Text Files (*.txt)", &text, &tf},
                                Export{"CSV Files (*.csv)", &csv, &cf}}) {
            Dialogs::push_answer(QMessageBox::Yes);
            Dialogs::push_file_answer(out, QString::fromLatin1(e.filter));
            QElapsedTimer t;
            t.start();
            app->save_items();
            e.time->push_back(ms(t));
            // The floor: the same bytes, already in memory, written the same way (a file renamed
            // into place). The file is read first so that both start from a warm cache.
            QFile written(out);
            written.open(QIODevice::ReadOnly);
            const QByteArray bytes = written.readAll();
            written.close();
            QElapsedTimer f;
            f.start();
            QSaveFile copy(dir.filePath("floor"));
            copy.open(QIODevice::WriteOnly);
            copy.write(bytes);
            copy.commit();
            e.floor->push_back(ms(f));
            QFile::remove(dir.filePath("floor"));
        }
        QFile::remove(out);

        // A query typed a key every 50 ms; the window's longest silence meanwhile, and the time
        // from the last key to the filtered list on screen.
        const QString query = QStringLiteral("meeting invoice");
        QLineEdit *field = app->searchField();
        field->clear();
        spin_until([&] { return !app->searching(); });
        watch.reset_longest();
        QElapsedTimer last_key;
        for (int i = 1; i <= query.size(); ++i) {
            field->setText(query.left(i));
            last_key.start();
            if (i < query.size())
                spin_until([] { return false; }, 50);
        }
        const int before = watch.paints;
        spin_until([&] { return !app->searching(); });
        wait_screen(*app, watch, before);
        find.push_back(ms(last_key));
        block.push_back(watch.longest());
        row.found = list->rowCount();
        field->clear();
        app.reset();
    }
    row.start = median(start);
    row.loaded = median(loaded);
    row.to_short = median(to_short);
    row.to_long = median(to_long);
    row.del10 = median(del);
    row.capture = median(capture);
    row.json = median(json);
    row.text = median(text);
    row.csv = median(csv);
    row.json_floor = median(jf);
    row.text_floor = median(tf);
    row.csv_floor = median(cf);
    row.find = median(find);
    row.find_block = median(block);
    row.prints = median(prints);
    return row;
}

// The turns of the window's event loop, noted by a timer of 1 ms.
class Pulse : public QObject
{
public:
    explicit Pulse(const QElapsedTimer &clock)
        : m_clock(clock)
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        connect(&m_tick, &QTimer::timeout, this, [this] { m_turns.push_back(ms(m_clock)); });
        m_tick.start();
    }
    void clear() { m_turns.clear(); }
    // The longest time between two turns after `from`, with `qt_ms` taken off the one that holds
    // `handed_over` (the moment the clipboard's text was handed over); the whole longest in *whole.
    double longest_after(double from, double handed_over, double qt_ms, double *whole) const
    {
        double longest = 0;
        *whole = 0;
        for (std::size_t i = 1; i < m_turns.size(); ++i) {
            if (m_turns[i] <= from)
                continue;
            const double gap = m_turns[i] - m_turns[i - 1];
            *whole = std::max(*whole, gap);
            const bool holds = m_turns[i - 1] <= handed_over && handed_over < m_turns[i];
            longest = std::max(longest, holds ? gap - qt_ms : gap);
        }
        return longest;
    }

private:
    const QElapsedTimer &m_clock;
    QTimer m_tick;
    std::vector<double> m_turns;
};

struct CopyRow {
    int megabytes = 0;
    double stored = 0, longest = 0, qt = 0, decode = 0, ours = 0;
};

// Puts `text` on the clipboard: in-process, or owned by an xclip process on X11 (returned, to be
// ended by its caller).
std::unique_ptr<QProcess> put_on_clipboard(const QString &text, const QByteArray &utf8, bool x11)
{
    if (!x11) {
        QApplication::clipboard()->setText(text);
        return nullptr;
    }
    auto owner = std::make_unique<QProcess>();
    owner->start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard", "-i"});
    if (!owner->waitForStarted(10000))
        qFatal("xclip could not be started");
    owner->write(utf8);
    owner->closeWriteChannel();
    return owner;
}

std::vector<CopyRow> measure_copies(const QStringList &megabytes, unsigned seed, int reps, const QString &base,
                                    bool x11)
{
    QTemporaryDir dir(base + "/snippora-bench-XXXXXX");
    const QString folder = dir.filePath("database");
    QDir().mkpath(folder);
    write_store(folder + "/clipboard.db", 1000, seed);

    QElapsedTimer clock;
    clock.start();
    // Connected before the window is made, so that it runs before the window's own slot: the
    // moment the clipboard tells of the change, right before the window takes the text.
    double change_began = -1;
    QClipboard *clipboard = QApplication::clipboard();
    QObject context;
    QObject::connect(clipboard, &QClipboard::dataChanged, &context, [&] {
        if (change_began < 0)
            change_began = ms(clock);
    });
    auto app = open_window(dir, folder);
    int stored = 0;
    QObject::connect(app->storeOwner(), &history::StoreOwner::stored, app.get(), [&] { ++stored; });
    Pulse pulse(clock);
    const bool xcb = QGuiApplication::platformName() == QLatin1String("xcb");

    std::vector<CopyRow> rows;
    Corpus corpus(seed);
    for (const QString &size : megabytes) {
        const std::size_t bytes = std::size_t(size.toInt()) * 1000 * 1000;
        const QString text = QString::fromUtf8(QByteArray::fromStdString(corpus.long_text(bytes)).left(int(bytes)));
        std::vector<double> stored_ms, longest, qt, decode, ours;
        for (int rep = 0; rep < reps; ++rep) {
            // Each copy differs from the one before, as the window would otherwise see no change.
            const QString copy = QString::number(rep) + text.mid(1);
            const QByteArray copy_utf8 = x11 ? copy.toUtf8() : QByteArray();
            const int stored_before = stored;
            // The event loop turns again before the copy: the making of the texts above is no
            // part of what is measured.
            spin_until([] { return false; }, 50);
            change_began = -1;
            std::unique_ptr<QProcess> owner = put_on_clipboard(copy, copy_utf8, x11);
            if (!spin_until([&] { return change_began >= 0; }, 60000))
                qFatal("the clipboard did not change");
            if (!spin_until([&] { return stored > stored_before; }, 120000))
                qFatal("the capture was not stored");
            const double done = ms(clock);
            // Qt's part, asked again for the same content.
            QElapsedTimer handing;
            handing.start();
            const std::optional<QString> again = history::captured_text(clipboard->mimeData(), xcb);
            const double qt_ms = ms(handing);
            if (!again || again->size() != copy.size())
                qFatal("the clipboard did not hand the same text over again");
            double decode_ms = 0;
            if (xcb) {
                QElapsedTimer fetching;
                fetching.start();
                const QByteArray fetched = clipboard->mimeData()->data(QStringLiteral("text/plain"));
                decode_ms = std::max(0.0, qt_ms - ms(fetching));
            }
            double whole = 0;
            ours.push_back(pulse.longest_after(change_began, change_began, qt_ms, &whole));
            longest.push_back(whole);
            qt.push_back(qt_ms);
            decode.push_back(decode_ms);
            stored_ms.push_back(done - change_began);
            pulse.clear();
            if (owner) {
                owner->kill();
                owner->waitForFinished(5000);
            }
        }
        rows.push_back({size.toInt(), median(stored_ms), median(longest), median(qt), median(decode), median(ours)});
    }
    app.reset();
    return rows;
}

struct PreviewRow {
    int megabytes = 0;
    const char *shape = "";
    double shown = 0, blocked = 0;
};

// Counts the paints of a widget.
class Paints : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

std::vector<PreviewRow> measure_previews(const QStringList &megabytes, unsigned seed, int reps, const QString &base)
{
    std::vector<PreviewRow> rows;
    for (const QString &size : megabytes) {
        for (const bool lines : {true, false}) {
            QTemporaryDir dir(base + "/snippora-bench-XXXXXX");
            const QString folder = dir.filePath("database");
            QDir().mkpath(folder);
            write_store(folder + "/clipboard.db", 1000, seed);
            {
                Corpus corpus(seed);
                const std::size_t bytes = std::size_t(size.toInt()) * 1000 * 1000;
                const std::string text = lines ? corpus.long_text(bytes) : corpus.one_line(bytes);
                SQLite::Database db((folder + "/clipboard.db").toStdString(), SQLite::OPEN_READWRITE);
                SQLite::Statement insert(db, "INSERT INTO clipboard (text) VALUES (?)");
                insert.bindNoCopy(1, text);
                insert.exec();
            }

            QElapsedTimer clock;
            clock.start();
            auto app = open_window(dir, folder);
            history::EntryView *list = app->listWidget();
            const int last = app->entries()->rowCount() - 1;
            Pulse pulse(clock);
            Paints paints;
            std::vector<double> shown, blocked;
            for (int rep = 0; rep < reps; ++rep) {
                list->setCurrentIndex(app->entries()->index(last));
                list->setFocus();
                spin_until([] { return false; }, 50);
                if (history::PreviewWindow *open = app->previews()->window())
                    open->text()->viewport()->installEventFilter(&paints);
                const int paints_before = paints.count;
                pulse.clear();
                const double pressed = ms(clock);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                QApplication::sendEvent(list, &press);
                history::PreviewWindow *preview = app->previews()->window();
                preview->text()->viewport()->installEventFilter(&paints);
                const auto answered = [&] {
                    return preview->counts()->text() != QStringLiteral("Reading the text…")
                        && paints.count > paints_before && !preview->text()->toPlainText().isEmpty();
                };
                if (!spin_until(answered, 120000))
                    qFatal("the preview did not show its text");
                shown.push_back(ms(clock) - pressed);
                // What the text's first paint sets off (a second layout once the scroll bar shows)
                // belongs to the opening too.
                spin_until([] { return false; }, 100);
                double whole = 0;
                pulse.longest_after(pressed, -1, 0, &whole);
                blocked.push_back(whole);
                preview->hide();
            }
            rows.push_back({size.toInt(), lines ? "lines" : "one line", median(shown), median(blocked)});
            app.reset();
        }
    }
    return rows;
}

struct PruneRow {
    int entries = 0;
    qint64 forgotten = 0;
    double pass = 0, blocked = 0, worst = 0, apply = 0, clear = 0;
    double file_mb = 0; // the store's file before Clear history
};

PruneRow measure_prune(int entries, unsigned seed, int reps, const QString &base)
{
    PruneRow row;
    row.entries = entries;
    std::vector<double> pass, blocked, apply, clear;
    for (int rep = 0; rep < reps; ++rep) {
        QTemporaryDir dir(base + "/snippora-bench-XXXXXX");
        const QString folder = dir.filePath("database");
        QDir().mkpath(folder);
        write_store(folder + "/clipboard.db", entries, seed);
        QSettings settings(dir.filePath("Snippora.conf"), QSettings::IniFormat);
        {
            QElapsedTimer clock;
            clock.start();
            auto app = open_window(dir, folder);
            settings.setValue(QStringLiteral("history/keep_at_most"), entries - entries / 10);
            app->use_settings(&settings);
            auto *upkeep = app->findChild<history::HistoryUpkeep *>();
            bool finished = false;
            QObject::connect(upkeep, &history::HistoryUpkeep::pass_finished, [&](qint64 forgotten) {
                row.forgotten = forgotten;
                finished = true;
            });
            // Each batch's entries leaving the list and the view.
            QElapsedTimer removal;
            double longest_apply = 0;
            QObject::connect(app->entries(), &QAbstractItemModel::rowsAboutToBeRemoved, [&] { removal.start(); });
            QObject::connect(app->entries(), &QAbstractItemModel::rowsRemoved,
                             [&] { longest_apply = std::max(longest_apply, ms(removal)); });
            Pulse pulse(clock);
            const double asked = ms(clock);
            upkeep->forget_beyond_limits();
            spin_until([&] { return finished; });
            pass.push_back(ms(clock) - asked);
            double whole = 0;
            pulse.longest_after(asked, -1, 0, &whole);
            blocked.push_back(whole);
            apply.push_back(longest_apply);
            if (app->entries()->total() != entries - entries / 10)
                qFatal("the pass left %d entries", app->entries()->total());
        }
        // Filled up to `entries` again: Clear history meets the whole history.
        write_store(folder + "/clipboard.db", int(row.forgotten), seed);
        row.file_mb = double(QFileInfo(folder + "/clipboard.db").size()) / (1024 * 1024);
        {
            auto app = std::make_unique<history::App>(folder, dir.filePath("hub/MasterDB.db"));
            app->show();
            app->wait_for_load();
            if (app->entries()->total() != entries)
                qFatal("the clear would meet %d entries, not %d", app->entries()->total(), entries);
            QAction *clear_history = nullptr;
            for (QAction *action : app->trayMenu()->actions()) {
                if (action->text() == QString::fromUtf8("Clear history…"))
                    clear_history = action;
            }
            Dialogs::push_answer(QMessageBox::Yes);
            QElapsedTimer t;
            t.start();
            clear_history->trigger(); // waits for the store, as the window does
            clear.push_back(ms(t));
            if (app->entries()->total() != 0)
                qFatal("the clear left %d entries", app->entries()->total());
        }
    }
    row.pass = median(pass);
    row.blocked = median(blocked);
    row.worst = *std::max_element(blocked.begin(), blocked.end());
    row.apply = median(apply);
    row.clear = median(clear);
    return row;
}

// Enter, the window hidden, the keys sent, the text arrived: times since Enter.
struct PasteRun {
    double hidden = -1, keys = -1, arrived = -1;
};

// Notes the moment a widget is hidden.
class HideWatch : public QObject
{
public:
    HideWatch(QWidget *widget, const QElapsedTimer &clock)
        : m_clock(clock)
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Hide)
            hidden = ms(m_clock);
        return false;
    }
    double hidden = -1;

private:
    const QElapsedTimer &m_clock;
};

QString file_text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An owned helper process, ended when it goes.
struct Helper {
    QProcess process;
    ~Helper()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
};

int measure_paste(int reps, unsigned seed, const QString &base)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        qFatal("--paste needs an X server");
    QTemporaryDir dir(base + "/snippora-bench-XXXXXX");
    const QString folder = dir.filePath("database");
    QDir().mkpath(folder);
    write_store(folder + "/clipboard.db", 1000, seed);

    // A window manager activates the windows; where one runs already, this one ends at once.
    Helper manager;
    manager.process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    manager.process.waitForStarted(10000);

    auto app = std::make_unique<history::App>(folder, dir.filePath("hub/MasterDB.db"));
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    app->use_settings(&settings);
    std::unique_ptr<history::PasteTarget> target = history::PasteTarget::create();
    history::PasteTarget *windows = target.get();
    app->use_paste_target(std::move(target));
    app->show();
    app->wait_for_load();
    // Away, as between uses: the shortcut then brings it up (shown and active, it would hide).
    app->hide();

    const QString field = dir.filePath("field.text");
    Helper receiver;
    receiver.process.start(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral(SNIPPORA_PASTE_RECEIVER), QStringLiteral("paste bench field"), field});
    if (!spin_until(
            [&] {
                const history::PasteTarget::WindowId active = windows->active_window();
                return QFile::exists(field) && active != 0 && !windows->is_own(active);
            },
            20000))
        qFatal("the receiving window did not come up with the focus");

    QElapsedTimer clock;
    clock.start();
    HideWatch hide(app.get(), clock);
    double keys_sent = -1;
    bool pasted = false;
    QObject::connect(app->pasteBack(), &history::PasteBack::done, app.get(), [&](bool ok, const QString &reason) {
        keys_sent = ms(clock);
        pasted = ok;
        if (!ok)
            std::fprintf(stderr, "nothing pasted: %s\n", qPrintable(reason));
    });

    std::vector<PasteRun> runs;
    QString expected;
    history::HistoryModel *model = app->entries();
    for (int row = 0; row < model->rowCount() && int(runs.size()) < reps; ++row) {
        // One line of a few words: what a text field takes as it is.
        const auto texts = app->full_texts_at({model->position_of(row)});
        if (!texts || !texts->front() || texts->front()->contains('\n') || texts->front()->size() > 200)
            continue;
        expected += *texts->front();

        app->toggle_from_shortcut();
        // As the window system sees it: Qt may take a moment longer to call the window active.
        const auto ours = history::PasteTarget::WindowId(app->winId());
        if (!spin_until([&] { return windows->has_focus(ours); }, 10000))
            qFatal("the window did not come up");
        app->listWidget()->setCurrentIndex(model->index(row));
        spin_until([] { return false; }, 50); // the window settles; not measured
        hide.hidden = keys_sent = -1;
        pasted = false;
        const double enter = ms(clock);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(app->searchField(), &press);
        QCoreApplication::sendEvent(app->searchField(), &release);
        if (!spin_until([&] { return keys_sent >= 0; }, 10000) || !pasted)
            qFatal("the keys were not sent");
        if (!spin_until([&] { return file_text(field) == expected; }, 10000))
            qFatal("the text did not arrive in the field: \"%s\"", qPrintable(file_text(field)));
        runs.push_back({hide.hidden - enter, keys_sent - enter, ms(clock) - enter});
    }
    app.reset();

    std::vector<double> hidden, keys, arrived, total;
    for (const PasteRun &run : runs) {
        hidden.push_back(run.hidden);
        keys.push_back(run.keys - run.hidden);
        arrived.push_back(run.arrived - run.hidden);
        total.push_back(run.arrived);
    }
    const auto slowest = [](const std::vector<double> &v) {
        return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    };
    std::printf("paste after choosing on X11 into a GTK text field, %zu run(s), milliseconds\n", runs.size());
    std::printf("%8s %8s %8s %8s %8s\n", "", "hide", "keys", "arrived", "total");
    std::printf("%8s %8.1f %8.1f %8.1f %8.1f\n", "median", median(hidden), median(keys), median(arrived),
                median(total));
    std::printf("%8s %8.1f %8.1f %8.1f %8.1f\n", "slowest", slowest(hidden), slowest(keys), slowest(arrived),
                slowest(total));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    bool x11 = false;
    bool paste = false;
    for (int i = 1; i < argc; ++i) {
        paste = paste || std::string(argv[i]) == "--paste";
        x11 = x11 || paste || std::string(argv[i]) == "--x11";
    }
    if (!x11)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QStringList sizes = {"1000", "10000", "100000"};
    QStringList copies;
    QStringList previews;
    int prune = 0;
    unsigned seed = 7;
    int reps = 3;
    QString base = QDir::tempPath();
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--x11" || args[i] == "--paste")
            continue;
        if (i + 1 >= args.size())
            break;
        if (args[i] == "--sizes")
            sizes = args[i + 1].split(',');
        else if (args[i] == "--copies")
            copies = args[i + 1].split(',');
        else if (args[i] == "--preview")
            previews = args[i + 1].split(',');
        else if (args[i] == "--prune")
            prune = args[i + 1].toInt();
        else if (args[i] == "--seed")
            seed = args[i + 1].toUInt();
        else if (args[i] == "--reps")
            reps = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--folder")
            base = args[i + 1];
        ++i;
    }
    // The window's records and diagnostics are not part of what is measured.
    logging::set_log_sink([](const QString &) {});
    logging::set_out_sink([](const QString &line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
    Dialogs::set_scripted(true);

    if (!previews.isEmpty()) {
        std::printf("preview of a big entry, median of %d run(s), milliseconds; blocked: the longest time the "
                    "window did not answer (target <= 100)\n",
                    reps);
        std::printf("%8s %10s %8s %8s\n", "MB", "shape", "shown", "blocked");
        for (const PreviewRow &r : measure_previews(previews, seed, reps, base))
            std::printf("%8d %10s %8.1f %8.1f\n", r.megabytes, r.shape, r.shown, r.blocked);
        std::fflush(stdout);
        return 0;
    }
    if (prune > 0) {
        std::printf("the history's limits, median of %d run(s), milliseconds; blocked: the longest time the "
                    "window did not answer (target <= 50), worst: its longest run\n",
                    reps);
        std::printf("%9s %9s %8s %8s %8s %8s %8s %8s\n", "entries", "forgotten", "pass", "blocked", "worst", "apply",
                    "file MB", "clear");
        const PruneRow r = measure_prune(prune, seed, reps, base);
        std::printf("%9d %9lld %8.1f %8.1f %8.1f %8.1f %8.0f %8.1f\n", r.entries, static_cast<long long>(r.forgotten),
                    r.pass, r.blocked, r.worst, r.apply, r.file_mb, r.clear);
        std::fflush(stdout);
        return 0;
    }
    if (paste)
        return measure_paste(args.contains("--reps") ? reps : 10, seed, base);
    if (!copies.isEmpty()) {
        std::printf("big copies on the %s clipboard, median of %d run(s), milliseconds\n",
                    x11 ? "X11 (owned by xclip)" : "in-process", reps);
        std::printf("%8s %8s %8s %8s %8s %8s\n", "MB", "stored", "longest", "qt", "decode", "ours");
        for (const CopyRow &r : measure_copies(copies, seed, reps, base, x11))
            std::printf("%8d %8.1f %8.1f %8.1f %8.1f %8.1f\n", r.megabytes, r.stored, r.longest, r.qt, r.decode,
                        r.ours);
        std::fflush(stdout);
        return 0;
    }
    std::printf("median of %d run(s), milliseconds (rss in MiB); after '/' the time to write the same bytes\n", reps);
    std::printf("%8s %6s %8s %8s %6s %8s %8s %8s %7s %7s %15s %15s %15s %8s %7s %7s\n", "entries", "gen s", "start",
                "loaded", "rss", "->short", "->long", "prints", "del10", "capture", "json / floor", "text / floor",
                "csv / floor", "find", "block", "found");
    for (const QString &s : sizes) {
        const Row r = measure(s.toInt(), seed, reps, base);
        std::printf("%8d %6.1f %8.1f %8.1f %6.1f %8.1f %8.1f %8.0f %7.1f %7.2f %7.0f / %5.0f %7.0f / %5.0f %7.0f / "
                    "%5.0f %8.1f %7.1f %7d\n",
                    r.size, r.generate_s, r.start, r.loaded, double(r.rss_kb) / 1024.0, r.to_short, r.to_long, r.prints,
                    r.del10, r.capture, r.json, r.json_floor, r.text, r.text_floor, r.csv, r.csv_floor, r.find,
                    r.find_block, r.found);
        std::fflush(stdout);
    }
    return 0;
}
