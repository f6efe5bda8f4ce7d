#pragma once

class QMimeData;

namespace history {

// True when the program that filled the clipboard marked its content as not meant for
// clipboard histories (password managers do this for every secret they copy):
//  - Windows formats ExcludeClipboardContentFromMonitorProcessing or Clipboard Viewer Ignore
//    (present at all), or CanIncludeInClipboardHistory holding the DWORD 0;
//  - on X11 and Wayland, x-kde-passwordManagerHint holding "secret".
bool is_marked_secret(const QMimeData *data);

} // namespace history
