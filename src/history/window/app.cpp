#include "history/window/app.h"

#include "common/config.h"
#include "common/dialogs.h"
#include "common/install_layout.h"
#include "common/log.h"
#include "common/sqlite_connection.h"
#include "history/desktop/capture_pause.h"
#include "history/desktop/clipboard_owner.h"
#include "history/desktop/clipboard_text.h"
#include "history/desktop/global_shortcut.h"
#include "history/desktop/paste_back.h"
#include "history/desktop/secret_marks.h"
#include "history/desktop/shortcut_keys.h"
#include "history/desktop/user_settings.h"
#include "history/desktop/window_activation.h"
#include "history/export/export_writers.h"
#include "history/export/system_codec.h"
#include "history/list/entry_delegate.h"
#include "history/list/entry_view.h"
#include "history/list/history_model.h"
#include "history/window/busy_wait.h"
#include "history/window/history_upkeep.h"
#include "history/window/on_screen.h"
#include "history/window/pause_tray.h"
#include "history/window/preview_control.h"
#include "history/window/ribbon.h"
#include "history/window/search_control.h"
#include "history/window/settings_window.h"
#include "history/window/show_shortcut.h"
#include "history/window/tray.h"
#include "hub/hub_database.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <algorithm>

namespace history {

namespace {

const char kAboutDescription[] =
    "Description: An advanced tool for managing clipboard content no matter what program you are "
    "using.  Keep track of your notes, save them, or send your database to someone so they can use it!";

} // namespace

App::App(const QString &directory, const QString &hub_db_path)
    : QMainWindow(nullptr)
    , m_hub_db_path(hub_db_path.isEmpty() ? config::DB_PATH() : hub_db_path)
    , m_core(std::make_unique<HistoryCore>(directory))
{
    ignore_next_clipboard = false;
    setWindowTitle(QString::fromUtf8(config::program_name));
    setGeometry(100, 100, 800, 600);
    connect(m_core.get(), &HistoryCore::note_changed, this, &App::refresh_note);
    connect(m_core.get(), &HistoryCore::capture_answered, this, &App::capture_answered);
    m_upkeep = new HistoryUpkeep(m_core.get(), this, [this] { return m_settings; });
    notifications_enabled = false;
    setup_ui();
    init_db();
    clipboard = QApplication::clipboard();
    connect(clipboard, &QClipboard::dataChanged, this, &App::clipboard_changed);
    centerWindow();
    exitRequested = false;
}

App::~App() = default;

void App::setup_ui()
{
    logging::info(QStringLiteral("Setting up UI."));
    list_widget = new EntryView;
    list_widget->setObjectName(QStringLiteral("list_widget"));
    list_widget->setFont(QFont(QStringLiteral("Arial"), 10));
    list_widget->setWordWrap(true);
    list_widget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_widget->setItemDelegate(new EntryDelegate(list_widget));
    list_widget->set_entries(m_core->model());

    setup_ribbon();

    // The search field, between the ribbon and the list; "N of M" beside it while it filters.
    m_search = new SearchControl(m_core.get(), list_widget, this);
    m_previews = new PreviewControl(m_core.get(), list_widget, m_search->field(), this);

    // Shown only while the history could not be read yet (another program holds the store), or
    // while captures wait for the database.
    m_history_note = new QLabel;
    m_history_note->setObjectName(QStringLiteral("history_note"));
    m_history_note->setWordWrap(true);
    m_history_note->hide();

    auto *layout = new QVBoxLayout;
    layout->addLayout(m_ribbon->layout());
    layout->addLayout(m_search->row());
    layout->addWidget(m_history_note);
    layout->addWidget(list_widget);
    auto *central = new QWidget;
    central->setLayout(layout);
    setCentralWidget(central);

    // From the search field, Tab goes into the list (the arrows keep the field's focus).
    QWidget::setTabOrder(m_search->field(), list_widget);

    connect(list_widget, &QAbstractItemView::doubleClicked, this, &App::item_double_clicked);
    connect(list_widget, &EntryView::entry_triggered, this, &App::use_entry);
    connect(list_widget, &EntryView::entry_copy_triggered, this, &App::copy_entry);
    connect(list_widget, &EntryView::delete_requested, this, &App::delete_from_key);
    connect(m_search, &SearchControl::entry_chosen, this, [this] { use_entry(list_widget->currentIndex()); });
    connect(m_search, &SearchControl::entry_chosen_to_copy, this, [this] { copy_entry(list_widget->currentIndex()); });
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, m_search, &SearchControl::focus_and_select);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &App::escape);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this), &QShortcut::activated, this,
            &App::show_settings);
}

