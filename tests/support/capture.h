#pragma once

#include <QStringList>

// Captures the log records and standard-output lines written while it lives.
class ChannelCapture
{
public:
    ChannelCapture();
    ~ChannelCapture();
    ChannelCapture(const ChannelCapture &) = delete;
    ChannelCapture &operator=(const ChannelCapture &) = delete;

    QStringList log;
    QStringList out;

    void clear();
};
