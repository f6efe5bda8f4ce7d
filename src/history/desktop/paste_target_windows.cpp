#include "history/desktop/paste_target.h"
#include "history/desktop/shortcut_keys.h"
#include "history/desktop/windows_processes.h"

#include <windows.h>

#include <vector>

// The foreground window is the active one. Our process may hand the foreground on while it has
// the user's last input (the Enter that chose the entry); where Windows refuses all the same, our
// thread joins the input of the foreground window's thread for the moment of the request.
namespace history {

namespace {

HWND handle(PasteTarget::WindowId window)
{
    return reinterpret_cast<HWND>(static_cast<quintptr>(window));
}

INPUT key_input(WORD virtual_key, bool release)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
    return input;
}

class WindowsPasteTarget final : public PasteTarget
{
public:
    WindowId active_window() override
    {
        return static_cast<WindowId>(reinterpret_cast<quintptr>(GetForegroundWindow()));
    }

    bool exists(WindowId window) override { return window != 0 && IsWindow(handle(window)); }

    bool is_own(WindowId window) override
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(handle(window), &pid);
        return pid == GetCurrentProcessId();
    }

    QString window_class(WindowId window) override { return program_file_name_of(handle(window)); }

    void activate(WindowId window) override
    {
        const HWND target = handle(window);
        if (IsIconic(target))
            ShowWindow(target, SW_RESTORE);
        if (SetForegroundWindow(target))
            return;
        const DWORD ours = GetCurrentThreadId();
        const DWORD theirs = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
        const bool joined = theirs != 0 && theirs != ours && AttachThreadInput(ours, theirs, TRUE);
        BringWindowToTop(target);
        SetForegroundWindow(target);
        if (joined)
            AttachThreadInput(ours, theirs, FALSE);
    }

    bool has_focus(WindowId window) override { return GetForegroundWindow() == handle(window); }

    bool send_keys(const QKeySequence &keys, QString *error) override
    {
        WindowsHotKey key;
        if (!windows_key_to_send(keys, &key, error))
            return false;
        std::vector<WORD> chord;
        if (key.modifiers & windows_mod::control)
            chord.push_back(VK_CONTROL);
        if (key.modifiers & windows_mod::shift)
            chord.push_back(VK_SHIFT);
        if (key.modifiers & windows_mod::alt)
            chord.push_back(VK_MENU);
        if (key.modifiers & windows_mod::win)
            chord.push_back(VK_LWIN);
        chord.push_back(static_cast<WORD>(key.virtual_key));

        std::vector<INPUT> inputs;
        // A modifier the user still holds would join the chord: it is let go first.
        static constexpr WORD kModifiers[] = {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL,
                                              VK_LMENU,  VK_RMENU,  VK_LWIN,     VK_RWIN};
        for (const WORD held : kModifiers) {
            if (GetAsyncKeyState(held) & 0x8000)
                inputs.push_back(key_input(held, true));
        }
        for (const WORD code : chord)
            inputs.push_back(key_input(code, false));
        for (auto code = chord.rbegin(); code != chord.rend(); ++code)
            inputs.push_back(key_input(*code, true));
        const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        if (sent != inputs.size()) {
            // Whatever part went out is let go again, so that no key stays down.
            if (sent > 0) {
                std::vector<INPUT> releases;
                for (auto code = chord.rbegin(); code != chord.rend(); ++code)
                    releases.push_back(key_input(*code, true));
                SendInput(static_cast<UINT>(releases.size()), releases.data(), sizeof(INPUT));
            }
            *error = QStringLiteral("SendInput sent %1 of %2 key events, error %3")
                         .arg(sent)
                         .arg(inputs.size())
                         .arg(GetLastError());
            return false;
        }
        return true;
    }
};

} // namespace

std::unique_ptr<PasteTarget> PasteTarget::create()
{
    return std::make_unique<WindowsPasteTarget>();
}

} // namespace history
