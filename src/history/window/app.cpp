#include "history/window/app.h"

#include "common/config.h"
#include "common/dialogs.h"
#include "common/install_layout.h"
#include "common/log.h"
#include "common/sqlite_connection.h"
#include "history/desktop/clipboard_text.h"
#include "history/desktop/global_shortcut.h"
#include "history/desktop/secret_marks.h"
#include "history/desktop/shortcut_keys.h"
#include "history/desktop/window_activation.h"
#include "history/export/export_writers.h"
#include "history/export/system_codec.h"
#include "history/export/text_mode_device.h"
#include "history/list/entry_delegate.h"
#include "history/list/entry_view.h"
#include "history/list/history_model.h"
#include "history/list/store_reader.h"
#include "history/store/searcher.h"
#include "history/store/store_owner.h"
#include "hub/hub_database.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QTextCodec>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>
#include <limits>

#include <sqlite3.h>

namespace history {

namespace {

const char kAboutDescription[] =
    "Description: An advanced tool for managing clipboard content no matter what program you are "
    "using.  Keep track of your notes, save them, or send your database to someone so they can use it!";

// How long a wait goes before the cursor says so, and before a long save shows its progress.
constexpr int kBusyCursorMs = 150;
constexpr int kProgressAfterMs = 500;

} // namespace

App::App(const QString &directory, const QString &hub_db_path)
    : QMainWindow(nullptr)
    , m_hub_db_path(hub_db_path.isEmpty() ? config::DB_PATH() : hub_db_path)
{
    ignore_next_clipboard = false;
    setWindowTitle(QString::fromUtf8(config::program_name));
    setGeometry(100, 100, 800, 600);
    db_directory = directory;
    db_filename = QStringLiteral("clipboard.db");
    HistoryStore store(db_directory, db_filename);
    db_path = store.path();
    m_owner = std::make_unique<StoreOwner>(store);
    m_reader = new StoreReader(store, m_owner.get(), this);
    m_model = new HistoryModel(m_reader, this);
    m_searcher = new Searcher(store, m_owner.get(), this);
    connect(m_owner.get(), &StoreOwner::stored, this, [this](Key capture, Key rowid, quint32 print) {
        m_model->resolve(capture, rowid, print);
        if (!m_write_error.isEmpty())
            refresh_note();
    });
    connect(m_owner.get(), &StoreOwner::write_failed, this, [this](Key, const QString &message, bool episode_start) {
        // One line for each time writing stops working, not one per text or retry.
        if (episode_start)
            sqlite::report_error(message);
        m_write_error = message;
        refresh_note();
    });
    connect(m_owner.get(), &StoreOwner::writes_resumed, this, [this] {
        m_write_error.clear();
        refresh_note();
    });
    notifications_enabled = false;
    setup_ui();
    init_db();
    clipboard = QApplication::clipboard();
    connect(clipboard, &QClipboard::dataChanged, this, &App::clipboard_changed);
    centerWindow();
    exitRequested = false;
}

App::~App()
{
    // The tray menu has no parent widget; the window keeps it alive for its own lifetime.
    delete tray_menu;
    // The reader's thread asks the owner about captures not stored yet, so it stops first: as a
    // child it would go only after the members, the owner among them.
    delete m_reader;
    m_reader = nullptr;
}

void App::setup_ui()
{
    logging::info(QStringLiteral("Setting up UI."));
    list_widget = new EntryView;
    list_widget->setObjectName(QStringLiteral("list_widget"));
    list_widget->setFont(QFont(QStringLiteral("Arial"), 10));
    list_widget->setWordWrap(true);
    list_widget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_widget->setItemDelegate(new EntryDelegate(list_widget));
    list_widget->set_entries(m_model);

    setup_ribbon();

    // The search field, between the ribbon and the list; "N of M" beside it while it filters.
    m_search_field = new QLineEdit;
    m_search_field->setObjectName(QStringLiteral("search_field"));
    m_search_field->setPlaceholderText(QStringLiteral("Search history (Ctrl+F)"));
    m_search_field->setClearButtonEnabled(true);
    // A query pasted from a long text is searched for whole (a line edit keeps 32,767 characters
    // by default and cuts the rest without a word).
    m_search_field->setMaxLength(std::numeric_limits<int>::max());
    m_search_field->installEventFilter(this);
    m_search_count = new QLabel;
    m_search_count->setObjectName(QStringLiteral("search_count"));
    m_search_count->hide();
    auto *search_row = new QHBoxLayout;
    search_row->addWidget(m_search_field, 1);
    search_row->addWidget(m_search_count);

    // Shown only while the history could not be read yet (another program holds the store).
    m_history_note = new QLabel;
    m_history_note->setObjectName(QStringLiteral("history_note"));
    m_history_note->setWordWrap(true);
    m_history_note->hide();
    m_load_retry = new QTimer(this);
    m_load_retry->setSingleShot(true);
    connect(m_load_retry, &QTimer::timeout, this, &App::load_from_store);

    auto *layout = new QVBoxLayout;
    layout->addLayout(ribbon_layout);
    layout->addLayout(search_row);
    layout->addWidget(m_history_note);
    layout->addWidget(list_widget);
    auto *central = new QWidget;
    central->setLayout(layout);
    setCentralWidget(central);

    connect(list_widget, &QAbstractItemView::doubleClicked, this, &App::item_double_clicked);
    connect(list_widget, &EntryView::entry_triggered, this, &App::use_entry);
    connect(list_widget, &EntryView::delete_requested, this, &App::delete_selected_items);
    connect(list_widget, &EntryView::typed, this, [this](const QString &text) {
        m_search_field->setFocus();
        m_search_field->insert(text);
    });
    connect(m_search_field, &QLineEdit::textChanged, this, &App::search_changed);
    connect(m_search_field, &QLineEdit::returnPressed, this, [this] { use_entry(list_widget->currentIndex()); });
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        m_search_field->setFocus(Qt::ShortcutFocusReason);
        m_search_field->selectAll();
    });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &App::escape);
}

