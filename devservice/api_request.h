#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

namespace velmora::service {

// One HTTP request as the routes see it, independent of the HTTP server.
struct ApiRequest {
    QByteArray method; // upper case: "GET", "POST", ...
    QString path; // decoded path without the query
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHostAddress remote;
    QStringList params; // the {} segments of the matched route, in order

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

} // namespace velmora::service
