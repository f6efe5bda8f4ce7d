#include "common/dialogs.h"

#include <QFileDialog>
#include <QPushButton>
#include <QQueue>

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

void record(const Dialogs::Request &request)
{
    g_requests.append(request);
    if (g_hook)
        g_hook(request);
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
    if (g_scripted)
        return scripted_answer(
            {"information", title, text, parent != nullptr, QMessageBox::Ok, QMessageBox::NoButton, {}});
    return QMessageBox::information(parent, title, text);
}

QMessageBox::StandardButton Dialogs::warning(QWidget *parent, const QString &title, const QString &text)
{
    if (g_scripted)
        return scripted_answer({"warning", title, text, parent != nullptr, QMessageBox::Ok, QMessageBox::NoButton, {}});
    return QMessageBox::warning(parent, title, text);
}

QMessageBox::StandardButton Dialogs::critical(QWidget *parent, const QString &title, const QString &text)
{
    if (g_scripted)
        return scripted_answer(
            {"critical", title, text, parent != nullptr, QMessageBox::Ok, QMessageBox::NoButton, {}});
    return QMessageBox::critical(parent, title, text);
}

QMessageBox::StandardButton Dialogs::question(QWidget *parent, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton default_button)
{
    if (g_scripted)
        return scripted_answer({"question", title, text, parent != nullptr, buttons, default_button, {}});
    return QMessageBox::question(parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton Dialogs::exec(QMessageBox &box)
{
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
    g_answers.clear();
    g_file_answers.clear();
    g_requests.clear();
}