void App::setup_ribbon()
{
    logging::info(QStringLiteral("Setting up UI Ribbin."));
    ribbon_layout = new QVBoxLayout;
    auto *row1 = new QHBoxLayout;
    auto *row2 = new QHBoxLayout;

    theme_dropdown = new QComboBox;
    theme_dropdown->setObjectName(QStringLiteral("theme_dropdown"));
    QStringList themes;
    QString error;
    if (!hub::fetch_theme_names(m_hub_db_path, config::program_id, &themes, &error))
        sqlite::report_error(error);
    theme_dropdown->addItems(themes);
    // Connected only after filling, so that start-up applies no theme.
    connect(theme_dropdown, &QComboBox::currentTextChanged, this, &App::apply_theme);

    const auto make_button = [](const QString &name, const QString &text) {
        auto *button = new QPushButton(text);
        button->setObjectName(name);
        return button;
    };
    button_notifications = make_button(QStringLiteral("button_notifications"), QStringLiteral("Notifications: OFF"));
    connect(button_notifications, &QPushButton::clicked, this, &App::toggle_notifications);
    button_save = make_button(QStringLiteral("button_save"), QStringLiteral("Save All/Selected"));
    connect(button_save, &QPushButton::clicked, this, &App::save_items);
    button_delete = make_button(QStringLiteral("button_delete"), QStringLiteral("Delete Selected"));
    connect(button_delete, &QPushButton::clicked, this, &App::delete_selected_items);
    button_email = make_button(QStringLiteral("button_email"), QStringLiteral("Email Selected"));
    connect(button_email, &QPushButton::clicked, this, &App::email_selected_items);
    button_view_mode = make_button(QStringLiteral("button_view_mode"), QStringLiteral("Long View: Off"));
    connect(button_view_mode, &QPushButton::clicked, this, &App::toggle_view_mode);
    button_donate = make_button(QStringLiteral("button_donate"), QStringLiteral("Donate"));
    connect(button_donate, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromUtf8(config::RIBBON_DONATE_URL))); });
    button_about = make_button(QStringLiteral("button_about"), QStringLiteral("About"));
    connect(button_about, &QPushButton::clicked, this, &App::show_about_dialog);

    view_mode = ViewMode::Long;

    row1->addWidget(button_notifications);
    row1->addWidget(theme_dropdown);
    row1->addWidget(button_save);
    row1->addWidget(button_delete);
    row2->addWidget(button_email);
    row2->addWidget(button_view_mode);
    row2->addWidget(button_donate);
    row2->addWidget(button_about);
    ribbon_layout->addLayout(row1);
    ribbon_layout->addLayout(row2);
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
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(centered_position(screen->geometry().size(), size()));

    tray_icon = new QSystemTrayIcon(this);
    const QIcon icon(icon_path(QStringLiteral("app_icon.ico")));
    tray_icon->setIcon(icon);
    setWindowIcon(icon);
    tray_icon->show();

    tray_menu = new QMenu;
    tray_menu->addAction(QStringLiteral("Open"), this, &QWidget::show);
    tray_menu->addAction(QStringLiteral("Donate"), this, &App::openDonatePage);
    tray_menu->addAction(QStringLiteral("Exit"), this, &App::exitApplication);
    tray_icon->setContextMenu(tray_menu);
    connect(tray_icon, &QSystemTrayIcon::activated, this, &App::tray_icon_clicked);
}

