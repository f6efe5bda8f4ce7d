#pragma once

#include "history/core/history_core.h"

#include <QDialog>

class QDateTime;
class QLabel;
class QPlainTextEdit;

namespace history {

// A read-only window over the whole text of one entry, scrollable, with its length in characters
// and lines, how much of it is not shown (a text of many megabytes shows its beginning) and, where
// known, when it was copied. Esc closes it. It only shows: the text is read, counted and cut off
// the window's thread (HistoryCore::read_preview).
class PreviewWindow : public QDialog
{
    Q_OBJECT

public:
    explicit PreviewWindow(QWidget *parent = nullptr);

    // While the store reads the text.
    void show_reading();
    // The store's answer; `now` tells which day is today.
    void show_preview(const HistoryCore::Preview &preview, const QDateTime &now);

    QPlainTextEdit *text() const { return m_text; }
    QLabel *counts() const { return m_counts; }
    QLabel *copied() const { return m_copied; }
    QLabel *more() const { return m_more; }

private:
    QLabel *m_counts = nullptr;
    QLabel *m_copied = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_more = nullptr;
};

} // namespace history
