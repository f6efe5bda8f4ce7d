#include "history/desktop/paste_back.h"

#include "common/log.h"
#include "history/desktop/shortcut_keys.h"
#include "history/desktop/user_settings.h"

namespace history {

namespace {

// A reason from below reads as part of one sentence.
QString without_full_stop(QString text)
{
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

PasteBack::PasteBack(std::unique_ptr<PasteTarget> target, QObject *parent)
    : QObject(parent)
    , m_target(std::move(target))
{
    m_poll.setInterval(kFocusPollMs);
    connect(&m_poll, &QTimer::timeout, this, &PasteBack::look_for_focus);
}

PasteBack::~PasteBack() = default;

void PasteBack::remember()
{
    m_remembered = m_target->active_window();
}

void PasteBack::paste(const PasteSettings &settings)
{
    if (running())
        finish(false, QStringLiteral("another paste began before the window took the focus"));
    const PasteTarget::WindowId window = m_remembered;
    m_remembered = 0;
    if (window == 0) {
        const QString unavailable = m_target->unavailable();
        finish(false, unavailable.isEmpty() ? QStringLiteral("no window was active before the shortcut") : unavailable);
        return;
    }
    if (!m_target->exists(window)) {
        finish(false, QStringLiteral("the window is gone"));
        return;
    }
    if (m_target->is_own(window)) {
        finish(false, QStringLiteral("it is one of this program's windows"));
        return;
    }
    const QString keys = settings.keys_for(m_target->window_class(window));
    QString error;
    KeyChord chord;
    if (!parse_shortcut(keys, &m_keys, &error) || !chord_to_send(m_keys, &chord, &error)) {
        finish(false, QStringLiteral("the keys could not be sent (%1)").arg(without_full_stop(error)));
        return;
    }
    m_running = window;
    m_since.start();
    m_target->activate(window);
    look_for_focus();
}

void PasteBack::look_for_focus()
{
    if (!running())
        return;
    if (!m_target->exists(m_running)) {
        finish(false, QStringLiteral("the window is gone"));
        return;
    }
    if (m_target->has_focus(m_running)) {
        QString error;
        if (m_target->send_keys(m_keys, &error))
            finish(true, QString());
        else
            finish(false, QStringLiteral("the keys could not be sent (%1)").arg(without_full_stop(error)));
        return;
    }
    if (m_since.elapsed() >= kFocusWaitMs) {
        finish(false, QStringLiteral("the window did not take the focus within %1 ms").arg(kFocusWaitMs));
        return;
    }
    if (!m_poll.isActive())
        m_poll.start();
}

void PasteBack::finish(bool pasted, const QString &reason)
{
    m_poll.stop();
    m_running = 0;
    if (!pasted)
        logging::info(QStringLiteral("Nothing pasted: %1.").arg(reason));
    emit done(pasted, reason);
}

} // namespace history