// ---- history store ---------------------------------------------------------------------------

void App::init_db()
{
    logging::info(QStringLiteral("Database initialized."));
    sqlite::Error error;
    const bool usable = m_owner->open(&error);
    if (!usable)
        sqlite::report_error(error.message);
    // Texts that an earlier run captured but could not store are written before anything is
    // read, so that the list shows them in their place.
    QStringList problems;
    const int recovered = m_owner->take_over_pending(&problems);
    if (usable) {
        for (const QString &problem : problems)
            sqlite::report_error(problem);
    }
    if (recovered > 0)
        logging::info(QStringLiteral("Recovered %1 captured texts that an earlier run had not saved to the database.")
                          .arg(recovered));
    if (usable) {
        load_texts_from_db();
    } else if (error.code == SQLITE_BUSY || error.code == SQLITE_LOCKED) {
        // Another program holds the store: the history is there, only not readable yet. Its
        // line is written; reading is tried again until it works.
        ++m_load_failures;
        load_failed(error.message);
    }
}

void App::save_text_to_db(const QString &text)
{
    Q_UNUSED(text);
    logging::info(QStringLiteral("Text saved to database."));
}

void App::load_texts_from_db()
{
    logging::info(QStringLiteral("Loading text from database."));
    load_from_store();
}

void App::load_from_store()
{
    m_load_retry->stop();
    ++m_loads_in_flight;
    m_owner->load([this](const StoreOwner::Loaded &loaded) {
        --m_loads_in_flight;
        if (!loaded.ok) {
            // The list keeps what it shows meanwhile. One line for each time reading stops
            // working, not one per try.
            if (m_load_failures++ == 0)
                sqlite::report_error(loaded.error.message);
            load_failed(loaded.error.message);
            return;
        }
        if (m_load_failures > 0) {
            m_load_failures = 0;
            refresh_note();
        }
        // Captures made after the store was read follow in the order they were made.
        std::vector<Key> keys = loaded.keys;
        for (int p = 0; p < m_model->total(); ++p) {
            if (m_model->key_at(p) < loaded.last_assigned)
                keys.push_back(m_model->key_at(p));
        }
        // A search keeps filtering: the entries it showed stay shown at once, and it runs again
        // for rows that the store holds now and the list did not.
        std::vector<Key> shown;
        if (m_model->filtered()) {
            for (int row = 0; row < m_model->rowCount(); ++row)
                shown.push_back(m_model->key_at(m_model->position_of(row)));
            std::sort(shown.begin(), shown.end());
        }
        m_model->replace_all(std::move(keys), loaded.unchanged);
        m_searcher->forget();
        if (!m_query.empty()) {
            apply_search(shown);
            start_search();
        }
    });
}

void App::load_failed(const QString &message)
{
    m_load_error = message;
    refresh_note();
    // Half a second, then a second, two, and four at most between tries.
    m_load_retry->start(500 * (1 << std::min(m_load_failures - 1, 3)));
}

void App::refresh_note()
{
    QStringList parts;
    if (m_load_failures > 0)
        parts << QStringLiteral("The history is still being read: the database cannot be read at the moment (%1). "
                                "Trying again…")
                     .arg(m_load_error);
    const int waiting = m_write_error.isEmpty() ? 0 : m_owner->pending_count();
    if (waiting > 0) {
        QString text =
            QStringLiteral("%1 copied texts wait to be saved to the database (%2).").arg(waiting).arg(m_write_error);
        const int in_memory = m_owner->in_memory_only_count();
        if (in_memory > 0)
            text += QStringLiteral(" %1 of them could not be written to the file of pending texts either: they are "
                                   "held in memory only and are lost if the program ends before they are saved.")
                        .arg(in_memory);
        parts << text;
    }
    m_history_note->setText(parts.join(QLatin1Char('\n')));
    m_history_note->setVisible(!parts.isEmpty());
}

