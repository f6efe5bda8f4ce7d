#pragma once

#include <QKeySequence>
#include <QString>

#include <cstdint>
#include <memory>

namespace history {

// The other programs' windows, as far as pasting into one of them needs them: which one is
// active, whether it is still there and whose it is, giving it the focus and typing keys into it.
// One file per platform implements it; tests use a fake in its place.
class PasteTarget
{
public:
    // A window of the window system (an X11 window, a Windows HWND); 0 is none.
    using WindowId = std::uint64_t;

    // The implementation for the platform this process runs on; where there is none, one that
    // never sees an active window.
    static std::unique_ptr<PasteTarget> create();

    virtual ~PasteTarget() = default;

    // The window that has the user's keyboard now; 0 when none can be told.
    virtual WindowId active_window() = 0;
    // Whether the window still exists.
    virtual bool exists(WindowId window) = 0;
    // Whether the window belongs to this process.
    virtual bool is_own(WindowId window) = 0;
    // The window's X11 class (WM_CLASS) or, on Windows, its program's file name ("mintty.exe");
    // empty when it cannot be read.
    virtual QString window_class(WindowId window) = 0;
    // Asks for the window to become the active one, as the user's own request.
    virtual void activate(WindowId window) = 0;
    // Whether the window is the active one and has the keyboard focus.
    virtual bool has_focus(WindowId window) = 0;
    // Presses the chord's modifiers and key and releases them in reverse, to whichever window has
    // the focus. No key is left pressed, including modifiers the user still held. On failure
    // nothing or not all was sent and *error says why.
    virtual bool send_keys(const QKeySequence &keys, QString *error) = 0;
    // Why no window can be pasted into on this system; empty where it can be.
    virtual QString unavailable() const { return QString(); }
};

// Where the system offers no way to paste into another window: there is never an active window,
// and `reason` says why.
class UnavailablePasteTarget final : public PasteTarget
{
public:
    explicit UnavailablePasteTarget(QString reason);

    WindowId active_window() override { return 0; }
    bool exists(WindowId) override { return false; }
    bool is_own(WindowId) override { return false; }
    QString window_class(WindowId) override { return QString(); }
    void activate(WindowId) override {}
    bool has_focus(WindowId) override { return false; }
    bool send_keys(const QKeySequence &keys, QString *error) override;
    QString unavailable() const override { return m_reason; }

private:
    QString m_reason;
};

} // namespace history
