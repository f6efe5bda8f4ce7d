#include "history/window/settings_window.h"

#include "history/desktop/capture_pause.h"
#include "history/desktop/history_limits.h"
#include "history/desktop/shortcut_settings.h"
#include "history/window/chord_edit.h"
#include "history/window/on_screen.h"
#include "history/window/show_shortcut.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace history {

namespace {

QLabel *wrapped(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// A list edited one name a line: a few lines high, as the lists are short.
void size_for_a_few_lines(QPlainTextEdit *edit)
{
    const int lines = 4;
    const QMargins margins = edit->contentsMargins();
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + int(2 * edit->document()->documentMargin())
                         + margins.top() + margins.bottom() + 2 * edit->frameWidth());
}

// The names of a list edited one a line, blank lines left out.
QStringList names_in(const QPlainTextEdit *edit)
{
    QStringList names;
    for (const QString &line : edit->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            names.append(line.trimmed());
    }
    return names;
}

} // namespace

SettingsWindow::SettingsWindow(ShowShortcut *shortcut, QSettings *settings, CapturePause *pause, QWidget *parent)
    : QDialog(parent)
    , m_shortcut(shortcut)
    , m_settings(settings)
    , m_pause(pause)
{
    setObjectName(QStringLiteral("settings_window"));
    setWindowTitle(QStringLiteral("Settings"));
    // Opened from the tray while the window is away, closing it must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    // Two pages, each short enough for a small screen; a page scrolls if it still does not fit.
    const auto page = [](std::initializer_list<QWidget *> groups) {
        auto *inside = new QWidget;
        auto *group_layout = new QVBoxLayout(inside);
        for (QWidget *group : groups)
            group_layout->addWidget(group);
        group_layout->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setWidget(inside);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        return std::make_pair(scroll, inside);
    };
    const auto general = page({shortcut_group(), paste_group(), window_group()});
    const auto privacy = page({privacy_group(), history_group()});
    m_pages = {general.second, privacy.second};
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("settings_tabs"));
    m_tabs->addTab(general.first, QStringLiteral("General"));
    m_tabs->addTab(privacy.first, QStringLiteral("Privacy"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(m_buttons);

    connect(m_shortcut, &ShowShortcut::changed, this, &SettingsWindow::show_shortcut_state);
    show_shortcut_state();
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    if (!m_sized) {
        // Large enough for the taller page without scrolling, now that the style has measured them.
        m_sized = true;
        QSize pages;
        for (QWidget *inside : m_pages)
            pages = pages.expandedTo(inside->sizeHint());
        const QSize chrome = m_tabs->sizeHint() - m_tabs->currentWidget()->sizeHint();
        const QMargins margins = layout()->contentsMargins();
        // Room for a page's scroll bar too: on a small screen the window is shortened, and a page
        // that scrolls down must still not be cut at its side.
        const int scroll_bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        resize((pages + chrome).grownBy(margins)
               + QSize(scroll_bar, layout()->spacing() + m_buttons->sizeHint().height()));
    }
    QDialog::showEvent(event);
    keep_on_screen(this);
}

// ---- the shortcut ----------------------------------------------------------------------------

QGroupBox *SettingsWindow::shortcut_group()
{
    m_shortcut_edit = new ChordEdit;
    m_shortcut_edit->setObjectName(QStringLiteral("shortcut_edit"));
    m_shortcut_off = new QPushButton(QStringLiteral("No Shortcut"));
    m_shortcut_off->setObjectName(QStringLiteral("shortcut_off"));
    m_shortcut_state = new QLabel;
    m_shortcut_state->setObjectName(QStringLiteral("shortcut_state"));
    m_shortcut_state->setWordWrap(true);
    connect(m_shortcut_edit, &ChordEdit::chord_pressed, this, &SettingsWindow::chord_pressed);
    connect(m_shortcut_off, &QPushButton::clicked, this, &SettingsWindow::turn_shortcut_off);

    auto *row = new QHBoxLayout;
    row->addWidget(m_shortcut_edit, 1);
    row->addWidget(m_shortcut_off);
    auto *layout = new QVBoxLayout;
    layout->addWidget(wrapped(QStringLiteral("Brings up the history from any program. Click the field and "
                                             "press the keys, e.g. Ctrl+Alt+V.")));
    layout->addLayout(row);
    layout->addWidget(m_shortcut_state);
    auto *group = new QGroupBox(QStringLiteral("Shortcut"));
    group->setLayout(layout);
    return group;
}

void SettingsWindow::chord_pressed(const QKeySequence &chord)
{
    const QString text = ChordEdit::text_of(chord);
    QString error;
    if (!m_shortcut->change(text, &error)) {
        // Refused: nothing is written, and the field shows the shortcut in force again.
        m_refused = text;
        m_refusal = error;
        show_shortcut_state();
        return;
    }
    m_refused.clear();
    m_refusal.clear();
    if (m_settings) {
        m_settings->setValue(QString::fromLatin1(kShowShortcutKey), text);
        written();
    }
    show_shortcut_state();
}

void SettingsWindow::turn_shortcut_off()
{
    m_refused.clear();
    m_refusal.clear();
    m_shortcut->turn_off();
    if (m_settings) {
        m_settings->setValue(QString::fromLatin1(kShowShortcutKey), QString());
        written();
    }
    show_shortcut_state();
}

void SettingsWindow::show_shortcut_state()
{
    const bool in_force = m_shortcut->state() == ShowShortcut::State::InForce;
    const QString setting = m_shortcut->setting();
    m_shortcut_edit->setText(setting);
    m_shortcut_edit->setEnabled(m_shortcut->can_change());
    m_shortcut_off->setEnabled(m_shortcut->can_change() && m_shortcut->state() != ShowShortcut::State::Off);

    QString state;
    switch (m_shortcut->state()) {
    case ShowShortcut::State::Unknown:
        state = QStringLiteral("This run of the program has no global shortcut.");
        break;
    case ShowShortcut::State::Off:
        state = QStringLiteral("No shortcut.");
        break;
    case ShowShortcut::State::InForce:
        state = QStringLiteral("%1 brings up the history.").arg(setting);
        break;
    case ShowShortcut::State::Unavailable:
        state = QStringLiteral("%1 is not available: %2").arg(setting, m_shortcut->problem());
        break;
    }
    if (!m_refused.isEmpty()) {
        const QString kept = in_force ? QStringLiteral(" %1 stays in force.").arg(setting) : QString();
        state = QStringLiteral("%1 cannot be used: %2%3").arg(m_refused, m_refusal, kept);
    }
    m_shortcut_state->setText(state);
}

// ---- pasting ---------------------------------------------------------------------------------

QGroupBox *SettingsWindow::paste_group()
{
    m_paste = m_settings ? read_paste_settings(*m_settings) : PasteSettings();

    m_paste_after_choosing = new QCheckBox(QStringLiteral("Paste after choosing"));
    m_paste_after_choosing->setObjectName(QStringLiteral("paste_after_choosing"));
    m_paste_after_choosing->setChecked(m_paste.after_choosing);
    m_paste_keys = new ChordEdit;
    m_paste_keys->setObjectName(QStringLiteral("paste_keys"));
    m_paste_keys->setText(m_paste.keys);
    m_paste_other_keys = new ChordEdit;
    m_paste_other_keys->setObjectName(QStringLiteral("paste_other_keys"));
    m_paste_other_keys->setText(m_paste.other_keys);
    m_paste_other_keys_for = new QPlainTextEdit;
    m_paste_other_keys_for->setObjectName(QStringLiteral("paste_other_keys_for"));
    m_paste_other_keys_for->setPlainText(m_paste.other_keys_for.join(QLatin1Char('\n')));
    m_paste_other_keys_for->setTabChangesFocus(true);
    size_for_a_few_lines(m_paste_other_keys_for);

    connect(m_paste_after_choosing, &QCheckBox::toggled, this, [this](bool on) {
        m_paste.after_choosing = on;
        write_paste();
    });
    connect(m_paste_keys, &ChordEdit::chord_pressed, this, [this](const QKeySequence &chord) {
        m_paste.keys = ChordEdit::text_of(chord);
        write_paste();
    });
    connect(m_paste_other_keys, &ChordEdit::chord_pressed, this, [this](const QKeySequence &chord) {
        m_paste.other_keys = ChordEdit::text_of(chord);
        write_paste();
    });
    connect(m_paste_other_keys_for, &QPlainTextEdit::textChanged, this, [this] {
        m_paste.other_keys_for = names_in(m_paste_other_keys_for);
        write_paste();
    });

    auto *form = new QFormLayout;
    form->addRow(m_paste_after_choosing);
    form->addRow(wrapped(QStringLiteral("Enter on an entry, in the history brought up by the shortcut, pastes it "
                                        "where you were.")));
    form->addRow(QStringLiteral("Paste keys:"), m_paste_keys);
    form->addRow(QStringLiteral("Paste keys for the windows below:"), m_paste_other_keys);
    form->addRow(wrapped(QStringLiteral("Windows that take the other paste keys (terminals), one a line: "
                                        "the window's class on Linux, the program's file name on Windows.")));
    form->addRow(m_paste_other_keys_for);
    auto *group = new QGroupBox(QStringLiteral("Paste"));
    group->setLayout(form);
    return group;
}

void SettingsWindow::write_paste()
{
    if (!m_settings)
        return;
    write_paste_settings(*m_settings, m_paste);
    written();
}

// ---- the window ------------------------------------------------------------------------------

QGroupBox *SettingsWindow::window_group()
{
    m_remember_window = new QCheckBox(QStringLiteral("Remember the window's size and position, view and theme"));
    m_remember_window->setObjectName(QStringLiteral("remember_window"));
    m_remember_window->setChecked(m_settings && read_window_settings(*m_settings).remember);
    connect(m_remember_window, &QCheckBox::toggled, this, &SettingsWindow::write_remember);
    auto *layout = new QVBoxLayout;
    layout->addWidget(m_remember_window);
    auto *group = new QGroupBox(QStringLiteral("Window"));
    group->setLayout(layout);
    return group;
}

void SettingsWindow::write_remember(bool remember)
{
    if (!m_settings)
        return;
    WindowSettings window = read_window_settings(*m_settings);
    window.remember = remember;
    write_window_settings(*m_settings, window);
    written();
}

// ---- privacy ---------------------------------------------------------------------------------

QGroupBox *SettingsWindow::privacy_group()
{
    m_pause_state = new QLabel;
    m_pause_state->setObjectName(QStringLiteral("pause_state"));
    m_pause_state->setWordWrap(true);
    const auto button = [this](const QString &text, const QString &name, void (CapturePause::*act)()) {
        auto *pause_button = new QPushButton(text);
        pause_button->setObjectName(name);
        connect(pause_button, &QPushButton::clicked, m_pause, act);
        return pause_button;
    };
    m_pause_session = button(QStringLiteral("Pause Capturing"), QStringLiteral("pause_session"), &CapturePause::pause);
    m_pause_hour = button(QStringLiteral("Pause for 1 Hour"), QStringLiteral("pause_hour"),
                          &CapturePause::pause_for_an_hour);
    m_pause_until_resumed = button(QStringLiteral("Pause Until I Resume"), QStringLiteral("pause_until_resumed"),
                                   &CapturePause::pause_until_resumed);
    m_resume = button(QStringLiteral("Resume Capturing"), QStringLiteral("resume_capturing"), &CapturePause::resume);
    connect(m_pause, &CapturePause::changed, this, &SettingsWindow::show_pause_state);

    m_left_out = new QPlainTextEdit;
    m_left_out->setObjectName(QStringLiteral("left_out_programs"));
    m_left_out->setPlainText(m_settings ? read_left_out_programs(*m_settings).join(QLatin1Char('\n')) : QString());
    m_left_out->setTabChangesFocus(true);
    size_for_a_few_lines(m_left_out);
    connect(m_left_out, &QPlainTextEdit::textChanged, this, &SettingsWindow::write_left_out);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_pause_session);
    buttons->addWidget(m_pause_hour);
    buttons->addWidget(m_pause_until_resumed);
    buttons->addWidget(m_resume);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout;
    layout->addWidget(m_pause_state);
    layout->addLayout(buttons);
    layout->addWidget(wrapped(QStringLiteral("Programs whose copies are never kept, one a line: the program's "
                                             "file name or window class on Linux, the program's file name on "
                                             "Windows (KeePass.exe).")));
    layout->addWidget(m_left_out);
    auto *group = new QGroupBox(QStringLiteral("Privacy"));
    group->setLayout(layout);
    show_pause_state();
    return group;
}

