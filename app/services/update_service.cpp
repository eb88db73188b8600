/*
 * Asks the service for this platform's release in one bare request and keeps the answer only if it
 * is usable and newer. checkForUpdate() passes a row of guards (no check running, object still
 * alive, status 200, JSON body, parsable info, newer version), and changed() fires only past the
 * last one. dismiss() and a later successful check share the dismissed flag: the first sets it,
 * the second clears it.
 */
#include "services/update_service.h"

#include "app_config.h"
#include "services/api_service.h"

#include <QJSEngine>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

namespace velmora {

namespace {
// Reads as null once the object handed in is destroyed, so create() then falls back to instance().
QPointer<UpdateService> qmlService;
} // namespace

UpdateService::UpdateService(ApiService &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{ }

UpdateService &UpdateService::instance()
{
    // Created at first use and kept for the whole run, like ApiService.
    static UpdateService *service = new UpdateService(ApiService::instance());
    return *service;
}

void UpdateService::setQmlInstance(UpdateService *service)
{
    qmlService = service;
}

UpdateService *UpdateService::create(QQmlEngine *, QJSEngine *)
{
    UpdateService *service = qmlService ? qmlService.data() : &instance();
    // Without this the QML engine would own the singleton and delete it, although C++ code still
    // refers to it.
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

QString UpdateService::currentVersion()
{
    return QString::fromUtf8(config::appVersion);
}

QString UpdateService::platformName()
{
    return QString::fromUtf8(config::platformName);
}

QCoro::Task<> UpdateService::checkForUpdate()
{
    if (m_checking)
        co_return;
    m_checking = true;
    // The object may be destroyed while the request is awaited, so no member may be touched after
    // the co_await until this pointer has been tested.
    QPointer<UpdateService> self(this);

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), platformName());
    const auto response = co_await m_api.connection().bare(
        QStringLiteral("/app/latest-version/?") + query.toString(QUrl::FullyEncoded), m_timeout);
    if (!self)
        co_return;
    // Reset ahead of the early returns below; otherwise one failed check would block all later
    // ones.
    m_checking = false;

    if (!response || response->status != 200)
        co_return;
    const auto body = response->jsonObject();
    if (!body)
        co_return;
    const auto info = UpdateInfo::fromJson(body.value());
    if (!info || !_isNewer(info->version()))
        co_return;
    m_latest = *info;
    m_dismissed = false;
    Q_EMIT changed();
}

void UpdateService::startCheck()
{
    // The task handles every failure itself; nothing escapes.
    checkForUpdate();
}

void UpdateService::dismiss()
{
    m_dismissed = true;
    Q_EMIT changed();
}

QList<qint64> UpdateService::_parts(const QString &version)
{
    static const QRegularExpression plainInteger(QStringLiteral("^-?[0-9]+$"));
    QList<qint64> parts;
    for (const QString &piece : version.split(u'.')) {
        bool ok = false;
        // A number too large for qint64 leaves ok false and counts as 0 as well. "1.x.3" becomes
        // 1, 0, 3.
        const qint64 number = plainInteger.match(piece).hasMatch() ? piece.toLongLong(&ok) : 0;
        parts.append(ok ? number : 0);
    }
    while (parts.size() < 3)
        parts.append(0);
    return parts;
}

bool UpdateService::_isNewer(const QString &version, const QString &current)
{
    const QList<qint64> offered = _parts(version);
    const QList<qint64> own = _parts(current);
    for (int i = 0; i < 3; ++i) {
        // The first difference decides: 1.10.0 is newer than 1.9.5 because 10 > 9.
        if (offered.at(i) != own.at(i))
            return offered.at(i) > own.at(i);
    }
    return false;
}

} // namespace velmora
