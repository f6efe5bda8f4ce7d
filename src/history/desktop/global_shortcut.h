#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <memory>

namespace history {

// A key chord that reaches the program whichever window has the keyboard. One file per
// platform implements it; tests use a fake in its place.
class GlobalShortcut : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The implementation for the platform this process runs on: an X11 key grab when Qt runs on
    // X11, a system hot key on Windows; elsewhere one whose registration always fails with the
    // reason.
    static std::unique_ptr<GlobalShortcut> create(QObject *parent = nullptr);

    // Makes `sequence` (one chord) the shortcut, in place of any earlier one. On failure nothing
    // is registered and *error says why.
    virtual bool register_shortcut(const QKeySequence &sequence, QString *error) = 0;
    // Gives the chord back to the system; harmless when nothing is registered.
    virtual void unregister() = 0;

signals:
    void activated();
};

// Where the system offers no global shortcut: every registration fails with `reason`.
class UnavailableGlobalShortcut : public GlobalShortcut
{
    Q_OBJECT

public:
    explicit UnavailableGlobalShortcut(QString reason, QObject *parent = nullptr);

    bool register_shortcut(const QKeySequence &sequence, QString *error) override;
    void unregister() override {}

private:
    QString m_reason;
};

} // namespace history
