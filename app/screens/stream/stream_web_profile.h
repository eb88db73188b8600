#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWebEngineProfile>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace velmora {

// The browser profile of the stream page: off the record (nothing of the page
// is written to disk), made when the first stream page opens and kept for the
// rest of the run, so it always outlives the web views that use it.
class StreamWebProfile : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQuickWebEngineProfile *profile READ profile CONSTANT)

public:
    static StreamWebProfile *create(QQmlEngine *, QJSEngine *);

    QQuickWebEngineProfile *profile();

private:
    explicit StreamWebProfile(QObject *parent = nullptr);

    QPointer<QQuickWebEngineProfile> m_profile;
};

} // namespace velmora
