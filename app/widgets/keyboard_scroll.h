#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

// Scrolls a Flickable with the keyboard while it has the focus: the arrows by
// a step, Page Up / Page Down (and Space, Shift+Space) by a screen less a
// step, Home and End to the top and the bottom. Keys it does not use go on to
// the items around it as before.
//
//     Flickable { id: list; focus: true; KeyboardScroll { flickable: list } }
class KeyboardScroll : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickItem *flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
    Q_PROPERTY(qreal step READ step WRITE setStep NOTIFY stepChanged)

public:
    static constexpr qreal defaultStep = 40;

    explicit KeyboardScroll(QObject *parent = nullptr);

    QQuickItem *flickable() const { return m_flickable; }
    void setFlickable(QQuickItem *flickable);
    qreal step() const { return m_step; }
    void setStep(qreal step);

    // Where a key takes a view `viewHeight` high over content `contentHeight`
    // high whose top shows the content at `position` (0 is the top): held
    // between the top and the end. None for a key that does not scroll.
    static std::optional<qreal> targetFor(
        int key, Qt::KeyboardModifiers modifiers, qreal position, qreal viewHeight, qreal contentHeight, qreal step);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void flickableChanged();
    void stepChanged();

private:
    QPointer<QQuickItem> m_flickable;
    qreal m_step = defaultStep;
};

} // namespace velmora
