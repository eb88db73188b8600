#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Hands out the one private browser profile of the client's local pages.
// It is made from PrivateWebProfile.qml at the first call, so Qt WebEngine
// loads with the first web view and not at start-up, and it lives until the
// application ends: a profile must outlive every page that uses it.
// In QML: WebEngineView { profile: WebProfiles.privateProfile() }
// It returns a plain QObject: a WebEngine class named here would load the
// engine with the library.
class WebProfiles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QObject *privateProfile();

private:
    static QPointer<QObject> s_private;
};

} // namespace velmora
