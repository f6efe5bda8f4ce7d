#pragma once

#include "history/desktop/paste_target.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

namespace history {

struct PasteSettings;

// Pastes a chosen text where the user came from: remembers the window that was active when the
// window was brought up, and later gives it the focus back and sends it the keys that paste.
//
// Keys go only to the remembered window, only once it has the focus, never to one of this
// program's windows and never when the window is gone. Each outcome that pastes nothing writes one
// log record that says why (never the text, which stays on the clipboard).
class PasteBack : public QObject
{
    Q_OBJECT

public:
    // How long the window may take to get the focus, and how often it is looked at meanwhile.
    static constexpr int kFocusWaitMs = 500;
    static constexpr int kFocusPollMs = 10;

    explicit PasteBack(std::unique_ptr<PasteTarget> target, QObject *parent = nullptr);
    ~PasteBack() override;

    // Remembers the window that is active now as the one to paste into.
    void remember();
    PasteTarget::WindowId remembered() const { return m_remembered; }

    // Gives the focus back to the remembered window and, once it has it, sends the keys that
    // `settings` give for it, once; forgets the window. Returns at once; done() tells the end.
    void paste(const PasteSettings &settings);
    bool running() const { return m_running != 0; }

signals:
    // `reason` says why nothing was pasted; empty when the keys were sent.
    void done(bool pasted, const QString &reason);

private:
    void look_for_focus();
    void finish(bool pasted, const QString &reason);

    std::unique_ptr<PasteTarget> m_target;
    PasteTarget::WindowId m_remembered = 0;
    // The window being pasted into, and the keys for it.
    PasteTarget::WindowId m_running = 0;
    QKeySequence m_keys;
    QElapsedTimer m_since;
    QTimer m_poll;
};

} // namespace history