void SettingsWindow::show_pause_state()
{
    QString state;
    switch (m_pause->state()) {
    case CapturePause::State::Capturing:
        state = QStringLiteral("Copies are captured.");
        break;
    case CapturePause::State::Paused:
        state = QStringLiteral("Capturing is paused until you resume it or the program ends.");
        break;
    case CapturePause::State::PausedForAnHour:
        state = QStringLiteral("Capturing is paused until %1.").arg(m_pause->until_text());
        break;
    case CapturePause::State::PausedUntilResumed:
        state = QStringLiteral("Capturing is paused until you resume it.");
        break;
    }
    m_pause_state->setText(state);
    const bool paused = m_pause->state() != CapturePause::State::Capturing;
    m_pause_session->setVisible(!paused);
    m_pause_hour->setVisible(!paused);
    m_pause_until_resumed->setVisible(!paused);
    m_resume->setVisible(paused);
}

void SettingsWindow::write_left_out()
{
    if (!m_settings)
        return;
    write_left_out_programs(*m_settings, names_in(m_left_out));
    written();
}

// ---- the history -----------------------------------------------------------------------------

QGroupBox *SettingsWindow::history_group()
{
    const HistoryLimits limits = m_settings ? read_history_limits(*m_settings) : HistoryLimits{};
    const auto limit_box = [this](const char *name, int maximum, const QString &suffix, int value) {
        auto *box = new QSpinBox;
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(0, maximum);
        box->setSpecialValueText(QStringLiteral("No limit"));
        box->setSuffix(suffix);
        box->setGroupSeparatorShown(true);
        // Written when the number is complete: typing 1000 never keeps 1 entry on the way.
        box->setKeyboardTracking(false);
        box->setValue(value);
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &SettingsWindow::write_limits);
        return box;
    };
    m_keep_at_most = limit_box("keep_at_most", 100000000, QStringLiteral(" entries"), limits.keep_at_most);
    m_forget_after_days = limit_box("forget_after_days", 36500, QStringLiteral(" days"), limits.forget_after_days);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Keep at most:"), m_keep_at_most);
    form->addRow(QStringLiteral("Forget entries older than:"), m_forget_after_days);
    auto *layout = new QVBoxLayout;
    layout->addWidget(wrapped(QStringLiteral("Older entries beyond these limits are deleted from the history when "
                                             "this window closes, and then every hour.")));
    layout->addLayout(form);
    auto *group = new QGroupBox(QStringLiteral("History"));
    group->setLayout(layout);
    return group;
}

void SettingsWindow::write_limits()
{
    if (!m_settings)
        return;
    write_history_limits(*m_settings, HistoryLimits{m_keep_at_most->value(), m_forget_after_days->value()});
    written();
    m_limits_changed = true;
}

void SettingsWindow::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (m_limits_changed) {
        m_limits_changed = false;
        emit limits_changed();
    }
}

void SettingsWindow::written()
{
    m_settings->sync();
}

} // namespace history
