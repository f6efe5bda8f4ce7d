#pragma once

#include "history/window/app.h"
#include "support/store_files.h"

#include <SQLiteCpp/Database.h>

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A main window over a history store of its own in a temporary folder, for the tests that drive
// the window: made with the given texts already stored, and ready (its first load done).
class HistoryWindow
{
public:
    explicit HistoryWindow(const QStringList &stored_texts = {});
    ~HistoryWindow();

    history::App &app() { return *m_app; }
    history::App *operator->() { return m_app.get(); }
    QString folder() const { return m_dir.filePath(QStringLiteral("database")); }
    QString store_path() const { return folder() + QStringLiteral("/clipboard.db"); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Another program's connection to the store. It waits for a lock as another instance would:
    // the window's own reads and writes hold the file for moments at any time.
    SQLite::Database connect_elsewhere(int flags = SQLite::OPEN_READONLY) const;
    // Another program's change to the store: `sql` run on a connection of its own.
    void write_elsewhere(const char *sql) const { ::write_elsewhere(store_path(), sql); }

    // The store's rows, read directly from the file.
    QStringList stored() const;
    // The full texts of all entries, in list order (read through the window).
    QStringList entries();
    // What the shown rows display, once the list has read it.
    QStringList shown();
    int rows() const;
    // Selects the view's rows, in this order.
    void select(std::initializer_list<int> rows);
    // Until every capture is stored (or has failed) and every answer of the store has arrived.
    void wait_for_writes();
    // Until every capture made so far is in the list (or was refused): they get there once the
    // file of pending texts holds them, through the event loop.
    void wait_for_captures();
    // Closes the window and opens a new one on the same folder.
    void reopen();
    // From now on (also after reopen()), the window takes any size a test gives it. Its least
    // size otherwise follows the widths of the fonts at hand: Wine's offscreen platform has
    // none, and there the ribbon alone is wider than 1,000 pixels.
    void allow_any_size();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<history::App> m_app;
    bool m_any_size = false;
};
