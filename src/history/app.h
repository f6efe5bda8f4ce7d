#pragma once

#include "history/display_text.h"
#include "history/history_store.h"
#include "history/store_writer.h"

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <functional>

class QClipboard;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QVBoxLayout;

// The program's one window: a ribbon of commands above the list of captured entries. It watches
// the clipboard, keeps every captured text in the history store and lives on in the system tray.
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
    // Returns once every captured text has reached the history store.
    void wait_for_pending_writes();

    // Read access for the ribbon and list (tests and the benchmark drive the window through them).
    QListWidget *listWidget() const { return list_widget; }
    const QString &viewMode() const { return view_mode; }
    bool notificationsEnabled() const { return notifications_enabled; }
    QSystemTrayIcon *trayIcon() const { return tray_icon; }
    QMenu *trayMenu() const { return tray_menu; }

public slots:
    void clipboard_changed();
    void toggle_view_mode();
    void item_double_clicked(QListWidgetItem *item);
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

private:
    void setup_ui();
    void setup_ribbon();
    void centerWindow();
    void init_db();
    void save_text_to_db(const QString &text);
    void load_texts_from_db();
    void append_entries(const QStringList &full_texts);
    QStringList selected_full_texts() const;
    QStringList all_full_texts() const;
    void report_write_failures();
    void write_export(const QString &path, const QString &selected_filter, const QStringList &texts);

    bool ignore_next_clipboard = false;
    QString db_directory;
    QString db_filename;
    QString db_path;
    bool notifications_enabled = false;
    QListWidget *list_widget = nullptr;
    QVBoxLayout *ribbon_layout = nullptr;
    QComboBox *theme_dropdown = nullptr;
    QPushButton *button_notifications = nullptr;
    QPushButton *button_save = nullptr;
    QPushButton *button_delete = nullptr;
    QPushButton *button_email = nullptr;
    QPushButton *button_view_mode = nullptr;
    QPushButton *button_donate = nullptr;
    QPushButton *button_about = nullptr;
    QString view_mode;
    QClipboard *clipboard = nullptr;
    QSystemTrayIcon *tray_icon = nullptr;
    QMenu *tray_menu = nullptr;
    bool exitRequested = false;

    QString m_hub_db_path;
    history::HistoryStore m_store;
    history::StoreWriter *m_writer = nullptr;
};