void App::wait_for_load()
{
    wait_until([this] { return m_loads_in_flight == 0; });
}

void App::wait_until(const std::function<bool()> &done)
{
    if (done())
        return;
    QElapsedTimer elapsed;
    elapsed.start();
    bool busy_cursor = false;
    QEventLoop loop;
    QTimer tick;
    tick.start(kBusyCursorMs); // wakes the loop to look at the clock
    while (!done()) {
        // Painting, clipboard changes and the store's answers go on; clicks and keys wait.
        loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
        if (!busy_cursor && elapsed.elapsed() >= kBusyCursorMs) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            busy_cursor = true;
        }
    }
    if (busy_cursor)
        QApplication::restoreOverrideCursor();
}

void App::wait_with_progress(const QString &title, const QString &label, qint64 total, const std::atomic<qint64> &done,
                             std::atomic<bool> &cancel, const std::function<bool()> &finished)
{
    QElapsedTimer elapsed;
    elapsed.start();
    std::unique_ptr<QProgressDialog> progress;
    bool busy_cursor = false;
    QEventLoop loop;
    QTimer tick;
    tick.start(50);
    m_running_cancel = exitRequested ? nullptr : &cancel;
    if (exitRequested)
        cancel = true; // asked for while the program ends
    while (!finished()) {
        // Until the dialog shows, clicks and keys wait; then the dialog (modal) takes them.
        loop.processEvents(progress ? QEventLoop::WaitForMoreEvents
                                    : QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
        if (!busy_cursor && !progress && elapsed.elapsed() >= kBusyCursorMs) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            busy_cursor = true;
        }
        if (!progress && elapsed.elapsed() >= kProgressAfterMs && !finished()) {
            if (busy_cursor) {
                QApplication::restoreOverrideCursor();
                busy_cursor = false;
            }
            progress = std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, int(total), this);
            progress->setWindowTitle(title);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
            connect(progress.get(), &QProgressDialog::canceled, this, [&cancel] { cancel = true; });
            progress->show();
        }
        if (progress)
            progress->setValue(int(std::min(done.load(), total)));
    }
    m_running_cancel = nullptr;
    if (busy_cursor)
        QApplication::restoreOverrideCursor();
}

std::optional<std::vector<std::optional<QString>>> App::full_texts_at(const std::vector<int> &positions)
{
    std::vector<std::pair<Key, std::uint32_t>> entries;
    entries.reserve(positions.size());
    for (int p : positions)
        entries.emplace_back(m_model->key_at(p), m_model->fingerprint_at(p));
    bool done = false;
    StoreOwner::Texts result;
    m_owner->read_texts(std::move(entries), [&](const StoreOwner::Texts &texts) {
        result = texts;
        done = true;
    });
    wait_until([&] { return done; });
    if (!result.ok) {
        sqlite::report_error(result.error.message);
        return std::nullopt;
    }
    std::vector<std::optional<QString>> texts;
    texts.reserve(result.texts.size());
    for (const auto &utf8 : result.texts)
        texts.push_back(utf8 ? std::optional<QString>(QString::fromUtf8(utf8->constData(), utf8->size()))
                             : std::nullopt);
    return texts;
}

std::vector<int> App::selected_positions() const
{
    std::vector<int> positions;
    const QModelIndexList rows = list_widget->selectionModel()->selectedRows();
    positions.reserve(std::size_t(rows.size()));
    for (const QModelIndex &index : rows)
        positions.push_back(m_model->position_of(index.row()));
    return positions;
}

// ---- capture and views -----------------------------------------------------------------------

QString App::get_display_text(const QString &full_text) const
{
    return display_text(full_text, view_mode);
}

void App::clipboard_changed()
{
    if (ignore_next_clipboard) {
        ignore_next_clipboard = false;
        return;
    }
    if (is_marked_secret(clipboard->mimeData(QClipboard::Clipboard))) {
        logging::info(QStringLiteral("Clipboard content marked as secret was not saved."));
        return;
    }
    QString full_text;
    QString refusal;
    std::optional<Key> key;
    try {
        const std::optional<QString> copied = captured_text(clipboard->mimeData(QClipboard::Clipboard),
                                                            QGuiApplication::platformName() == QLatin1String("xcb"));
        if (!copied)
            return; // the clipboard lost its owner, or the owner did not answer: nothing was copied
        full_text = *copied;
        // The text is in the journal before anything else happens to it; its write to the store
        // is queued only after its entry is in the list and its record in the log.
        key = m_owner->append(full_text, &refusal, [&](Key captured) {
            // While a search filters the list, the entry shows when it matches.
            m_model->append(captured, shown_texts(full_text), m_query.empty() || m_query.matches(full_text));
            save_text_to_db(full_text);
        });
    } catch (const std::bad_alloc &) {
        refusal = QStringLiteral("the copied text is too large to hold in memory; it was not kept");
    }
    if (!key) {
        sqlite::report_error(refusal);
        return;
    }
    m_searcher->forget();
    if (m_model->filtered())
        show_search_count();
    // While a box is open, further captures are kept and stored without a box of their own.
    if (notifications_enabled && !m_notification_open)
        notify_capture(*key);
}

