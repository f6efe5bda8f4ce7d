#pragma once

#include "history/list/display_text.h"
#include "history/store/history_store.h"
#include "history/store/text_search.h"

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <atomic>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QClipboard;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QPushButton;
class QVBoxLayout;

namespace history {

class EntryView;
class GlobalShortcut;
class HistoryModel;
class Searcher;
class StoreOwner;
class StoreReader;

// The program's one window: a ribbon of commands above the list of captured entries. It watches
// the clipboard, keeps every captured text in the history store and lives on in the system tray.
//
// The store is worked on by its owner (history::StoreOwner) on a thread of its own; the window
// asks and gets answers through the event loop. A command that needs an answer before it can go
// on waits for it with the window still painting and capturing (input is held back meanwhile),
// and shows a busy cursor when that takes more than a moment.
class App : public QMainWindow
{
    Q_OBJECT

public:
    // `db_directory` is the history store's folder (relative to the working directory unless
    // absolute); `hub_db_path` is the hub database that lists the themes.
    explicit App(const QString &db_directory = QStringLiteral("database"), const QString &hub_db_path = QString());
    ~App() override;

    // Where the window's top-left corner goes so that it is centred on the screen; rounds
    // towards minus infinity, also when the window is larger than the screen.
    static QPoint centered_position(const QSize &screen, const QSize &window);
    // The program's data file `file_name`, beside the executable.
    static QString icon_path(const QString &file_name);

    QString get_display_text(const QString &full_text) const;
    // Performs `action` in the long view and then restores the view mode.
    void run_in_long_view(const std::function<void()> &action);
    void reload_list_from_database();

    // Waits (see above) until the list holds every entry of the last load.
    void wait_for_load();
    // The full texts of the entries at these positions of the whole list, in that order; nullopt
    // for an entry whose row another program deleted. Empty optional when the store could not be
    // read (the "Database error: " line has been written).
    std::optional<std::vector<std::optional<QString>>> full_texts_at(const std::vector<int> &positions);

    // Ending: waits for captures that are not stored yet, at most `timeout_ms`, with the window
    // painting and a small "Saving N texts…" note after a moment. Returns how many are left; those
    // stay in the journal and are stored at the next start.
    int finish_pending_writes(int timeout_ms);
    // Ends the program through the same path as the tray's Exit, for a reason other than the tray
    // (a signal, the end of the session); `reason` goes to the log.
    void end_program(const QString &reason);

