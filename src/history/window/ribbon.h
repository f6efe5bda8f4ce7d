#pragma once

#include <QObject>
#include <QStringList>

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace history {

// The ribbon of commands above the list: two rows of buttons and the theme selector. It only
// shows; the window connects the buttons to its commands.
class Ribbon : public QObject
{
    Q_OBJECT

public:
    // `themes`: the theme selector's names, in order.
    Ribbon(const QStringList &themes, QObject *parent);

    // The two rows, for the window's layout (which takes them over).
    QVBoxLayout *layout() const { return m_layout; }

    QComboBox *themes = nullptr;
    QPushButton *notifications = nullptr;
    QPushButton *save = nullptr;
    QPushButton *remove = nullptr;
    QPushButton *email = nullptr;
    QPushButton *view_mode = nullptr;
    QPushButton *donate = nullptr;
    QPushButton *about = nullptr;

    void show_notifications(bool on);
    // The view-mode button names the other view: "Long View: On" while the short view shows.
    void show_long_view(bool long_view);

private:
    QVBoxLayout *m_layout = nullptr;
};

} // namespace history
