#pragma once

#include "history/core/history_core.h"
#include "history/list/display_text.h"

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QClipboard;
class QLabel;
class QLineEdit;
class QMenu;
class QSettings;
class QModelIndex;

namespace history {

class CapturePause;
class ClipboardOwner;
class EntryView;
class GlobalShortcut;
class HistoryModel;
class HistoryUpkeep;
class PreviewControl;
class PasteBack;
class PasteTarget;
class PauseTray;
struct PasteSettings;
class Ribbon;
class SearchControl;
class SettingsWindow;
class ShowShortcut;
class StoreOwner;
class Tray;

// The program's one window: a ribbon of commands above the list of captured entries. It watches
// the clipboard, hands every captured text to the history (HistoryCore) and lives on in the
// system tray. It holds widgets, dialogs and the wiring between them; what is read, kept, deleted
// and saved is decided below it.
//
// The store is worked on by threads of its own; the window asks and gets answers through the
// event loop. A command that needs an answer before it can go on waits for it (BusyWait) with the
// window still painting and capturing; a box after a capture opens when the store's answer comes.
class App : public QMainWindow
{
    Q_OBJECT

public:
    // `db_directory` is the history store's folder (relative to the working directory unless
    // absolute); `hub_db_path` is the hub database that lists the themes.
    static constexpr int kDeleteWithoutAsking = 5;

    explicit App(const QString &db_directory = default_store_folder(), const QString &hub_db_path = QString());
    ~App() override;

    // Where the window's top-left corner goes so that it is centred on the screen; rounds
    // towards minus infinity, also when the window is larger than the screen.
    static QPoint centered_position(const QSize &screen, const QSize &window);
    // The program's data file `file_name`, beside the executable.
    static QString icon_path(const QString &file_name);

    // Performs `action` in the long view and then restores the view mode.
    void run_in_long_view(const std::function<void()> &action);
    void reload_list_from_database();

    // Waits until the list holds every entry of the last load.
    void wait_for_load();
    // The full texts of the entries at these positions of the whole list (see
    // HistoryCore::read_texts), once the store has answered.
    HistoryCore::FullTexts full_texts_at(const std::vector<int> &positions);

    // Ending: waits for captures that are not stored yet, at most `timeout_ms`, with the window
    // painting and a small "Saving N texts…" note after a moment. Returns how many are left; those
    // stay in the journal and are stored at the next start.
    int finish_pending_writes(int timeout_ms);
    // For endings that give the event loop no more turns: stores what is left, at most `timeout_ms`.
    void save_what_is_left(int timeout_ms);
    // Ends the program through the same path as the tray's Exit, for a reason other than the tray
    // (a signal, the end of the session); `reason` goes to the log.
    void end_program(const QString &reason);

