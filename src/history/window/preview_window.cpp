#include "history/window/preview_window.h"

#include "history/list/preview_text.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace history {

namespace {

// Counts with a comma between thousands, whatever the system's language.
QString number(qint64 n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

QString counted(qint64 n, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(number(n), n == 1 ? one : many);
}

} // namespace

PreviewWindow::PreviewWindow(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("preview_window"));
    setWindowTitle(QStringLiteral("Preview"));
    m_counts = new QLabel;
    m_counts->setObjectName(QStringLiteral("preview_counts"));
    m_counts->setWordWrap(true);
    m_copied = new QLabel;
    m_copied->setObjectName(QStringLiteral("preview_copied"));
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("preview_text"));
    m_text->setReadOnly(true);
    m_more = new QLabel;
    m_more->setObjectName(QStringLiteral("preview_more"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_counts);
    layout->addWidget(m_copied);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_more);
    resize(720, 520);
}

void PreviewWindow::show_reading()
{
    m_counts->setText(QStringLiteral("Reading the text…"));
    m_copied->hide();
    m_text->clear();
    m_more->hide();
}

void PreviewWindow::show_preview(const HistoryCore::Preview &preview, const QDateTime &now)
{
    m_copied->hide();
    m_more->hide();
    switch (preview.state) {
    case HistoryCore::Preview::State::Gone:
        m_counts->setText(QStringLiteral("This entry is no longer in the history: another program deleted it."));
        m_text->clear();
        return;
    case HistoryCore::Preview::State::Failed:
        m_counts->setText(QStringLiteral("The text could not be read from the history (%1).").arg(preview.error));
        m_text->clear();
        return;
    case HistoryCore::Preview::State::Shown:
        break;
    }
    const PreviewText &text = preview.text;
    m_counts->setText(QStringLiteral("%1, %2").arg(
        counted(text.characters, QStringLiteral("character"), QStringLiteral("characters")),
        counted(text.lines, QStringLiteral("line"), QStringLiteral("lines"))));
    if (preview.copied_at) {
        m_copied->setText(copied_phrase(QDateTime::fromMSecsSinceEpoch(*preview.copied_at), now));
        m_copied->show();
    }
    m_text->setPlainText(text.shown);
    if (text.not_shown > 0) {
        m_more->setText(
            QStringLiteral("… %1 not shown")
                .arg(counted(text.not_shown, QStringLiteral("more character"), QStringLiteral("more characters"))));
        m_more->show();
    }
}

} // namespace history
