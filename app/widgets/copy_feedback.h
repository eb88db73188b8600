#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The state behind a copy chip: copy() puts the text on the system clipboard
// and sets `copied`; each copy clears it again resetDelay ms later. A later
// copy never cancels an earlier reset, so the chip goes back to "Copy" two
// seconds after the first of several quick taps. Pending resets die with
// the object (the field left the screen).
class CopyFeedback : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(int resetDelay READ resetDelay WRITE setResetDelay NOTIFY resetDelayChanged)

public:
    static constexpr int kDefaultResetDelayMs = 2000;

    explicit CopyFeedback(QObject *parent = nullptr);

    bool copied() const { return m_copied; }
    int resetDelay() const { return m_resetDelay; }
    void setResetDelay(int ms);

    Q_INVOKABLE void copy(const QString &text);

Q_SIGNALS:
    void copiedChanged();
    void resetDelayChanged();

private:
    void setCopied(bool copied);

    bool m_copied = false;
    int m_resetDelay = kDefaultResetDelayMs;
};

} // namespace velmora
