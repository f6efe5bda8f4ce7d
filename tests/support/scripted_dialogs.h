#pragma once

#include "common/dialogs.h"

// Scripts every message box and file dialog while it lives: nothing opens, each request is
// recorded, and answers come from Dialogs::push_answer / push_file_answer. Restores the real
// dialogs when it goes.
class ScriptedDialogs
{
public:
    ScriptedDialogs()
    {
        Dialogs::set_scripted(true);
        Dialogs::reset();
    }
    ~ScriptedDialogs()
    {
        Dialogs::set_scripted(false);
        Dialogs::reset();
    }
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;
};
