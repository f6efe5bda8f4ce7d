#pragma once

#include "history/desktop/paste_target.h"

#include <QStringList>

#include <map>

// The other programs' windows as tests script them. Each window has a class, may be one of ours,
// and takes the focus when activated, after a number of looks, or never; one may vanish at a given
// look. What reaches the windows is recorded in `events`: "activate 7", "Ctrl+V to 7" (the keys,
// and the window that had the focus when they went out).
class FakePasteTarget : public history::PasteTarget
{
public:
    static constexpr int kNever = -1;

    struct Window {
        QString window_class;
        bool own = false;
        // Looks (has_focus calls) after activation before the focus arrives; kNever: it never does.
        int focus_after = 0;
        // At this look the window is gone; kNever: it stays.
        int gone_at = kNever;
    };

    std::map<WindowId, Window> windows;
    WindowId active = 0;
    QStringList events;
    // Set: send_keys fails with this reason.
    QString refusal;

    WindowId active_window() override { return active; }
    bool exists(WindowId window) override { return windows.count(window) != 0; }
    bool is_own(WindowId window) override { return exists(window) && windows.at(window).own; }
    QString window_class(WindowId window) override
    {
        return exists(window) ? windows.at(window).window_class : QString();
    }

    void activate(WindowId window) override
    {
        events << QStringLiteral("activate %1").arg(window);
        m_activated = window;
        m_looks = 0;
    }

    bool has_focus(WindowId window) override
    {
        if (!exists(window))
            return false;
        const Window &shown = windows.at(window);
        ++m_looks;
        if (shown.gone_at != kNever && m_looks >= shown.gone_at) {
            windows.erase(window);
            if (active == window)
                active = 0;
            return false;
        }
        if (m_activated == window && shown.focus_after != kNever && m_looks > shown.focus_after)
            active = window;
        return active == window;
    }

    bool send_keys(const QKeySequence &keys, QString *error) override
    {
        if (!refusal.isEmpty()) {
            *error = refusal;
            return false;
        }
        events << QStringLiteral("%1 to %2").arg(keys.toString(QKeySequence::PortableText)).arg(active);
        return true;
    }

private:
    WindowId m_activated = 0;
    int m_looks = 0;
};
