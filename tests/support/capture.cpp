#include "support/capture.h"

#include "common/log.h"

ChannelCapture::ChannelCapture()
{
    logging::set_log_sink([this](const QString &message) { log.append(message); });
    logging::set_out_sink([this](const QString &line) { out.append(line); });
}

ChannelCapture::~ChannelCapture()
{
    logging::set_log_sink({});
    logging::set_out_sink({});
}

void ChannelCapture::clear()
{
    log.clear();
    out.clear();
}