void App::setup_ribbon()
{
    logging::info(QStringLiteral("Setting up UI Ribbin."));
    QStringList themes;
    QString error;
    if (!hub::fetch_theme_names(m_hub_db_path, config::program_id, &themes, &error))
        sqlite::report_error(error);
    m_ribbon = new Ribbon(themes, this);
    // Connected only after filling, so that start-up applies no theme.
    connect(m_ribbon->themes, &QComboBox::currentTextChanged, this, &App::apply_theme);
    connect(m_ribbon->notifications, &QPushButton::clicked, this, &App::toggle_notifications);
    connect(m_ribbon->save, &QPushButton::clicked, this, &App::save_items);
    connect(m_ribbon->remove, &QPushButton::clicked, this, &App::delete_selected_items);
    connect(m_ribbon->email, &QPushButton::clicked, this, &App::email_selected_items);
    connect(m_ribbon->view_mode, &QPushButton::clicked, this, &App::toggle_view_mode);
    connect(m_ribbon->donate, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromUtf8(config::RIBBON_DONATE_URL))); });
    connect(m_ribbon->about, &QPushButton::clicked, this, &App::show_about_dialog);

    view_mode = ViewMode::Long;
}

QPoint App::centered_position(const QSize &screen, const QSize &window)
{
    const auto floor_half = [](int difference) { return difference >= 0 ? difference / 2 : -((-difference + 1) / 2); };
    return QPoint(floor_half(screen.width() - window.width()), floor_half(screen.height() - window.height()));
}

QString App::icon_path(const QString &file_name)
{
    return QDir::toNativeSeparators(
        QDir(install_layout::data_folder(QCoreApplication::applicationDirPath(), platform::current))
            .filePath(file_name));
}

void App::centerWindow()
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        const QMargins frame = estimated_frame(this);
        const QSize fitting = fitting_client(size(), QMargins(), available);
        if (fitting == size()) {
            move(centered_position(screen->geometry().size(), size()));
        } else {
            // Larger than the screen's free area: as large as it, with the title bar on the screen.
            // The frame is guessed until the window is shown: once more when it is known.
            resize(fitting_client(size(), frame, available));
            move(available.topLeft() + centered_position(available.size(), size().grownBy(frame)));
            keep_on_screen_once_shown(this);
        }
    }

    const QIcon icon(icon_path(QStringLiteral("app_icon.ico")));
    m_tray = new Tray(icon, this);
    setWindowIcon(icon);

    m_tray->menu()->addAction(QStringLiteral("Open"), this, &QWidget::show);
    m_tray->menu()->addAction(QStringLiteral("Donate"), this, &App::openDonatePage);
    QAction *settings_item = m_tray->menu()->addAction(QStringLiteral("Settings…"), this, &App::show_settings);
    m_tray->menu()->addAction(QStringLiteral("Exit"), this, &App::exitApplication);
    connect(m_tray->icon(), &QSystemTrayIcon::activated, this, &App::tray_icon_clicked);

    m_show_shortcut = new ShowShortcut(this);
    connect(m_show_shortcut, &ShowShortcut::activated, this, &App::toggle_from_shortcut);
    connect(m_show_shortcut, &ShowShortcut::changed, this,
            [this] { m_search->field()->setPlaceholderText(m_show_shortcut->search_placeholder()); });
    // The tooltip names the shortcut, and a pause after it.
    m_pause = new CapturePause(&QDateTime::currentDateTimeUtc, this);
    m_pause_tray = new PauseTray(m_tray, m_pause, m_show_shortcut, settings_item, this);
    // Open, Donate, Pause capturing, Clear history…, Settings…, Exit.
    auto *clear_item = new QAction(QStringLiteral("Clear history…"), m_tray->menu());
    connect(clear_item, &QAction::triggered, m_upkeep, &HistoryUpkeep::clear_history);
    m_tray->menu()->insertAction(settings_item, clear_item);
}