    // Read access for the ribbon and list (tests and the benchmark drive the window through them).
    EntryView *listWidget() const { return list_widget; }
    history::HistoryModel *entries() const { return m_model; }
    history::StoreOwner *storeOwner() const { return m_owner.get(); }
    QString viewMode() const { return history::view_mode_text(view_mode); }
    bool notificationsEnabled() const { return notifications_enabled; }
    QSystemTrayIcon *trayIcon() const { return tray_icon; }
    QMenu *trayMenu() const { return tray_menu; }
    // Positions in the whole list of the selected entries, in the order they were selected.
    std::vector<int> selected_positions() const;
    QLineEdit *searchField() const { return m_search_field; }
    QLabel *searchCount() const { return m_search_count; }
    // Whether a search is being made or its results applied.
    bool searching() const { return m_search_running; }
    // The global shortcut: brings the window up over whatever is in front, with the search field
    // focused and selected, or hides it when it is the active window already.
    void toggle_from_shortcut();
    // A request from another start (`snippora --show`): brings the window up the same way.
    void show_on_request();
    // Registers `setting` (the text of the settings file, e.g. "Ctrl+Alt+V"; empty: none) with
    // `shortcut` and lets it toggle the window. A shortcut that cannot be had writes one log
    // record that names it, and the program goes on without it.
    void use_global_shortcut(history::GlobalShortcut *shortcut, const QString &setting);

public slots:
    void clipboard_changed();
    void toggle_view_mode();
    void item_double_clicked(const QModelIndex &index);
    void delete_selected_items();
    void toggle_notifications();
    void save_items();
    void email_selected_items();
    void apply_theme(const QString &theme_name);
    void show_about_dialog();
    void tray_icon_clicked(QSystemTrayIcon::ActivationReason reason);
    void openDonatePage();
    void exitApplication();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setup_ui();
    void setup_ribbon();
    void centerWindow();
    void init_db();
    void save_text_to_db(const QString &text);
    void load_texts_from_db();
    // Reads the store and replaces the list; a failed read is tried again by itself, with the
    // note above the list saying that the history is still being read.
    void load_from_store();
    void load_failed(const QString &message);
    // The note above the list: the history still being read, texts waiting for the database.
    void refresh_note();
    void cancel_running_work();
    void wait_until(const std::function<bool()> &done);
    // As wait_until; when it takes more than about half a second, a progress dialog (modal to the
    // window) shows `done` of `total` and its Cancel sets `cancel`.
    void wait_with_progress(const QString &title, const QString &label, qint64 total, const std::atomic<qint64> &done,
                            std::atomic<bool> &cancel, const std::function<bool()> &finished);
    void notify_capture(history::Key key);
    // Copy-back of the entry at `index`; true when the text went to the clipboard.
    bool copy_back(const QModelIndex &index);
    // Enter on an entry: copy-back, and when the window was brought up by the shortcut, away
    // again so that the text can be pasted where the user came from.
    void use_entry(const QModelIndex &index);
    void search_changed(const QString &text);
    void start_search();
    void apply_search(const std::vector<history::Key> &keys);
    void show_search_count();
    void escape();
    void bring_up_for_search();
    // Hides the window as closing it does, without the balloon: the user sent it away on purpose.
    void hide_quietly();
    void notifications_off();
    void write_export(const QString &path, const QString &selected_filter, const std::vector<int> &positions);

    bool ignore_next_clipboard = false;
    QString db_directory;
    QString db_filename;
    QString db_path;
    bool notifications_enabled = false;
    EntryView *list_widget = nullptr;
    QVBoxLayout *ribbon_layout = nullptr;
    QComboBox *theme_dropdown = nullptr;
    QPushButton *button_notifications = nullptr;
    QPushButton *button_save = nullptr;
    QPushButton *button_delete = nullptr;
    QPushButton *button_email = nullptr;
    QPushButton *button_view_mode = nullptr;
    QPushButton *button_donate = nullptr;
    QPushButton *button_about = nullptr;
    history::ViewMode view_mode = history::ViewMode::Long;
    QClipboard *clipboard = nullptr;
    QSystemTrayIcon *tray_icon = nullptr;
    QMenu *tray_menu = nullptr;
    bool exitRequested = false;

    QString m_hub_db_path;
    std::unique_ptr<history::StoreOwner> m_owner;
    history::StoreReader *m_reader = nullptr;
    history::HistoryModel *m_model = nullptr;
    int m_loads_in_flight = 0;
    bool m_notification_open = false;
    // While reading the store fails: the next try, and the note that says so.
    QTimer *m_load_retry = nullptr;
    int m_load_failures = 0;
    QString m_load_error;
    QString m_write_error; // while writes fail
    QLabel *m_history_note = nullptr;
    // The cancel flag of the deletion or save under way, if any: an ending cancels it (both leave
    // everything as it was) instead of waiting for it.
    std::atomic<bool> *m_running_cancel = nullptr;

    QLineEdit *m_search_field = nullptr;
    QLabel *m_search_count = nullptr;
    history::Searcher *m_searcher = nullptr;
    history::SearchQuery m_query;
    bool m_search_running = false;
    bool m_search_again = false; // the list changed while a search ran
    int m_total_at_search = 0;
    bool m_brought_up = false; // by the shortcut or a show request, since last hidden
};

} // namespace history
