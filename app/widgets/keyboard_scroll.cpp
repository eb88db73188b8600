/*
 * Filters the key presses of one Flickable and turns those that scroll into a new contentY.
 * eventFilter() reads the view's geometry, targetFor() computes a clamped position from plain
 * numbers, and the filter writes it back. Positions in targetFor() count from the content's top,
 * so originY is subtracted before the call and added again after it.
 */
#include "widgets/keyboard_scroll.h"

#include <QKeyEvent>

#include <algorithm>

namespace velmora {

KeyboardScroll::KeyboardScroll(QObject *parent)
    : QObject(parent)
{ }

void KeyboardScroll::setFlickable(QQuickItem *flickable)
{
    if (m_flickable == flickable)
        return;
    // The QPointer reads null once the old item is destroyed, so only a live item is touched.
    if (m_flickable)
        m_flickable->removeEventFilter(this);
    m_flickable = flickable;
    if (flickable)
        flickable->installEventFilter(this);
    Q_EMIT flickableChanged();
}

void KeyboardScroll::setStep(qreal step)
{
    if (qFuzzyCompare(m_step, step) || step <= 0)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

std::optional<qreal> KeyboardScroll::targetFor(
    int key, Qt::KeyboardModifiers modifiers, qreal position, qreal viewHeight, qreal contentHeight, qreal step)
{
    // Content 1000 high in a view of 600 ends at 400; content shorter than the view ends at 0.
    const qreal end = std::max<qreal>(0, contentHeight - viewHeight);
    // A page keeps one step of what was shown, so the eye finds its place.
    const qreal page = std::max(step, viewHeight - step);
    qreal target = 0;
    switch (key) {
    case Qt::Key_Up:
        target = position - step;
        break;
    case Qt::Key_Down:
        target = position + step;
        break;
    case Qt::Key_PageUp:
        target = position - page;
        break;
    case Qt::Key_PageDown:
        target = position + page;
        break;
    case Qt::Key_Space:
        target = modifiers.testFlag(Qt::ShiftModifier) ? position - page : position + page;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = end;
        break;
    default:
        return std::nullopt;
    }
    // With step 40 in that view, Page Down from 100 aims at 660 and stops at 400.
    return std::clamp<qreal>(target, 0, end);
}

bool KeyboardScroll::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_flickable || event->type() != QEvent::KeyPress)
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    // Ctrl/Alt/Meta chords belong to shortcuts.
    if (keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const qreal origin = m_flickable->property("originY").toReal();
    const qreal position = m_flickable->property("contentY").toReal() - origin;
    const auto target = targetFor(keyEvent->key(), keyEvent->modifiers(), position, m_flickable->height(),
        m_flickable->property("contentHeight").toReal(), m_step);
    if (!target)
        return false;
    m_flickable->setProperty("contentY", origin + *target);
    // A scrolling key is consumed even when the view is already at its end, so it does not reach
    // an outer item.
    keyEvent->accept();
    return true;
}

} // namespace velmora
