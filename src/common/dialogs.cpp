#include "common/dialogs.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QPushButton>
#include <QQueue>
#include <QTimer>

namespace {

struct FileAnswer {
    QString path;
    QString filter;
};

bool g_scripted = false;
QQueue<QMessageBox::StandardButton> g_answers;
QQueue<FileAnswer> g_file_answers;
QList<Dialogs::Request> g_requests;
std::function<void(const Dialogs::Request &)> g_hook;
int g_open = 0;
std::function<bool()> g_answer_when;

// Counts a dialog as open while it lives.
struct OpenDialog {
    OpenDialog() { ++g_open; }
    ~OpenDialog() { --g_open; }
    OpenDialog(const OpenDialog &) = delete;
    OpenDialog &operator=(const OpenDialog &) = delete;
};

// A scripted dialog is open from its request to its answer; with an event loop asked for, what
// the event loop brings meanwhile (clipboard changes, the store's answers) runs as it would
// while a real dialog is open.
void record(const Dialogs::Request &request)
{
    g_requests.append(request);
    if (g_hook)
        g_hook(request);
    if (g_answer_when) {
        // Looked at every few milliseconds; after half a minute the dialog answers all the same.
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&loop] {
            if (g_answer_when())
                loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        tick.start(5);
        loop.exec();
    }
}

QMessageBox::StandardButton scripted_answer(Dialogs::Request request)
{
    record(request);
    if (!g_answers.isEmpty())
        return g_answers.dequeue();
    if (request.default_button != QMessageBox::NoButton)
        return request.default_button;
    return QMessageBox::Ok;
}

} // namespace

QMessageBox::StandardButton Dialogs::information(QWidget *parent, const QString &title, const QString &text)
{
    const OpenDialog open;
    if (g_scripted)
        return scripted_answer(
            {"information", title, text, parent != nullptr, QMessageBox::Ok, QMessageBox::NoButton, {}});
    return QMessageBox::information(parent, title, text);
}

QMessageBox::StandardButton Dialogs::warning(QWidget *parent, const QString &title, const QString &text)
{
    const OpenDialog open;
    if (g_scripted)
        return scripted_answer({"warning", title, text, parent != nullptr, QMessageBox::Ok, QMessageBox::NoButton, {}});
    return QMessageBox::warning(parent, title, text);
}

QMessageBox::StandardButton Dialogs::critical(QWidget *parent, const QString &title, const QString &text)
{
    const OpenDialog open;
    if (g_scripted)
        return scripted_answer(
            {"critical", title, text, parent != nullptr, QMessageBox::Ok, QMessageBox::NoButton, {}});
    return QMessageBox::critical(parent, title, text);
}

QMessageBox::StandardButton Dialogs::question(QWidget *parent, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton default_button)
{
    const OpenDialog open;
    if (g_scripted)
        return scripted_answer({"question", title, text, parent != nullptr, buttons, default_button, {}});
    return QMessageBox::question(parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton Dialogs::exec(QMessageBox &box)
{
    const OpenDialog open;
    if (g_scripted) {
        const QAbstractButton *def = box.defaultButton();
        return scripted_answer({"box",
                                box.windowTitle(),
                                box.text(),
                                box.parentWidget() != nullptr,
                                box.standardButtons(),
                                def ? box.standardButton(const_cast<QAbstractButton *>(def)) : QMessageBox::NoButton,
                                {}});
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString Dialogs::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                 QString *selected_filter)
{
    const OpenDialog open;
    if (g_scripted) {
        record({"save-file", caption, dir, parent != nullptr, {}, QMessageBox::NoButton, filter});
        if (g_file_answers.isEmpty())
            return QString();
        const FileAnswer answer = g_file_answers.dequeue();
        if (selected_filter)
            *selected_filter = answer.filter;
        return answer.path;
    }
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selected_filter);
}

bool Dialogs::any_open()
{
    return g_open > 0;
}

void Dialogs::answer_when(std::function<bool()> ready)
{
    g_answer_when = std::move(ready);
}

void Dialogs::set_scripted(bool on)
{
    g_scripted = on;
}

bool Dialogs::scripted()
{
    return g_scripted;
}

void Dialogs::push_answer(QMessageBox::StandardButton answer)
{
    g_answers.enqueue(answer);
}

void Dialogs::push_file_answer(const QString &path, const QString &selected_filter)
{
    g_file_answers.enqueue({path, selected_filter});
}

const QList<Dialogs::Request> &Dialogs::requests()
{
    return g_requests;
}

void Dialogs::set_request_hook(std::function<void(const Request &)> hook)
{
    g_hook = std::move(hook);
}

void Dialogs::reset()
{
    g_hook = nullptr;
    g_answer_when = nullptr;
    g_answers.clear();
    g_file_answers.clear();
    g_requests.clear();
}
