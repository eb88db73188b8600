/*
 * Converts the camera choice between a CameraPreferences value, JSON text and QSettings.
 * fromPageJson and load both pass through fromObject, so a page's text and stored settings meet
 * the same rules, and an object is accepted as a whole or refused as a whole. Writing checks
 * nothing: toJson and save take the fields as they stand.
 */
#include "screens/stream/camera_preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace velmora {

namespace {

const QString deviceIdKey = QStringLiteral("stream/cameraId");
const QString labelKey = QStringLiteral("stream/cameraLabel");
const QString resolutionKey = QStringLiteral("stream/resolution");
const QString camerasKey = QStringLiteral("stream/cameras");

// A text member of the page's object: absent reads as empty; another type or
// an over-long text is refused.
bool readText(const QJsonObject &object, const QString &key, QString *out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out->clear();
        return true;
    }
    // The size counts UTF-16 units, and a text of exactly maxTextLength still passes. On refusal
    // the output keeps its earlier value.
    if (!value.isString() || value.toString().size() > CameraPreferences::maxTextLength)
        return false;
    *out = value.toString();
    return true;
}

std::optional<CameraPreferences> fromObject(const QJsonObject &object)
{
    CameraPreferences prefs;
    // The resolution is read before it is looked up in the list. An absent one passes, because the
    // list includes the empty string.
    if (!readText(object, QStringLiteral("deviceId"), &prefs.deviceId)
        || !readText(object, QStringLiteral("label"), &prefs.label)
        || !readText(object, QStringLiteral("resolution"), &prefs.resolution)
        || !CameraPreferences::resolutions.contains(prefs.resolution))
        return std::nullopt;
    const QJsonValue list = object.value(QStringLiteral("cameras"));
    if (list.isUndefined() || list.isNull())
        return prefs;
    if (!list.isArray() || list.toArray().size() > CameraPreferences::maxCameras)
        return std::nullopt;
    // One bad entry refuses the whole object, not just that camera. The id is required, the label
    // may be absent, and entries with the same id are all kept.
    for (const QJsonValue &item : list.toArray()) {
        CameraPreferences::Camera camera;
        if (!item.isObject() || !readText(item.toObject(), QStringLiteral("id"), &camera.id)
            || !readText(item.toObject(), QStringLiteral("label"), &camera.label) || camera.id.isEmpty())
            return std::nullopt;
        prefs.cameras.append(camera);
    }
    return prefs;
}

// Shared by toJson and save, so that both write the member names fromObject reads back.
QJsonArray camerasArray(const QList<CameraPreferences::Camera> &cameras)
{
    QJsonArray list;
    for (const CameraPreferences::Camera &camera : cameras)
        list.append(QJsonObject{ { QStringLiteral("id"), camera.id }, { QStringLiteral("label"), camera.label } });
    return list;
}

} // namespace

// The full set of accepted values: "800x600", for example, makes fromObject refuse the object.
const QStringList CameraPreferences::resolutions{ QString(), QStringLiteral("1920x1080"), QStringLiteral("1280x720"),
    QStringLiteral("960x540"), QStringLiteral("640x360") };

std::optional<CameraPreferences> CameraPreferences::fromPageJson(const QString &json)
{
    // Malformed text yields a null document, so the isObject test covers parse errors as well as
    // other JSON types.
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return fromObject(document.object());
}

QString CameraPreferences::toJson() const
{
    const QJsonObject object{
        { QStringLiteral("deviceId"), deviceId },
        { QStringLiteral("label"), label },
        { QStringLiteral("resolution"), resolution },
        { QStringLiteral("cameras"), camerasArray(cameras) },
    };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

CameraPreferences CameraPreferences::load(QSettings &settings)
{
    QJsonObject object{
        { QStringLiteral("deviceId"), settings.value(deviceIdKey).toString() },
        { QStringLiteral("label"), settings.value(labelKey).toString() },
        { QStringLiteral("resolution"), settings.value(resolutionKey).toString() },
    };
    // The cameras are stored as JSON text under one key. If that text is missing or is no array,
    // the member is left out and the other three values still count; an array with a bad entry
    // makes load return the defaults.
    const QJsonDocument cameras = QJsonDocument::fromJson(settings.value(camerasKey).toString().toUtf8());
    if (cameras.isArray())
        object.insert(QStringLiteral("cameras"), cameras.array());
    // A settings file edited by hand is read with the page's rules, or not at all.
    return fromObject(object).value_or(CameraPreferences());
}

void CameraPreferences::save(QSettings &settings) const
{
    settings.setValue(deviceIdKey, deviceId);
    settings.setValue(labelKey, label);
    settings.setValue(resolutionKey, resolution);
    settings.setValue(
        camerasKey, QString::fromUtf8(QJsonDocument(camerasArray(cameras)).toJson(QJsonDocument::Compact)));
    // Writes the changes out now, without waiting for QSettings to do so later.
    settings.sync();
}

} // namespace velmora
