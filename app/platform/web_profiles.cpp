/*
 * Builds one object from a QML component at the first successful call and returns the same one
 * afterwards. The static QPointer shares it between instances and turns null if it is destroyed.
 */
#include "web_profiles.h"

#include "utils/logging.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>

namespace velmora {

QPointer<QObject> WebProfiles::s_private;

QObject *WebProfiles::privateProfile()
{
    if (s_private)
        return s_private;
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return nullptr;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/platform/PrivateWebProfile.qml")));
    QObject *profile = component.create();
    if (!profile) {
        qCWarning(lcWebView).noquote() << "Could not make the private web profile:" << component.errorString();
        return nullptr;
    }
    // Without C++ ownership the QML engine could garbage-collect the profile after handing it to a
    // script.
    QQmlEngine::setObjectOwnership(profile, QQmlEngine::CppOwnership);
    profile->setParent(QCoreApplication::instance());
    s_private = profile;
    return profile;
}

} // namespace velmora
