#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Shows a credit balance as the streaming time it buys (2 credits per second).
class CreditDisplay : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit CreditDisplay(QObject *parent = nullptr);

    // Seconds = floor(credits / 2); under a minute "<s>s", under an hour
    // "<m>m <ss>s", from an hour on "<h>h <mm>m" (7200 credits read "1h 00m",
    // 43920 "6h 06m"). A negative amount stays in seconds ("-2s" for -3).
    Q_INVOKABLE static QString toTime(double credits);
};

} // namespace velmora
