#include "history/window/ribbon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace history {

Ribbon::Ribbon(const QStringList &theme_names, QObject *parent)
    : QObject(parent)
{
    m_layout = new QVBoxLayout;
    auto *row1 = new QHBoxLayout;
    auto *row2 = new QHBoxLayout;

    themes = new QComboBox;
    themes->setObjectName(QStringLiteral("theme_dropdown"));
    themes->addItems(theme_names);

    const auto make_button = [](const QString &name, const QString &text) {
        auto *button = new QPushButton(text);
        button->setObjectName(name);
        return button;
    };
    notifications = make_button(QStringLiteral("button_notifications"), QStringLiteral("Notifications: OFF"));
    save = make_button(QStringLiteral("button_save"), QStringLiteral("Save All/Selected"));
    remove = make_button(QStringLiteral("button_delete"), QStringLiteral("Delete Selected"));
    email = make_button(QStringLiteral("button_email"), QStringLiteral("Email Selected"));
    view_mode = make_button(QStringLiteral("button_view_mode"), QStringLiteral("Long View: Off"));
    donate = make_button(QStringLiteral("button_donate"), QStringLiteral("Donate"));
    about = make_button(QStringLiteral("button_about"), QStringLiteral("About"));

    row1->addWidget(notifications);
    row1->addWidget(themes);
    row1->addWidget(save);
    row1->addWidget(remove);
    row2->addWidget(email);
    row2->addWidget(view_mode);
    row2->addWidget(donate);
    row2->addWidget(about);
    m_layout->addLayout(row1);
    m_layout->addLayout(row2);
}

void Ribbon::show_notifications(bool on)
{
    notifications->setText(on ? QStringLiteral("Notifications: ON") : QStringLiteral("Notifications: OFF"));
}

void Ribbon::show_long_view(bool long_view)
{
    view_mode->setText(QStringLiteral("Long View: ") + (long_view ? QStringLiteral("Off") : QStringLiteral("On")));
}

} // namespace history
