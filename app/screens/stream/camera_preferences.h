#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace velmora {

// The camera the user chose for streams, its resolution, and the cameras the
// stream page has seen. The page reports them (its device list is readable
// only once the camera was granted); the client keeps them in its settings
// and writes them into every new page, so the choice survives the page's
// reload after a stop and a restart of the client.
struct CameraPreferences {
    struct Camera {
        QString id;
        QString label;
        bool operator==(const Camera &) const = default;
    };

    // The resolutions offered, "WIDTHxHEIGHT"; empty is the model's own size.
    static const QStringList resolutions;
    static constexpr int maxCameras = 16;
    static constexpr int maxTextLength = 256;

    QString deviceId; // empty: the default camera
    QString label; // the chosen camera's name, to find it again when its id changed
    QString resolution;
    QList<Camera> cameras;

    bool operator==(const CameraPreferences &) const = default;

    // What the page sent: a JSON object with "deviceId", "label",
    // "resolution" and "cameras" ([{"id", "label"}]). Nullopt when it is not
    // such an object or a value is out of bounds (an unknown resolution, an
    // over-long text, too many cameras).
    static std::optional<CameraPreferences> fromPageJson(const QString &json);
    // The same shape, compact, for the page.
    QString toJson() const;

    static CameraPreferences load(QSettings &settings);
    void save(QSettings &settings) const;
};

} // namespace velmora
