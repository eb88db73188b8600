#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Typed reads of optional JSON fields for the records' fromJson.
//
// Each returns an outer nullopt when the key holds a value of the wrong JSON
// type (and then describes it in *error), and an inner nullopt when the key is
// absent or null.
namespace velmora::json {

template <typename T> using Field = std::optional<std::optional<T>>;

Field<QString> optionalString(const QJsonObject &object, QStringView key, QString *error);
// A JSON number without a fractional part.
Field<qint64> optionalInteger(const QJsonObject &object, QStringView key, QString *error);
// Any JSON number.
Field<double> optionalNumber(const QJsonObject &object, QStringView key, QString *error);
Field<bool> optionalBool(const QJsonObject &object, QStringView key, QString *error);
Field<QJsonObject> optionalObject(const QJsonObject &object, QStringView key, QString *error);
Field<QJsonArray> optionalArray(const QJsonObject &object, QStringView key, QString *error);

// The text form of any JSON value, as a JSON writer would print it
// (numbers without a needless ".0", strings unquoted).
QString textForm(const QJsonValue &value);

} // namespace velmora::json

namespace velmora {

// A figure of the service as a real number: absent or null gives 0, a number
// its value; anything else is read as the text of a real number (surrounding
// white space allowed), 0 when it is not one. A result that is not finite
// (NaN, infinity, an overflowing text) also counts as 0.
double parseNum(const QJsonValue &value);

} // namespace velmora