void App::notify_capture(Key key)
{
    m_notification_open = true;
    // The box says whether the text is stored: wait for its write (or its failure) first. The
    // owner's answers arrive through the event loop, so none can come before these connections.
    bool known = false;
    bool saved = false;
    QString failure;
    const auto stored = connect(m_owner.get(), &StoreOwner::stored, this, [&](Key capture) {
        if (capture == key)
            known = saved = true;
    });
    const auto failed = connect(m_owner.get(), &StoreOwner::write_failed, this,
                                [&](Key capture, const QString &message) {
                                    if (capture == key) {
                                        known = true;
                                        failure = message;
                                    }
                                });
    wait_until([&] { return known; });
    disconnect(stored);
    disconnect(failed);
    if (saved) {
        Dialogs::information(this, QStringLiteral("Notification"),
                             QStringLiteral("Text copied to clipboard, added to the list, and saved to the database."));
    } else if (m_owner->in_memory_only(key)) {
        Dialogs::warning(this, QStringLiteral("Notification"),
                         QStringLiteral("Text copied to clipboard and added to the list, but it could not be saved to "
                                        "the database yet (%1), nor to the file of pending texts. It is held in memory "
                                        "and will be saved as soon as the database can be written, unless the program "
                                        "ends first.")
                             .arg(failure));
    } else {
        Dialogs::warning(this, QStringLiteral("Notification"),
                         QStringLiteral("Text copied to clipboard and added to the list, but it could not be saved to "
                                        "the database yet (%1). It is kept and will be saved as soon as the database "
                                        "can be written.")
                             .arg(failure));
    }
    m_notification_open = false;
}

void App::toggle_view_mode()
{
    logging::info(QStringLiteral("Toggle view button clicked."));
    view_mode = view_mode == ViewMode::Long ? ViewMode::Short : ViewMode::Long;
    button_view_mode->setText(QStringLiteral("Long View: ")
                              + (view_mode == ViewMode::Long ? QStringLiteral("Off") : QStringLiteral("On")));
    reload_list_from_database();
}

void App::reload_list_from_database()
{
    logging::info(QStringLiteral("List reloaded from database."));
    // The entries show the new view's texts at once; the list is replaced when the store has
    // been read, and the selection is gone from now.
    m_model->set_view_mode(view_mode);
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
    copy_back(index);
}

bool App::copy_back(const QModelIndex &index)
{
    if (!index.isValid())
        return false;
    // The full text comes first: the view switch below replaces every entry.
    const auto texts = full_texts_at({m_model->position_of(index.row())});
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
        clipboard->setText(full_text, QClipboard::Clipboard);
        copied = true;
    });
    return copied;
}

void App::use_entry(const QModelIndex &index)
{
    if (copy_back(index) && m_brought_up)
        hide_quietly();
}

void App::delete_selected_items()
{
    // Positions count in the list as it is once a reload has arrived.
    wait_for_load();
    const std::vector<int> positions = selected_positions();
    std::vector<std::pair<Key, std::uint32_t>> selected;
    selected.reserve(positions.size());
    // Where copies of the selected texts may stand, once the fingerprints of the list are known:
    // then the store reads those rows and not every one.
    std::optional<HistoryStore::Candidates> candidates;
    QSet<std::uint32_t> prints;
    bool all_known = m_model->prints_complete();
    for (int p : positions) {
        selected.emplace_back(m_model->key_at(p), m_model->fingerprint_at(p));
        // A capture not stored yet has no fingerprint here: its copies are looked for everywhere.
        all_known = all_known && m_model->key_at(p) >= 0 && m_model->fingerprint_at(p) != 0;
        prints.insert(m_model->fingerprint_at(p));
    }
    if (all_known)
        candidates = HistoryStore::Candidates{m_model->stored_keys_with(prints), m_model->loaded_up_to()};
    bool done = false;
    StoreOwner::Removed result;
    auto progress = std::make_shared<HistoryStore::Progress>();
    const qint64 steps = 2 * qint64(selected.size());
    m_owner->remove(
        std::move(selected),
        [&](const StoreOwner::Removed &removed) {
            result = removed;
            done = true;
        },
        std::move(candidates), progress);
    // A long deletion shows how far it is; cancelled, it deletes nothing.
    wait_with_progress(QStringLiteral("Delete Selected"), QStringLiteral("Deleting %1 texts…").arg(positions.size()),
                       steps, progress->done, progress->cancel, [&] { return done; });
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
    // Removed in place: the rest of the list stays on screen as it was.
    m_model->remove_positions(positions);
    m_model->move_keys(result.deletion.moves);
    m_searcher->forget();
    if (m_model->filtered())
        show_search_count();
}

