#pragma once

#include "services/api_result.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace velmora {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One HTTP answer: any status counts as an answer, not as a failure.
struct HttpResponse {
    int status = 0;
    HeaderList headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
    // The body as text in the character set of its content type; a JSON
    // content type without one is UTF-8, any other answer without one Latin-1.
    QString text() const;

    // The body decoded as JSON (Decode error when it is not JSON).
    ApiResult<QJsonValue> json() const;
    ApiResult<QJsonObject> jsonObject() const;
    ApiResult<QJsonArray> jsonArray() const;
};

} // namespace velmora