    // Read access for the ribbon and list (tests and the benchmark drive the window through them).
    EntryView *listWidget() const { return list_widget; }
    HistoryModel *entries() const { return m_core->model(); }
    StoreOwner *storeOwner() const { return m_core->owner(); }
    QString viewMode() const { return view_mode_text(view_mode); }
    bool notificationsEnabled() const { return notifications_enabled; }
    QSystemTrayIcon *trayIcon() const;
    QMenu *trayMenu() const;
    // Positions in the whole list of the selected entries, in the order they were selected.
    std::vector<int> selected_positions() const;
    QLineEdit *searchField() const;
    PreviewControl *previews() const { return m_previews; }
    QLabel *searchCount() const;
    // Whether a search is being made or its results applied.
    bool searching() const;
    // The global shortcut: brings the window up over whatever is in front, with the search field
    // focused and selected, or hides it when it is the active window already.
    void toggle_from_shortcut();
    // A request from another start (`snippora --show`): brings the window up the same way.
    void show_on_request();
    // Registers `setting` (the text of the settings file, e.g. "Ctrl+Alt+V"; empty: none) with
    // `shortcut` and lets it toggle the window. A shortcut that cannot be had writes one log
    // record that names it, and the program goes on without it. The settings window registers
    // anew with the same `shortcut` (not owned; it outlives the window).
    void use_global_shortcut(GlobalShortcut *shortcut, const QString &setting);
    // The per-user settings file (not owned; it outlives the window) that the paste path and the
    // window's own settings read and the settings window writes. Until one is given every setting
    // has its default and nothing is written. With "remember the window" on, the window takes the
    // size, position, view and theme it was left with.
    void use_settings(QSettings *settings);
    QSettings *settings() const { return m_settings; }
    // The settings window, once it was opened (tray menu, Ctrl+,); null before.
    SettingsWindow *settingsWindow() const { return m_settings_window; }
    // The other programs' windows: with it, Enter on an entry in a window brought up by the
    // shortcut or a show request pastes it into the window that was active before (when the
    // settings say so). Without one, Enter only copies.
    void use_paste_target(std::unique_ptr<PasteTarget> target);
    PasteBack *pasteBack() const { return m_paste_back; }
    // Whether copies are captured now; the tray and the settings window pause and resume it. A
    // pause kept in the settings file is taken up by use_settings.
    CapturePause *capturePause() const { return m_pause; }
    // The program that holds the clipboard: with it, copies of the programs the settings leave
    // out are not kept. Without one, every copy is.
    void use_clipboard_owner(std::unique_ptr<ClipboardOwner> owner);

public slots:
    void clipboard_changed();
    void toggle_view_mode();
    void item_double_clicked(const QModelIndex &index);
    void delete_selected_items();
    // The Delete key: as the Delete Selected button, after a question when it would delete more
    // than kDeleteWithoutAsking entries (a key is pressed by mistake more easily than a button).
    void delete_from_key();
    void toggle_notifications();
    void save_items();
    void email_selected_items();
    void apply_theme(const QString &theme_name);
    void show_about_dialog();
    // Opens the settings window, or brings it to the front; it does not block the window.
    void show_settings();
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
    void refresh_note();
    // An ending began: work under way that can be cancelled is cancelled, and no box opens any
    // more (the ending would wait for its click).
    void ending_begins();
    // Whether a dialog or a wait is open: a box after a capture would open on top of it.
    static bool something_modal_open();
    void capture_answered(Key capture, const HistoryCore::Answer &answer);
    // Copy-back of the entry at `index`; true when the text went to the clipboard.
    bool copy_back(const QModelIndex &index);
    // Enter on an entry: pasted where the user came from (see use_paste_target), or else as
    // copy_entry.
    void use_entry(const QModelIndex &index);
    // Shift+Enter on an entry, and Enter where nothing is pasted: copy-back, and when the window
    // was brought up by the shortcut, away again so that the text can be pasted by hand.
    void copy_entry(const QModelIndex &index);
    // The paste settings when choosing an entry now pastes it: brought up by the shortcut or a
    // show request, with a paste target and the setting on.
    std::optional<PasteSettings> paste_after_choosing() const;
    // Copy-back, then away, and the text pasted into the window remembered when brought up.
    void paste_entry(const QModelIndex &index, const PasteSettings &paste);
    void escape();
    void bring_up_for_search();
    // Hides the window as closing it does, without the balloon: the user sent it away on purpose.
    void hide_quietly();
    void notifications_off();
    void write_export(const QString &path, const QString &selected_filter, const std::vector<int> &positions);
    // With "remember the window" on: writes its geometry, view and theme to the settings file, or
    // takes them from there.
    void remember_window();
    void restore_window();
    // The left-out program that holds the clipboard now, as named there; empty when none does.
    QString left_out_owner() const;

    // Copy-back's own write: skipped once by capture, when the change carries its mark.
    bool ignore_next_clipboard = false;
    QByteArray m_copy_back_mark;
    bool notifications_enabled = false;
    EntryView *list_widget = nullptr;
    Ribbon *m_ribbon = nullptr;
    ViewMode view_mode = ViewMode::Long;
    QClipboard *clipboard = nullptr;
    Tray *m_tray = nullptr;
    bool exitRequested = false;

    QString m_hub_db_path;
    std::unique_ptr<HistoryCore> m_core;
    SearchControl *m_search = nullptr;
    PreviewControl *m_previews = nullptr;
    QLabel *m_history_note = nullptr;
    // The capture whose box waits for the store's answer; while it waits or its box is open,
    // further captures are kept and stored without a box of their own.
    std::optional<Key> m_box_for;
    bool m_notification_open = false;
    // The cancel flag of the deletion or save under way, if any: an ending cancels it (both leave
    // everything as it was) instead of waiting for it.
    std::atomic<bool> *m_running_cancel = nullptr;
    bool m_brought_up = false; // by the shortcut or a show request, since last hidden
    QSettings *m_settings = nullptr;
    ShowShortcut *m_show_shortcut = nullptr;
    SettingsWindow *m_settings_window = nullptr; // kept once opened
    HistoryUpkeep *m_upkeep = nullptr;
    QString m_applied_theme; // the theme chosen in the ribbon and applied, if any
    PasteBack *m_paste_back = nullptr;
    CapturePause *m_pause = nullptr;
    PauseTray *m_pause_tray = nullptr;
    std::unique_ptr<ClipboardOwner> m_clipboard_owner;
};

} // namespace history