void App::toggle_notifications()
{
    logging::info(QStringLiteral("Notifications toggle button clicked."));
    notifications_enabled = !notifications_enabled;
    button_notifications->setText(notifications_enabled ? QStringLiteral("Notifications: ON")
                                                        : QStringLiteral("Notifications: OFF"));
}

void App::save_items()
{
    logging::info(QStringLiteral("Save All/Selected triggered."));
    const std::vector<int> selected = selected_positions();
    std::vector<Key> selected_keys;
    for (int p : selected)
        selected_keys.push_back(m_model->key_at(p));
    const quint64 noted_list = m_model->generation();
    run_in_long_view([this, &selected, &selected_keys, noted_list] {
        const auto answer = Dialogs::question(this, QStringLiteral("Save Options"),
                                              QStringLiteral("Save all text or just selected?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        wait_for_load();
        std::vector<int> positions;
        if (answer == QMessageBox::Yes) {
            positions.resize(std::size_t(m_model->total()));
            for (int p = 0; p < m_model->total(); ++p)
                positions[std::size_t(p)] = p;
        } else if (m_model->generation() == noted_list) {
            positions = selected;
        } else {
            // The view switch replaced the entries: find the noted ones again by their keys. One
            // that is not there any more was deleted by another program meanwhile.
            QHash<Key, std::size_t> wanted;
            for (std::size_t i = 0; i < selected_keys.size(); ++i)
                wanted.insert(selected_keys[i], i);
            positions.assign(selected_keys.size(), -1);
            for (int p = 0; p < m_model->total() && !wanted.isEmpty(); ++p) {
                const auto it = wanted.find(m_model->key_at(p));
                if (it != wanted.end()) {
                    positions[*it] = p;
                    wanted.erase(it);
                }
            }
        }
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

    struct Export {
        std::atomic<qint64> done{0};
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        exporting::WriteResult result = exporting::WriteResult::DeviceFailed;
        QString unencodable;
        QString error;
        int gone = 0;
    };
    auto state = std::make_shared<Export>();
    std::vector<std::pair<Key, std::uint32_t>> entries;
    for (int p : positions) {
        if (p >= 0)
            entries.emplace_back(m_model->key_at(p), m_model->fingerprint_at(p));
        else
            ++state->gone; // noted, but deleted by a reload that followed another program's deletion
    }
    QTextCodec *codec = exporting::system_codec();
    StoreOwner *owner = m_owner.get();
    owner->run([state, entries, path, format, codec, owner](const std::vector<std::pair<Key, QByteArray>> &pending) {
        // The window waits for this in its event loop: the end wakes it.
        const auto finish = [state] {
            state->finished = true;
            QMetaObject::invokeMethod(
                qApp, [] {}, Qt::QueuedConnection);
        };
        // Whatever the save runs into (memory, the store) ends it as a failure the window shows.
        sqlite::Error failure;
        const bool ran = sqlite::guard(
            [&] {
                // Written to a temporary file and renamed over the target only when complete, so that a
                // failed, refused or cancelled save never leaves half a file or damages one that was there.
                QSaveFile file(path);
                if (!file.open(QIODevice::WriteOnly)) {
                    state->error = file.errorString();
                    return true;
                }
                // JSON and plain text are text files with the platform's line ending; CSV has its own.
                exporting::TextModeDevice text_file(file, platform::current);
                QIODevice &device = format == exporting::Format::Csv ? static_cast<QIODevice &>(file) : text_file;

                // The texts are read in batches in list order and handed to the writer one by one.
                constexpr std::size_t kBatch = 512;
                std::size_t next = 0;
                std::vector<QByteArray> batch;
                std::size_t in_batch = 0;
                bool read_failed = false;
                const auto fill = [&]() {
                    batch.clear();
                    in_batch = 0;
                    const std::size_t end = std::min(entries.size(), next + kBatch);
                    std::vector<std::optional<QByteArray>> got;
                    sqlite::Error error;
                    if (!owner->read_entry_texts(entries.data() + next, end - next, pending, &got, &error)) {
                        state->error = error.message;
                        read_failed = true;
                        return;
                    }
                    for (auto &text : got) {
                        if (text)
                            batch.push_back(std::move(*text));
                        else
                            ++state->gone;
                    }
                    next = end;
                };
                const auto source = [&](QByteArray *text) {
                    while (in_batch >= batch.size()) {
                        if (read_failed || next >= entries.size())
                            return false;
                        fill();
                    }
                    *text = std::move(batch[in_batch++]);
                    ++state->done;
                    return true;
                };
                state->result = exporting::write_document_utf8(device, format, source, codec, &state->unencodable,
                                                               &state->cancel);
                if (read_failed) {
                    file.cancelWriting();
                    state->result = exporting::WriteResult::DeviceFailed;
                } else if (state->result != exporting::WriteResult::Written || !file.commit()) {
                    if (state->error.isEmpty())
                        state->error = file.errorString();
                    if (state->result == exporting::WriteResult::Written)
                        state->result = exporting::WriteResult::DeviceFailed;
                    file.cancelWriting();
                }
                return true;
            },
            &failure);
        if (!ran) {
            state->result = exporting::WriteResult::DeviceFailed;
            state->error = failure.message;
        }
        finish();
    });

    // A save that takes more than a moment shows how far it is and can be cancelled.
    wait_with_progress(QStringLiteral("Save Items"), QStringLiteral("Saving %1 texts…").arg(entries.size()),
                       qint64(entries.size()), state->done, state->cancel, [state] { return state->finished.load(); });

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
                                 .arg(qint64(entries.size()) - state->gone));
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

void App::search_changed(const QString &text)
{
    m_query = SearchQuery(text);
    if (!m_query.empty()) {
        start_search();
        return;
    }
    // The whole list again, with the entry that was current still current and in view.
    m_searcher->cancel();
    m_search_running = false;
    m_search_again = false;
    m_search_count->hide();
    if (!m_model->filtered())
        return;
    const QModelIndex current = list_widget->currentIndex();
    const int position = current.isValid() ? m_model->position_of(current.row()) : -1;
    m_model->clear_filter();
    if (position >= 0) {
        const QModelIndex again = m_model->index(position);
        list_widget->selectionModel()->setCurrentIndex(again, QItemSelectionModel::ClearAndSelect);
        list_widget->scrollTo(again, QAbstractItemView::PositionAtCenter);
    }
}

void App::start_search()
{
    if (m_search_running) {
        // The running one stops at once; this one starts from the whole list.
        m_searcher->cancel();
    }
    m_search_running = true;
    m_search_again = false;
    m_total_at_search = m_model->total();
    m_searcher->search(m_query, [this](const Searcher::Result &result) {
        m_search_running = false;
        if (!result.ok) {
            sqlite::report_error(result.error.message);
            return;
        }
        apply_search(result.keys);
        if (m_search_again)
            start_search();
    });
}

void App::apply_search(const std::vector<Key> &keys)
{
    // `keys` ascending. Entries added after the search began were matched when they came.
    std::vector<int> positions;
    for (int p = 0; p < m_model->total(); ++p) {
        const bool later = p >= m_total_at_search;
        if (later ? m_model->row_of(p) >= 0 : std::binary_search(keys.begin(), keys.end(), m_model->key_at(p)))
            positions.push_back(p);
    }
    m_model->set_filter(std::move(positions));
    // The newest match is at the bottom, in view, and current: Enter uses it.
    const int rows = m_model->rowCount();
    if (rows > 0) {
        list_widget->selectionModel()->setCurrentIndex(m_model->index(rows - 1), QItemSelectionModel::ClearAndSelect);
        list_widget->scroll_to_end();
    }
    show_search_count();
}

void App::show_search_count()
{
    m_search_count->setText(QStringLiteral("%1 of %2").arg(m_model->rowCount()).arg(m_model->total()));
    m_search_count->show();
}

void App::escape()
{
    if (!m_search_field->text().isEmpty()) {
        m_search_field->clear();
        return;
    }
    close();
}

bool App::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
        // Down moves into the list: to the current entry, or the newest one in view.
        if (m_model->rowCount() > 0) {
            if (!list_widget->currentIndex().isValid()) {
                const int row = m_model->filtered() ? m_model->rowCount() - 1 : list_widget->first_visible_row();
                list_widget->selectionModel()->setCurrentIndex(m_model->index(std::max(0, row)),
                                                               QItemSelectionModel::ClearAndSelect);
            }
            list_widget->setFocus(Qt::TabFocusReason);
            list_widget->scrollTo(list_widget->currentIndex());
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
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
    if (setting.isEmpty())
        return;
    QKeySequence sequence;
    QString error;
    if (!parse_shortcut(setting, &sequence, &error) || !shortcut->register_shortcut(sequence, &error)) {
        logging::info(QStringLiteral("Global shortcut \"%1\" is not available: %2").arg(setting, error));
        return;
    }
    connect(shortcut, &GlobalShortcut::activated, this, &App::toggle_from_shortcut, Qt::UniqueConnection);
}

void App::show_on_request()
{
    bring_up_for_search();
}

void App::bring_up_for_search()
{
    bring_up(this);
    m_search_field->setFocus(Qt::ShortcutFocusReason);
    m_search_field->selectAll();
    m_brought_up = true;
}

void App::notifications_off()
{
    notifications_enabled = false;
    button_notifications->setText(QStringLiteral("Notifications: OFF"));
}

void App::hide_quietly()
{
    // As closing does: nothing asks questions or opens boxes while the window is away.
    notifications_off();
    m_brought_up = false;
    hide();
}

// ---- ending ----------------------------------------------------------------------------------

int App::finish_pending_writes(int timeout_ms)
{
    if (m_owner->pending_count() == 0)
        return 0;
    m_owner->hurry();
    QElapsedTimer elapsed;
    elapsed.start();
    std::unique_ptr<QLabel> note;
    QEventLoop loop;
    QTimer tick;
    tick.start(100);
    int left = m_owner->pending_count();
    while (left > 0 && elapsed.elapsed() < timeout_ms) {
        loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
        left = m_owner->pending_count();
        const QString text = QStringLiteral("Saving %1 texts…").arg(left);
        if (!note && left > 0 && elapsed.elapsed() >= 300) {
            // The text comes first: a window shown without it keeps the size of an empty label.
            note = std::make_unique<QLabel>(text);
            note->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
            note->setMargin(12);
            note->setWindowTitle(QString::fromUtf8(config::program_name));
            note->adjustSize();
            const QRect screen = QGuiApplication::primaryScreen()
                ? QGuiApplication::primaryScreen()->availableGeometry()
                : QRect(0, 0, 800, 600);
            note->move(screen.center() - note->rect().center());
            note->show();
        } else if (note && note->text() != text) {
            note->setText(text);
            note->adjustSize(); // one more digit may need more room
        }
    }
    // Said as it is: what a file of pending texts holds is kept for the next start; what only
    // memory held is lost now.
    const int lost = m_owner->in_memory_only_count();
    if (left - lost > 0)
        logging::info(QStringLiteral("%1 captured texts could not be saved to the database before the end; they are "
                                     "kept and will be saved at the next start.")
                          .arg(left - lost));
    if (lost > 0) {
        const QString message = QStringLiteral("%1 captured texts could not be saved to the database before the end, "
                                               "and no file could hold them for the next start; they are lost.")
                                    .arg(lost);
        logging::info(message);
        logging::out(message);
    }
    return left;
}

void App::end_program(const QString &reason)
{
    logging::info(QStringLiteral("Ending on request: %1.").arg(reason));
    exitRequested = true;
    cancel_running_work();
    QCoreApplication::quit();
}

void App::cancel_running_work()
{
    if (m_running_cancel)
        *m_running_cancel = true;
}

// ---- themes ----------------------------------------------------------------------------------

void App::apply_theme(const QString &theme_name)
{
    QString css;
    QString error;
    switch (hub::find_active_theme_css(m_hub_db_path, theme_name, &css, &error)) {
    case hub::ThemeLookup::Found:
        setStyleSheet(css);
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
    cancel_running_work();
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
    event->ignore();
    // Without a system tray a hidden window could never be reached again: minimise instead.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
    tray_icon->showMessage(QStringLiteral("Running in the Background"),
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
