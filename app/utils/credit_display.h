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

    // Seconds = floor(credits / 2); under a minute "<s>s", otherwise
    // "<m>m <ss>s" (no hour unit: 7200 credits read "60m 00s").
    // A negative amount stays in seconds ("-2s" for -3 credits).
    Q_INVOKABLE static QString toTime(double credits);
};

} // namespace velmora
