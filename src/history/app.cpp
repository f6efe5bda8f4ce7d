#include "history/app.h"

#include "common/config.h"
#include "common/dialogs.h"
#include "common/install_layout.h"
#include "common/log.h"
#include "common/sqlite_connection.h"
#include "history/entry_delegate.h"
#include "history/export_writers.h"
#include "history/secret_marks.h"
#include "hub/hub_database.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QTextCodec>
#include <QUrl>
#include <QVBoxLayout>

namespace {

history::ViewMode mode_of(const QString &view_mode)
{
    return view_mode == QLatin1String("long") ? history::ViewMode::Long : history::ViewMode::Short;
}

const char kAboutDescription[] =
    "Description: An advanced tool for managing clipboard content no matter what program you are "
    "using.  Keep track of your notes, save them, or send your database to someone so they can use it!";

} // namespace

App::App(const QString &directory, const QString &hub_db_path)
    : QMainWindow(nullptr)
    , m_hub_db_path(hub_db_path.isEmpty() ? config::DB_PATH() : hub_db_path)
    , m_store(directory, QDir::toNativeSeparators(directory + QStringLiteral("/clipboard.db")))
    , m_writer(new history::StoreWriter(m_store, this))
{
    connect(m_writer, &history::StoreWriter::failed, this, &App::report_write_failures);
    ignore_next_clipboard = false;
    setWindowTitle(QString::fromUtf8(config::program_name));
    setGeometry(100, 100, 800, 600);
    db_directory = directory;
    db_filename = QStringLiteral("clipboard.db");
    db_path = m_store.path();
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
}

void App::setup_ui()
{
    logging::info(QStringLiteral("Setting up UI."));
    list_widget = new QListWidget;
    list_widget->setObjectName(QStringLiteral("list_widget"));
    list_widget->setFont(QFont(QStringLiteral("Arial"), 10));
    list_widget->setWordWrap(true);
    list_widget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Multi-line entries run into each other without a visual boundary.
    list_widget->setAlternatingRowColors(true);
    // Lay items out in batches so that a long history paints its first screen at once.
    list_widget->setLayoutMode(QListView::Batched);
    list_widget->setBatchSize(200);
    list_widget->setItemDelegate(new EntryDelegate(list_widget->model(), list_widget));

    setup_ribbon();

    auto *layout = new QVBoxLayout;
    layout->addLayout(ribbon_layout);
    layout->addWidget(list_widget);
    auto *central = new QWidget;
    central->setLayout(layout);
    setCentralWidget(central);

    connect(list_widget, &QListWidget::itemDoubleClicked, this, &App::item_double_clicked);
}

void App::setup_ribbon()
{
    logging::info(QStringLiteral("Setting up UI Ribbin."));
    ribbon_layout = new QVBoxLayout;
    auto *row1 = new QHBoxLayout;
    auto *row2 = new QHBoxLayout;

    theme_dropdown = new QComboBox;
    theme_dropdown->setObjectName(QStringLiteral("theme_dropdown"));
    theme_dropdown->addItems(hub::fetch_theme_names(m_hub_db_path, config::program_id));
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

    view_mode = QStringLiteral("long");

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
        QDir(install_layout::data_folder(QCoreApplication::applicationDirPath(), install_layout::this_platform()))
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
    QString error;
    if (!m_store.ensure_directory(&error)) {
        // Nothing can be stored without the folder; say why once and open with an empty list.
        sqlite::report_error(error);
        return;
    }
    if (!m_store.create_table(&error)) {
        sqlite::report_error(error);
        return;
    }
    load_texts_from_db();
}

void App::save_text_to_db(const QString &text)
{
    logging::info(QStringLiteral("Text saved to database."));
    m_writer->append(text);
}

void App::wait_for_pending_writes()
{
    m_writer->wait_idle();
    report_write_failures();
}

void App::report_write_failures()
{
    for (const QString &error : m_writer->take_errors())
        sqlite::report_error(error);
}

void App::load_texts_from_db()
{
    logging::info(QStringLiteral("Loading text from database."));
    wait_for_pending_writes();
    QStringList texts;
    QString error;
    if (!m_store.load_texts(&texts, &error)) {
        sqlite::report_error(error);
        return;
    }
    append_entries(texts);
}

void App::append_entries(const QStringList &full_texts)
{
    const history::ViewMode mode = mode_of(view_mode);
    // Short-view entries are one line each, so the view may take every row's height from one.
    list_widget->setUniformItemSizes(mode == history::ViewMode::Short);
    list_widget->setUpdatesEnabled(false);
    for (const QString &text : full_texts) {
        auto *item = new QListWidgetItem(history::display_text(text, mode));
        item->setData(Qt::UserRole, text);
        list_widget->addItem(item);
    }
    list_widget->setUpdatesEnabled(true);
}

// ---- capture and views -----------------------------------------------------------------------

QString App::get_display_text(const QString &full_text) const
{
    return history::display_text(full_text, mode_of(view_mode));
}

void App::clipboard_changed()
{
    if (ignore_next_clipboard) {
        ignore_next_clipboard = false;
        return;
    }
    if (history::is_marked_secret(clipboard->mimeData(QClipboard::Clipboard))) {
        logging::info(QStringLiteral("Clipboard content marked as secret was not saved."));
        return;
    }
    const QString full_text = clipboard->text(QClipboard::Clipboard);
    auto *item = new QListWidgetItem(get_display_text(full_text));
    item->setData(Qt::UserRole, full_text);
    list_widget->addItem(item);
    save_text_to_db(full_text);
    if (notifications_enabled) {
        // The box says the text is stored: let the write finish first.
        wait_for_pending_writes();
        Dialogs::information(this, QStringLiteral("Notification"),
                             QStringLiteral("Text copied to clipboard, added to the list, and saved to the database."));
    }
}