QSystemTrayIcon *App::trayIcon() const
{
    return m_tray->icon();
}

QMenu *App::trayMenu() const
{
    return m_tray->menu();
}

QLineEdit *App::searchField() const
{
    return m_search->field();
}

QLabel *App::searchCount() const
{
    return m_search->count();
}

bool App::searching() const
{
    return m_search->running();
}

// ---- history store ---------------------------------------------------------------------------

void App::init_db()
{
    logging::info(QStringLiteral("Database initialized."));
    if (m_core->open() == HistoryCore::Opened::Ready)
        load_texts_from_db();
}

void App::save_text_to_db(const QString &text)
{
    Q_UNUSED(text);
    logging::info(QStringLiteral("Text saved to database."));
}

void App::load_texts_from_db()
{
    logging::info(QStringLiteral("Loading text from database."));
    m_core->load();
}

void App::refresh_note()
{
    const QString note = m_core->note();
    m_history_note->setText(note);
    m_history_note->setVisible(!note.isEmpty());
}

void App::wait_for_load()
{
    // Meanwhile: painting, captures and the store's answers.
    BusyWait().until([this] { return !m_core->loading(); });
}

HistoryCore::FullTexts App::full_texts_at(const std::vector<int> &positions)
{
    bool done = false;
    HistoryCore::FullTexts result;
    m_core->read_texts(positions, [&](const HistoryCore::FullTexts &texts) {
        result = texts;
        done = true;
    });
    // Meanwhile: painting, captures and the store's answers; the store answers in the order it
    // was asked, so captures made meanwhile do not hold this up.
    BusyWait().until([&] { return done; });
    return result;
}

std::vector<int> App::selected_positions() const
{
    std::vector<int> positions;
    const QModelIndexList rows = list_widget->selectionModel()->selectedRows();
    positions.reserve(std::size_t(rows.size()));
    for (const QModelIndex &index : rows)
        positions.push_back(m_core->model()->position_of(index.row()));
    return positions;
}

// ---- capture and views -----------------------------------------------------------------------

void App::clipboard_changed()
{
    const qint64 copied_at = QDateTime::currentMSecsSinceEpoch();
    const QMimeData *content = clipboard->mimeData(QClipboard::Clipboard);
    if (ignore_next_clipboard && carries_mark(content, m_copy_back_mark)) {
        ignore_next_clipboard = false;
        return;
    }
    if (!m_pause->capturing())
        return; // the pause's own record says why
    if (is_marked_secret(content)) {
        logging::info(QStringLiteral("Clipboard content marked as secret was not saved."));
        return;
    }
    const QString left_out = left_out_owner();
    if (!left_out.isEmpty()) {
        logging::info(QStringLiteral("Clipboard content from left-out program %1 was not saved.").arg(left_out));
        return;
    }
    const std::optional<QString> copied = captured_text(content,
                                                        QGuiApplication::platformName() == QLatin1String("xcb"));
    if (!copied)
        return; // the clipboard lost its owner, or the owner did not answer: nothing was copied
    const QString &full_text = *copied;
    // The box says whether the text is stored: it opens when the store answers. Not on top of a
    // question or a wait, and while a box is open or waits, further captures are kept and stored
    // without a box of their own. Whether this copy has one is decided now, as it is copied: the
    // text reaches the list a moment later, when that question may be answered already.
    const bool box = notifications_enabled && !m_notification_open && !something_modal_open();
    if (box)
        m_notification_open = true;
    m_core->capture(
        full_text, [this](const QString &text) { return m_search->shows(text); },
        [this, full_text, box](Key key) {
            save_text_to_db(full_text);
            if (box)
                m_box_for = key;
        },
        [this, box](const QString &refusal) {
            if (box)
                m_notification_open = false;
            sqlite::report_problem(refusal);
        },
        copied_at);
}

