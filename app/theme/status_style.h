#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Colours of a status badge, chosen by the status word compared in lower case:
// "confirmed" is success, "waiting" and "confirming" are accent, "failed" and
// "expired" are danger, anything else is neutral.
class StatusStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class Tone { Neutral, Success, Pending, Danger };
    Q_ENUM(Tone)

    explicit StatusStyle(QObject *parent = nullptr);

    Q_INVOKABLE static velmora::StatusStyle::Tone tone(const QString &status);
    Q_INVOKABLE static QColor textColor(const QString &status);
    Q_INVOKABLE static QColor fillColor(const QString &status);
    // The text the badge shows: the status upper-cased.
    Q_INVOKABLE static QString label(const QString &status);
};

} // namespace velmora
