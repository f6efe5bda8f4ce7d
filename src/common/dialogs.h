#pragma once

#include <QList>

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Every message box and file dialog of the program goes through here. In normal runs each call is
// the plain Qt call with the same arguments. Tests switch on scripted mode: nothing opens, every
// request is recorded, and the answer is taken from a queue that the test fills (an empty queue
// answers with the box's default button, or a cancelled dialog).
class Dialogs
{
public:
    struct Request {
        QString kind; // "information", "question", "warning", "critical", "box", "save-file"
        QString title;
        QString text;
        bool has_parent = false;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton default_button = QMessageBox::NoButton;
        QString filter; // save-file only
    };

    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text);
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text);
    static QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text);
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button);
    // Runs a box that the caller built (title, text, icon, buttons) modally.
    static QMessageBox::StandardButton exec(QMessageBox &box);
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                   QString *selected_filter);

    // Whether one of these dialogs is open (waiting for its answer).
    static bool any_open();

    // Test hooks.
    static void set_scripted(bool on);
    static bool scripted();
    static void push_answer(QMessageBox::StandardButton answer);
    static void push_file_answer(const QString &path, const QString &selected_filter);
    static const QList<Request> &requests();
    // Called with each request at the moment the box would open, before it is answered.
    static void set_request_hook(std::function<void(const Request &)> hook);
    // Scripted dialogs run the event loop, as a real one does while it is open, until `ready`
    // gives true (after the request hook); then they answer. None (the default, and after
    // reset()): they answer at once.
    static void answer_when(std::function<bool()> ready);
    static void reset();
};