bool App::something_modal_open()
{
    return Dialogs::any_open() || BusyWait::running();
}

void App::capture_answered(Key capture, const HistoryCore::Answer &answer)
{
    if (!m_box_for || *m_box_for != capture)
        return;
    m_box_for.reset();
    // A question or a wait that opened meanwhile, or an ending, goes first: no box then.
    if (notifications_enabled && !something_modal_open()) {
        if (answer.saved) {
            Dialogs::information(
                this, QStringLiteral("Notification"),
                QStringLiteral("Text copied to clipboard, added to the list, and saved to the database."));
        } else if (answer.in_memory_only) {
            Dialogs::warning(this, QStringLiteral("Notification"),
                             QStringLiteral("Text copied to clipboard and added to the list, but it could not be saved "
                                            "to the database yet (%1), nor to the file of pending texts. It is held in "
                                            "memory and will be saved as soon as the database can be written, unless "
                                            "the program ends first.")
                                 .arg(answer.failure));
        } else {
            Dialogs::warning(this, QStringLiteral("Notification"),
                             QStringLiteral("Text copied to clipboard and added to the list, but it could not be saved "
                                            "to the database yet (%1). It is kept and will be saved as soon as the "
                                            "database can be written.")
                                 .arg(answer.failure));
        }
    }
    m_notification_open = false;
}

void App::toggle_view_mode()
{
    logging::info(QStringLiteral("Toggle view button clicked."));
    view_mode = view_mode == ViewMode::Long ? ViewMode::Short : ViewMode::Long;
    m_ribbon->show_long_view(view_mode == ViewMode::Long);
    reload_list_from_database();
}

void App::reload_list_from_database()
{
    logging::info(QStringLiteral("List reloaded from database."));
    // The entries show the new view's texts at once; the list is replaced when the store has
    // been read, and the selection is gone from now.
    m_core->model()->set_view_mode(view_mode);
    list_widget->selectionModel()->clear();
    load_texts_from_db();
}

void App::run_in_long_view(const std::function<void()> &action)
{
    const ViewMode remembered = view_mode;
    if (remembered != ViewMode::Long)
        toggle_view_mode();
    action();
    if (remembered != ViewMode::Long)
        toggle_view_mode();
}

// ---- entry commands --------------------------------------------------------------------------

void App::item_double_clicked(const QModelIndex &index)
{
    if (const std::optional<PasteSettings> paste = paste_after_choosing()) {
        paste_entry(index, *paste);
        return;
    }
    copy_back(index);
}

