/*
 * Counts the cameras the system offers, without starting one. refresh() stores the result of
 * countCameras(), which examines device nodes on Linux, asks a native function on macOS and
 * elsewhere reports -1 unless a fake camera is requested. Changing the folder does not recount;
 * refresh() must follow.
 */
#include "platform/camera_capture_devices.h"

#include "platform/descriptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace velmora {

#if defined(Q_OS_MACOS)
int countMacCameras(); // camera_capture_devices_macos.mm
#endif

namespace {

#if defined(Q_OS_LINUX)
// Whether a device node captures video (a webcam), not only streams metadata
// or takes output, as many UVC cameras' second node does.
bool capturesVideo(const QString &path)
{
    // Opened without blocking and not passed on to child processes. A node that cannot be opened
    // counts as no camera.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability capability{};
    // The result is kept so that the descriptor is closed on both paths.
    const bool queried = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
    closeDescriptor(fd);
    if (!queried)
        return false;
    // "capabilities" covers the whole physical device, "device_caps" this node alone. Without the
    // choice, a webcam's metadata node would count as a second camera.
    const quint32 caps
        = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    return caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE);
}
#endif

} // namespace

CameraDevices::CameraDevices(QObject *parent)
    : QObject(parent)
{ }

void CameraDevices::setDeviceFolder(const QString &folder)
{
    if (m_deviceFolder == folder)
        return;
    m_deviceFolder = folder;
    Q_EMIT deviceFolderChanged();
}

void CameraDevices::refresh()
{
    m_count = countCameras(m_deviceFolder);
    // Rises on each refresh, even when the count stays the same.
    ++m_checks;
    Q_EMIT changed();
}

bool CameraDevices::fakeCameraRequested()
{
    const QString flag = QStringLiteral("--use-fake-device-for-media-stream");
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(flag)
        || QCoreApplication::arguments().contains(flag);
}

int CameraDevices::countCameras(const QString &deviceFolder)
{
    // Chromium's fake device comes on top of real ones: with the flag and two webcams the Linux
    // count is 3.
    const int fake = fakeCameraRequested() ? 1 : 0;
#if defined(Q_OS_LINUX)
    int found = 0;
    const QDir folder(deviceFolder);
    // Device nodes are listed only with QDir::System.
    for (const QString &name : folder.entryList({ QStringLiteral("video*") }, QDir::System | QDir::Files)) {
        if (capturesVideo(folder.filePath(name)))
            ++found;
    }
    return fake + found;
#elif defined(Q_OS_MACOS)
    Q_UNUSED(deviceFolder);
    return fake + countMacCameras();
#else
    Q_UNUSED(deviceFolder);
    // -1 means unknown, as opposed to 0 for none found.
    return fake ? fake : -1;
#endif
}

} // namespace velmora