void App::toggle_view_mode()
{
    logging::info(QStringLiteral("Toggle view button clicked."));
    view_mode = view_mode == QLatin1String("long") ? QStringLiteral("short") : QStringLiteral("long");
    button_view_mode->setText(QStringLiteral("Long View: ")
                              + (view_mode == QLatin1String("long") ? QStringLiteral("Off") : QStringLiteral("On")));
    reload_list_from_database();
}

void App::reload_list_from_database()
{
    logging::info(QStringLiteral("List reloaded from database."));
    list_widget->clear();
    load_texts_from_db();
}

void App::run_in_long_view(const std::function<void()> &action)
{
    const QString remembered = view_mode;
    if (remembered != QLatin1String("long"))
        toggle_view_mode();
    action();
    if (remembered != QLatin1String("long"))
        toggle_view_mode();
}

// ---- entry commands --------------------------------------------------------------------------

QStringList App::selected_full_texts() const
{
    QStringList texts;
    for (const QListWidgetItem *item : list_widget->selectedItems())
        texts.append(item->data(Qt::UserRole).toString());
    return texts;
}

QStringList App::all_full_texts() const
{
    QStringList texts;
    texts.reserve(list_widget->count());
    for (int row = 0; row < list_widget->count(); ++row)
        texts.append(list_widget->item(row)->data(Qt::UserRole).toString());
    return texts;
}

void App::item_double_clicked(QListWidgetItem *item)
{
    const QString full_text = item->data(Qt::UserRole).toString();
    run_in_long_view([this, &full_text] {
        if (notifications_enabled) {
            const auto answer = Dialogs::question(this, QStringLiteral("Copy to Clipboard?"),
                                                  QStringLiteral("Do you want to copy this text to the clipboard?"),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
            if (answer != QMessageBox::Yes)
                return;
        }
        ignore_next_clipboard = true;
        clipboard->setText(full_text, QClipboard::Clipboard);
    });
}

void App::delete_selected_items()
{
    logging::info(QStringLiteral("Text deleted from database."));
    QList<int> rows;
    QStringList texts;
    for (QListWidgetItem *item : list_widget->selectedItems()) {
        rows.append(list_widget->row(item));
        texts.append(item->data(Qt::UserRole).toString());
    }
    wait_for_pending_writes();
    QString error;
    if (!m_store.delete_texts(texts, &error)) {
        sqlite::report_error(error);
        return;
    }
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        delete list_widget->takeItem(row);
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
    const QStringList selected = selected_full_texts();
    run_in_long_view([this, &selected] {
        const auto answer = Dialogs::question(this, QStringLiteral("Save Options"),
                                              QStringLiteral("Save all text or just selected?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        const QStringList texts = answer == QMessageBox::Yes ? all_full_texts() : selected;
        QString selected_filter;
        const QString path = Dialogs::getSaveFileName(
            this, QStringLiteral("Save Items"), QString(),
            QStringLiteral("JSON Files (*.json);;Text Files (*.txt);;CSV Files (*.csv)"), &selected_filter);
        if (path.isEmpty())
            return;
        write_export(path, selected_filter, texts);
    });
}

void App::write_export(const QString &path, const QString &selected_filter, const QStringList &texts)
{
    const exporting::Format format = exporting::format_for_filter(selected_filter);
    if (format == exporting::Format::None)
        return;

    // Written to a temporary file and renamed over the target only when complete, so that a
    // failed or refused save never leaves half a file or damages one that was there.
    QSaveFile file(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (format != exporting::Format::Csv)
        mode |= QIODevice::Text;
    QTextCodec *codec = QTextCodec::codecForLocale();
    QString unencodable;
    exporting::WriteResult result = exporting::WriteResult::DeviceFailed;
    if (file.open(mode))
        result = exporting::write_document(file, format, texts, codec, &unencodable);
    if (result == exporting::WriteResult::Unencodable) {
        file.cancelWriting();
        Dialogs::warning(this, QStringLiteral("Save Items"),
                         QStringLiteral("The text \"%1\" cannot be written in this system's encoding (%2), "
                                        "so nothing was saved. Save as CSV, which keeps every character.")
                             .arg(unencodable, QString::fromLatin1(codec->name())));
        return;
    }
    if (result != exporting::WriteResult::Written || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        Dialogs::critical(
            this, QStringLiteral("Save Items"),
            QStringLiteral("The file %1 could not be saved: %2").arg(QDir::toNativeSeparators(path), reason));
    }
}

void App::email_selected_items()
{
    const QStringList selected = selected_full_texts();
    run_in_long_view([&selected] {
        logging::info(QStringLiteral("Sending email of text"));
        QDesktopServices::openUrl(QUrl(exporting::mailto_address(selected), QUrl::TolerantMode));
    });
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
    QCoreApplication::quit();
}

void App::closeEvent(QCloseEvent *event)
{
    if (exitRequested) {
        logging::info(QStringLiteral("Program is closing."));
        event->accept();
        return;
    }
    logging::info(QStringLiteral("Program is minimizing to system tray. Notifications toggled off."));
    notifications_enabled = false;
    button_notifications->setText(QStringLiteral("Notifications: OFF"));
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