bool App::copy_back(const QModelIndex &index)
{
    if (!index.isValid())
        return false;
    // The full text comes first: the view switch below replaces every entry.
    const auto texts = full_texts_at({m_core->model()->position_of(index.row())});
    if (!texts)
        return false;
    if (!texts->front()) {
        Dialogs::warning(this, QStringLiteral("Copy to Clipboard?"),
                         QStringLiteral("This entry was deleted from the database by another program, so there is "
                                        "nothing to copy. The list drops it at the next reload."));
        return false;
    }
    const QString full_text = *texts->front();
    bool copied = false;
    run_in_long_view([this, &full_text, &copied] {
        if (notifications_enabled) {
            const auto answer = Dialogs::question(this, QStringLiteral("Copy to Clipboard?"),
                                                  QStringLiteral("Do you want to copy this text to the clipboard?"),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
            if (answer != QMessageBox::Yes)
                return;
        }
        ignore_next_clipboard = true;
        clipboard->setMimeData(marked_copy(full_text, &m_copy_back_mark), QClipboard::Clipboard);
        copied = true;
    });
    return copied;
}

void App::use_entry(const QModelIndex &index)
{
    if (const std::optional<PasteSettings> paste = paste_after_choosing()) {
        paste_entry(index, *paste);
        return;
    }
    copy_entry(index);
}

void App::copy_entry(const QModelIndex &index)
{
    if (copy_back(index) && m_brought_up)
        hide_quietly();
}

std::optional<PasteSettings> App::paste_after_choosing() const
{
    if (!m_brought_up || !m_paste_back)
        return std::nullopt;
    // Read now: the settings window may have changed them since the start.
    PasteSettings paste;
    if (m_settings)
        paste = read_paste_settings(*m_settings);
    else
        paste.other_keys_for = default_terminals(platform::current);
    if (!paste.after_choosing)
        return std::nullopt;
    return paste;
}

void App::paste_entry(const QModelIndex &index, const PasteSettings &paste)
{
    if (!copy_back(index))
        return;
    hide_quietly();
    m_paste_back->paste(paste);
}

void App::delete_selected_items()
{
    // Positions count in the list as it is once a reload has arrived.
    wait_for_load();
    const std::vector<int> positions = selected_positions();
    bool done = false;
    StoreOwner::Removed result;
    auto progress = std::make_shared<HistoryStore::Progress>();
    m_core->remove(positions, progress, [&](const StoreOwner::Removed &removed) {
        result = removed;
        done = true;
    });
    // A long deletion shows how far it is; cancelled, it deletes nothing. Meanwhile: painting,
    // captures (kept after the deletion) and, once the progress shows, its Cancel.
    BusyWait wait;
    wait.parent = this;
    wait.title = QStringLiteral("Delete Selected");
    wait.label = QStringLiteral("Deleting %1 texts…").arg(positions.size());
    wait.total = 2 * qint64(positions.size());
    wait.done = &progress->done;
    wait.cancel = &progress->cancel;
    m_running_cancel = exitRequested ? nullptr : &progress->cancel;
    if (exitRequested)
        progress->cancel = true; // asked for while the program ends
    wait.until([&] { return done; });
    m_running_cancel = nullptr;
    // The record says the texts are gone: it is written once they are, and a failure is told to
    // the person as well as on standard output. A cancelled deletion deleted nothing.
    if (!result.ok) {
        if (result.error.code != SQLITE_INTERRUPT) {
            sqlite::report_error(result.error.message);
            Dialogs::warning(this, QStringLiteral("Delete Selected"),
                             QStringLiteral("The selected texts could not be deleted from the database (%1). "
                                            "They are still in the history.")
                                 .arg(result.error.message));
        }
        return;
    }
    logging::info(QStringLiteral("Text deleted from database."));
    m_core->apply_removal(positions, result);
}

void App::delete_from_key()
{
    const std::size_t count = selected_positions().size();
    if (count > std::size_t(kDeleteWithoutAsking)) {
        const auto answer = Dialogs::question(
            this, QStringLiteral("Delete Selected"),
            QStringLiteral("Delete the %1 selected entries from the history? They cannot be brought back.").arg(count),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    delete_selected_items();
}

void App::toggle_notifications()
{
    logging::info(QStringLiteral("Notifications toggle button clicked."));
    notifications_enabled = !notifications_enabled;
    m_ribbon->show_notifications(notifications_enabled);
}

void App::save_items()
{
    logging::info(QStringLiteral("Save All/Selected triggered."));
    const std::vector<int> selected = selected_positions();
    const std::vector<Key> selected_keys = m_core->keys_at(selected);
    const quint64 noted_list = m_core->model()->generation();
    run_in_long_view([this, &selected, &selected_keys, noted_list] {
        const auto answer = Dialogs::question(this, QStringLiteral("Save Options"),
                                              QStringLiteral("Save all text or just selected?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        wait_for_load();
        std::vector<int> positions;
        if (answer == QMessageBox::Yes)
            positions = m_core->all_positions();
        else if (m_core->model()->generation() == noted_list)
            positions = selected;
        else
            // The view switch replaced the entries: find the noted ones again by their keys. One
            // that is not there any more was deleted by another program meanwhile.
            positions = m_core->positions_of(selected_keys);
        QString selected_filter;
        const QString path = Dialogs::getSaveFileName(
            this, QStringLiteral("Save Items"), QString(),
            QStringLiteral("JSON Files (*.json);;Text Files (*.txt);;CSV Files (*.csv)"), &selected_filter);
        if (path.isEmpty())
            return;
        write_export(path, selected_filter, positions);
    });
}

void App::write_export(const QString &path, const QString &selected_filter, const std::vector<int> &positions)
{
    const exporting::Format format = exporting::format_for_filter(selected_filter);
    if (format == exporting::Format::None)
        return;
    QTextCodec *codec = exporting::system_codec();
    const std::shared_ptr<HistoryCore::Save> state = m_core->save(path, format, positions, codec);
    const qint64 to_read = std::count_if(positions.begin(), positions.end(), [](int p) { return p >= 0; });

    // A save that takes more than a moment shows how far it is and can be cancelled. Meanwhile:
    // painting, captures (stored after the save) and, once the progress shows, its Cancel.
    BusyWait wait;
    wait.parent = this;
    wait.title = QStringLiteral("Save Items");
    wait.label = QStringLiteral("Saving %1 texts…").arg(to_read);
    wait.total = to_read;
    wait.done = &state->done;
    wait.cancel = &state->cancel;
    m_running_cancel = exitRequested ? nullptr : &state->cancel;
    if (exitRequested)
        state->cancel = true; // asked for while the program ends
    wait.until([&state] { return state->finished.load(); });
    m_running_cancel = nullptr;

    switch (state->result) {
    case exporting::WriteResult::Cancelled:
        return;
    case exporting::WriteResult::Unencodable:
        Dialogs::warning(this, QStringLiteral("Save Items"),
                         QStringLiteral("The text \"%1\" cannot be written in this system's encoding (%2), "
                                        "so nothing was saved. Save as CSV, which keeps every character.")
                             .arg(state->unencodable, exporting::system_codec_name(codec)));
        return;
    case exporting::WriteResult::DeviceFailed:
        Dialogs::critical(
            this, QStringLiteral("Save Items"),
            QStringLiteral("The file %1 could not be saved: %2").arg(QDir::toNativeSeparators(path), state->error));
        return;
    case exporting::WriteResult::Written:
        break;
    }
    if (state->gone > 0)
        Dialogs::information(this, QStringLiteral("Save Items"),
                             QStringLiteral("%1 of the texts to save had been deleted from the database by another "
                                            "program; the file holds the other %2.")
                                 .arg(state->gone)
                                 .arg(qint64(positions.size()) - state->gone));
}

void App::email_selected_items()
{
    const std::vector<int> positions = selected_positions();
    const auto texts = full_texts_at(positions);
    if (!texts)
        return;
    QStringList selected;
    int gone = 0;
    for (const auto &text : *texts) {
        if (text)
            selected.append(*text);
        else
            ++gone;
    }
    run_in_long_view([this, &selected, gone] {
        logging::info(QStringLiteral("Sending email of text"));
        if (gone > 0)
            Dialogs::information(this, QStringLiteral("Email Selected"),
                                 QStringLiteral("%1 of the selected texts had been deleted from the database by "
                                                "another program; the message holds the other %2.")
                                     .arg(gone)
                                     .arg(selected.size()));
        QDesktopServices::openUrl(QUrl(exporting::mailto_address(selected), QUrl::TolerantMode));
    });
}

// ---- search and keys -------------------------------------------------------------------------

void App::escape()
{
    if (!m_search->clear())
        close();
}

void App::toggle_from_shortcut()
{
    if (isVisible() && isActiveWindow() && !isMinimized()) {
        hide_quietly();
        return;
    }
    bring_up_for_search();
}

void App::use_global_shortcut(GlobalShortcut *shortcut, const QString &setting)
{
    m_show_shortcut->start(shortcut, setting);
}

void App::use_settings(QSettings *settings)
{
    m_settings = settings;
    if (m_settings)
        restore_window();
    m_upkeep->forget_beyond_limits(); // once the history is loaded, should it not be yet
    m_pause->use_settings(m_settings);
}

void App::use_clipboard_owner(std::unique_ptr<ClipboardOwner> owner)
{
    m_clipboard_owner = std::move(owner);
}

QString App::left_out_owner() const
{
    if (!m_settings || !m_clipboard_owner)
        return QString();
    const QStringList left_out = read_left_out_programs(*m_settings);
    // Asking the system costs a round trip or two: only when a program is left out.
    return left_out.isEmpty() ? QString() : left_out_name(m_clipboard_owner->names(), left_out);
}

// ---- settings --------------------------------------------------------------------------------

void App::show_settings()
{
    if (!m_settings_window) {
        m_settings_window = new SettingsWindow(m_show_shortcut, m_settings, m_pause, this);
        connect(m_settings_window, &SettingsWindow::limits_changed, m_upkeep, &HistoryUpkeep::forget_beyond_limits);
    }
    m_settings_window->show();
    m_settings_window->raise();
    m_settings_window->activateWindow();
}

void App::remember_window()
{
    if (!m_settings)
        return;
    WindowSettings window = read_window_settings(*m_settings);
    if (!window.remember)
        return;
    window.geometry = saveGeometry();
    window.view = viewMode();
    window.theme = m_applied_theme;
    write_window_settings(*m_settings, window);
}

void App::restore_window()
{
    const WindowSettings window = read_window_settings(*m_settings);
    if (!window.remember)
        return;
    if (!window.geometry.isEmpty() && restoreGeometry(window.geometry)) {
        // The screen it was on may be gone, or smaller. Until the window is shown its frame is
        // guessed: once more when it is known.
        keep_on_screen(this);
        keep_on_screen_once_shown(this);
    }
    if (window.view.compare(view_mode_text(ViewMode::Short), Qt::CaseInsensitive) == 0
        && view_mode != ViewMode::Short) {
        view_mode = ViewMode::Short;
        m_ribbon->show_long_view(false);
        reload_list_from_database();
    }
    // Chosen in the theme box, which applies it; the box shows one already without applying it.
    const int theme = m_ribbon->themes->findText(window.theme);
    if (theme < 0)
        return;
    if (theme == m_ribbon->themes->currentIndex())
        apply_theme(window.theme);
    else
        m_ribbon->themes->setCurrentIndex(theme);
}

void App::use_paste_target(std::unique_ptr<PasteTarget> target)
{
    delete m_paste_back;
    m_paste_back = new PasteBack(std::move(target), this);
}

void App::show_on_request()
{
    bring_up_for_search();
}

void App::bring_up_for_search()
{
    // Before bringing up: then the active window is still the one the user came from.
    if (m_paste_back)
        m_paste_back->remember();
    if (!isMaximized() && !isFullScreen())
        move_near_pointer(this);
    bring_up(this);
    m_search->focus_and_select();
    m_search->make_newest_current();
    m_brought_up = true;
}

void App::notifications_off()
{
    notifications_enabled = false;
    m_ribbon->show_notifications(false);
}

void App::hide_quietly()
{
    // As closing does: nothing asks questions or opens boxes while the window is away.
    notifications_off();
    m_brought_up = false;
    remember_window();
    hide();
}

// ---- ending ----------------------------------------------------------------------------------

int App::finish_pending_writes(int timeout_ms)
{
    if (m_core->pending_count() == 0)
        return 0;
    m_core->hurry();
    // Meanwhile: painting and the store's answers; copies made now are still captured and
    // stored, without boxes (the ending turned them off). Clicks and keys wait.
    BusyWait wait;
    wait.timeout_ms = timeout_ms;
    wait.note = [this] { return QStringLiteral("Saving %1 texts…").arg(m_core->pending_count()); };
    wait.until([this] { return m_core->pending_count() == 0; });
    const int left = m_core->pending_count();
    m_core->report_left_at_end(left);
    return left;
}

void App::save_what_is_left(int timeout_ms)
{
    m_core->save_what_is_left(timeout_ms);
}

void App::end_program(const QString &reason)
{
    logging::info(QStringLiteral("Ending on request: %1.").arg(reason));
    exitRequested = true;
    ending_begins();
    QCoreApplication::quit();
}

void App::ending_begins()
{
    if (m_running_cancel)
        *m_running_cancel = true;
    m_upkeep->ending_begins();
    notifications_off();
    remember_window();
}

// ---- themes ----------------------------------------------------------------------------------

void App::apply_theme(const QString &theme_name)
{
    QString css;
    QString error;
    switch (hub::find_active_theme_css(m_hub_db_path, theme_name, &css, &error)) {
    case hub::ThemeLookup::Found:
        setStyleSheet(css);
        m_applied_theme = theme_name;
        logging::info(theme_name + QStringLiteral(" theme applied."));
        break;
    case hub::ThemeLookup::NotFound:
        logging::info(QStringLiteral("Theme not found."));
        break;
    case hub::ThemeLookup::Failed:
        sqlite::report_error(error);
        break;
    }
}

// ---- tray, closing, About --------------------------------------------------------------------

void App::tray_icon_clicked(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    logging::info(QStringLiteral("Program opened from system tray."));
    show();
}

void App::openDonatePage()
{
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(config::DONATE_URL)));
    logging::info(QStringLiteral("Donate page opened"));
}

void App::exitApplication()
{
    logging::info(QStringLiteral("Exit requested through system tray."));
    exitRequested = true;
    ending_begins();
    QCoreApplication::quit();
}

void App::closeEvent(QCloseEvent *event)
{
    m_brought_up = false;
    if (exitRequested) {
        logging::info(QStringLiteral("Program is closing."));
        event->accept();
        return;
    }
    logging::info(QStringLiteral("Program is minimizing to system tray. Notifications toggled off."));
    notifications_off();
    remember_window();
    event->ignore();
    // Without a system tray a hidden window could never be reached again: minimise instead.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
    m_tray->icon()->showMessage(QStringLiteral("Running in the Background"),
                                QStringLiteral("NORLAK:Snippora is still running. Notifications are now OFF. "
                                               "Right-click the tray icon to exit."),
                                QSystemTrayIcon::Information, 2000);
}

void App::show_about_dialog()
{
    logging::info(QStringLiteral("Showing about dialog."));
    const QStringList lines = {
        QStringLiteral("Vantorel, LLC"),
        QString(),
        QString::fromUtf8(config::program_name),
        QString(),
        QStringLiteral("Version: ") + QString::fromUtf8(config::program_version),
        QString(),
        QString::fromUtf8(kAboutDescription),
        QString(),
        QStringLiteral("."),
        QStringLiteral("Website: ") + QString::fromUtf8(config::WEBSITE_URL),
        QString(),
        QStringLiteral("Donate: ") + QString::fromUtf8(config::DONATE_URL),
        QString(),
        QString(),
        QStringLiteral("Click OK to go to donation page or Cancel to exit the About window."),
    };
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("About"));
    box.setText(lines.join(QLatin1Char('\n')));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    if (Dialogs::exec(box) == QMessageBox::Ok) {
        logging::info(QStringLiteral("About dialog OK clicked."));
        QDesktopServices::openUrl(QUrl(QString::fromUtf8(config::DONATE_URL)));
    } else {
        logging::info(QStringLiteral("About dialog Cancel clicked or closed."));
    }
}

} // namespace history
