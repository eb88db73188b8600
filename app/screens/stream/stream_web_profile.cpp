/*
 * Gives QML a single web profile, built lazily: the engine calls create() for the singleton, and
 * reading the property then makes the browser profile once. Both objects are children of the
 * application object, which deletes them.
 */
#include "screens/stream/stream_web_profile.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQuickWebEngineProfile>

namespace velmora {

StreamWebProfile::StreamWebProfile(QObject *parent)
    : QObject(parent)
{ }

StreamWebProfile *StreamWebProfile::create(QQmlEngine *, QJSEngine *)
{
    // One for the whole run, owned by the application, not by an engine.
    static QPointer<StreamWebProfile> instance;
    if (!instance)
        instance = new StreamWebProfile(QCoreApplication::instance());
    // Without this the QML engine would take the singleton over and delete it.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

QQuickWebEngineProfile *StreamWebProfile::profile()
{
    if (!m_profile) {
        m_profile = new QQuickWebEngineProfile(QCoreApplication::instance());
        m_profile->setOffTheRecord(true);
        QJSEngine::setObjectOwnership(m_profile, QJSEngine::CppOwnership);
    }
    return m_profile;
}

} // namespace velmora
