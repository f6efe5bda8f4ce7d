/* Puts a text on the Windows clipboard as a password manager or another program would, with the
 * registered formats that ask clipboard histories to leave it alone, then stays the clipboard's
 * owner until another program takes the clipboard, the time is up, or it is ended.
 *
 *   clipboard_setter [--exclude] [--viewer-ignore] [--history=0|1] [--empty-marks] [--seconds=N] TEXT
 *
 *   TEXT             goes on the clipboard as CF_UNICODETEXT (the command line is Unicode on
 *                    Windows; under Wine it is the UTF-8 of the Unix side)
 *   --exclude        adds ExcludeClipboardContentFromMonitorProcessing
 *   --viewer-ignore  adds Clipboard Viewer Ignore
 *   --history=V      adds CanIncludeInClipboardHistory holding the DWORD V (0 or 1)
 *   --empty-marks    the marks of --exclude and --viewer-ignore, which count by their presence,
 *                    go on without data (announced for rendering later, and never rendered); by
 *                    default they hold a DWORD 0, as any data is enough for them
 *   --seconds=N      how long it stays the owner at most (60 by default)
 *
 * Prints "ready" on its standard output once the clipboard holds everything (the clipboard's
 * listeners hear of it when the clipboard is closed, that is, right before). Exit status 0 after
 * the time or the loss of the clipboard, 1 when Windows refused something, 2 for a wrong call. */

#include <windows.h>

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static int fail(const char *what)
{
    fprintf(stderr, "clipboard_setter: %s failed (error %lu)\n", what, (unsigned long)GetLastError());
    return 1;
}

static int usage(void)
{
    fprintf(stderr,
            "usage: clipboard_setter [--exclude] [--viewer-ignore] [--history=0|1] [--empty-marks] "
            "[--seconds=N] TEXT\n");
    return 2;
}

/* A movable global block holding `size` bytes of `data`, as the clipboard takes it. */
static HGLOBAL block_of(const void *data, SIZE_T size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return NULL;
    void *p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return NULL;
    }
    memcpy(p, data, size);
    GlobalUnlock(block);
    return block;
}

/* Hands `block` to the clipboard under `format`; the clipboard owns it from then on. */
static int put(UINT format, HGLOBAL block, const char *what)
{
    if (!block)
        return fail(what);
    if (!SetClipboardData(format, block)) {
        GlobalFree(block);
        return fail(what);
    }
    return 0;
}

/* A registered format holding `size` bytes of `data`; with no data at all (`data` NULL) it is
 * only announced: the clipboard lists it, and asks this program for it when someone reads it. */
static int put_registered(const wchar_t *name, const void *data, SIZE_T size)
{
    const UINT format = RegisterClipboardFormatW(name);
    if (!format)
        return fail("RegisterClipboardFormatW");
    if (!data) {
        /* Announcing returns no handle whether it worked or not: the error code tells. */
        SetLastError(ERROR_SUCCESS);
        SetClipboardData(format, NULL);
        return GetLastError() == ERROR_SUCCESS ? 0 : fail("SetClipboardData (announced format)");
    }
    return put(format, block_of(data, size), "SetClipboardData (registered format)");
}

static LRESULT CALLBACK owner_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_RENDERFORMAT:     /* an announced mark is read: it stays without data */
    case WM_RENDERALLFORMATS: /* this program ends while the clipboard is its own */
        return 0;
    case WM_DESTROYCLIPBOARD: /* another program emptied the clipboard to fill it */
    case WM_TIMER:            /* the time is up */
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

int main(void)
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return fail("CommandLineToArgvW");

    int exclude = 0, viewer_ignore = 0, empty_marks = 0;
    long history = -1, seconds = 60;
    const wchar_t *text = NULL;
    for (int i = 1; i < argc; ++i) {
        const wchar_t *a = argv[i];
        wchar_t *end = NULL;
        if (wcscmp(a, L"--exclude") == 0) {
            exclude = 1;
        } else if (wcscmp(a, L"--viewer-ignore") == 0) {
            viewer_ignore = 1;
        } else if (wcscmp(a, L"--empty-marks") == 0) {
            empty_marks = 1;
        } else if (wcsncmp(a, L"--history=", 10) == 0) {
            history = wcstol(a + 10, &end, 10);
            if (*end != L'\0' || (history != 0 && history != 1))
                return usage();
        } else if (wcsncmp(a, L"--seconds=", 10) == 0) {
            seconds = wcstol(a + 10, &end, 10);
            if (*end != L'\0' || seconds <= 0 || seconds > 3600)
                return usage();
        } else if (!text) {
            text = a;
        } else {
            return usage();
        }
    }
    if (!text)
        return usage();

    WNDCLASSW window_class = {0};
    window_class.lpfnWndProc = owner_proc;
    window_class.hInstance = GetModuleHandleW(NULL);
    window_class.lpszClassName = L"SnipporaTestClipboardOwner";
    if (!RegisterClassW(&window_class))
        return fail("RegisterClassW");
    /* A message-only window: it owns the clipboard and shows nothing. */
    HWND owner = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                 window_class.hInstance, NULL);
    if (!owner)
        return fail("CreateWindowExW");

    /* Another program may hold the clipboard open for a moment (a listener reading it). */
    int opened = 0;
    for (int attempt = 0; attempt < 250 && !opened; ++attempt) {
        opened = OpenClipboard(owner) != 0;
        if (!opened)
            Sleep(20);
    }
    if (!opened)
        return fail("OpenClipboard");
    if (!EmptyClipboard())
        return fail("EmptyClipboard");

    const DWORD zero = 0;
    const DWORD *mark = empty_marks ? NULL : &zero;
    int status = put(CF_UNICODETEXT, block_of(text, (wcslen(text) + 1) * sizeof(wchar_t)),
                     "SetClipboardData (CF_UNICODETEXT)");
    if (status == 0 && exclude)
        status = put_registered(L"ExcludeClipboardContentFromMonitorProcessing", mark, sizeof zero);
    if (status == 0 && viewer_ignore)
        status = put_registered(L"Clipboard Viewer Ignore", mark, sizeof zero);
    if (status == 0 && history >= 0) {
        const DWORD flag = (DWORD)history;
        status = put_registered(L"CanIncludeInClipboardHistory", &flag, sizeof flag);
    }
    /* A text left on the clipboard without the marks asked for would be taken as an unmarked one. */
    if (status != 0)
        EmptyClipboard();
    if (!CloseClipboard() && status == 0)
        status = fail("CloseClipboard");
    if (status != 0)
        return status;
    printf("ready\n");
    fflush(stdout);

    if (!SetTimer(owner, 1, (UINT)(seconds * 1000), NULL))
        return fail("SetTimer");
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DestroyWindow(owner);
    LocalFree(argv);
    return 0;
}
