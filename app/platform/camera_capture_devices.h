#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The cameras the platform has, asked for when a source of pictures is
// offered (refresh()), so "Take a Photo" can say "No camera found" before it
// is tried. Asking is cheap and loads nothing: on Linux it reads the video
// capture devices (V4L2, as the browser engine does), on macOS the capture
// devices of AVFoundation; elsewhere the answer stays unknown. When the
// browser engine is told to use its fake camera (the tests' and the demo's
// set-up), that camera counts.
class CameraDevices : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The platform has answered at least once.
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    // Known to have none.
    Q_PROPERTY(bool none READ none NOTIFY changed)
    // How often the platform was asked (refresh() calls).
    Q_PROPERTY(int checks READ checks NOTIFY changed)
    // Where the Linux device nodes are (tests give a folder of their own).
    Q_PROPERTY(QString deviceFolder READ deviceFolder WRITE setDeviceFolder NOTIFY deviceFolderChanged)

public:
    explicit CameraDevices(QObject *parent = nullptr);

    bool known() const { return m_count >= 0; }
    int count() const { return m_count; }
    bool none() const { return m_count == 0; }
    int checks() const { return m_checks; }
    QString deviceFolder() const { return m_deviceFolder; }
    void setDeviceFolder(const QString &folder);

    Q_INVOKABLE void refresh();

    // The number of cameras, or -1 when this platform cannot tell.
    static int countCameras(const QString &deviceFolder);
    // Whether the browser engine runs with its fake camera.
    static bool fakeCameraRequested();

Q_SIGNALS:
    void changed();
    void deviceFolderChanged();

private:
    int m_count = -1;
    int m_checks = 0;
    QString m_deviceFolder = QStringLiteral("/dev");
};

} // namespace velmora
