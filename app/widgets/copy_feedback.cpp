#include "widgets/copy_feedback.h"

#include "platform/clipboard.h"

#include <QTimer>

namespace velmora {

CopyFeedback::CopyFeedback(QObject *parent)
    : QObject(parent)
{ }

void CopyFeedback::setResetDelay(int ms)
{
    if (ms < 0 || ms == m_resetDelay)
        return;
    m_resetDelay = ms;
    Q_EMIT resetDelayChanged();
}

void CopyFeedback::copy(const QString &text)
{
    Clipboard().setText(text);
    setCopied(true);
    // One reset per copy, owned by this object: never restarted or cancelled.
    // A precise timer, as a coarse one may end the two seconds early.
    QTimer::singleShot(m_resetDelay, Qt::PreciseTimer, this, [this] { setCopied(false); });
}

void CopyFeedback::setCopied(bool copied)
{
    if (m_copied == copied)
        return;
    m_copied = copied;
    Q_EMIT copiedChanged();
}

} // namespace velmora
