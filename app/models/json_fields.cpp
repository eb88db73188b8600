/*
 * Reads JSON fields under one shared rule that separates a wrong type from a missing value, and
 * converts loose values to text or numbers. The typed readers each give the common read template a
 * test and a conversion; the test runs first, so the conversion sees only values it can handle.
 * textForm and parseNum instead accept any type and have no error to report.
 */
#include "models/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace velmora::json {

namespace {

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Array:
        return QStringLiteral("list");
    case QJsonValue::Object:
        return QStringLiteral("object");
    default:
        return QStringLiteral("null");
    }
}

// Reading a number from "name" as text gives: type 'number' is not a subtype of type 'String' in
// "name". The three texts are filled in by one arg call, so a "%1" inside a key isn't substituted
// again.
template <typename T> Field<T> wrongType(QStringView key, const QJsonValue &value, const char *expected, QString *error)
{
    if (error) {
        *error = QStringLiteral("type '%1' is not a subtype of type '%2' in \"%3\"")
                     .arg(typeName(value), QLatin1String(expected), key.toString());
    }
    return std::nullopt;
}

template <typename T, typename Accept, typename Convert>
Field<T> read(
    const QJsonObject &object, QStringView key, QString *error, const char *expected, Accept accept, Convert convert)
{
    const QJsonValue value = object.value(key);
    Field<T> field;
    // emplace() without a value fills the outer optional and leaves the inner one empty, which
    // callers see as a valid field with nothing in it. Assigning nullopt here would instead read
    // as a wrong type.
    if (value.isUndefined() || value.isNull())
        field.emplace(); // present: no value
    else if (accept(value))
        field.emplace(convert(value));
    else
        return wrongType<T>(key, value, expected, error);
    return field;
}

// 3.0 passes and 3.5 does not. The limit is 2^53, up to which a double holds every whole number
// exactly, so the casts to qint64 in optionalInteger and textForm can't overflow.
bool isInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= 9007199254740992.0;
}

} // namespace

Field<QString> optionalString(const QJsonObject &object, QStringView key, QString *error)
{
    return read<QString>(
        object, key, error, "String", [](const QJsonValue &v) { return v.isString(); },
        [](const QJsonValue &v) { return v.toString(); });
}

Field<qint64> optionalInteger(const QJsonObject &object, QStringView key, QString *error)
{
    return read<qint64>(object, key, error, "int", isInteger, [](const QJsonValue &v) { return qint64(v.toDouble()); });
}

Field<double> optionalNumber(const QJsonObject &object, QStringView key, QString *error)
{
    return read<double>(
        object, key, error, "num", [](const QJsonValue &v) { return v.isDouble(); },
        [](const QJsonValue &v) { return v.toDouble(); });
}

Field<bool> optionalBool(const QJsonObject &object, QStringView key, QString *error)
{
    return read<bool>(
        object, key, error, "bool", [](const QJsonValue &v) { return v.isBool(); },
        [](const QJsonValue &v) { return v.toBool(); });
}

Field<QJsonObject> optionalObject(const QJsonObject &object, QStringView key, QString *error)
{
    return read<QJsonObject>(
        object, key, error, "Map", [](const QJsonValue &v) { return v.isObject(); },
        [](const QJsonValue &v) { return v.toObject(); });
}

Field<QJsonArray> optionalArray(const QJsonObject &object, QStringView key, QString *error)
{
    return read<QJsonArray>(
        object, key, error, "List", [](const QJsonValue &v) { return v.isArray(); },
        [](const QJsonValue &v) { return v.toArray(); });
}

QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers take the integer route because the 'g' format would print a large one with
        // an exponent: 1e15 becomes "1000000000000000". Other numbers get the shortest digits that
        // read back as the same double.
        if (isInteger(value))
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        // Only a top-level string loses its quotes; strings inside a list or object keep them, as
        // the compact writer puts them there.
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

} // namespace velmora::json

namespace velmora {

double parseNum(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return 0;
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else {
        bool ok = false;
        // " 12.5 " gives 12.5, while true becomes the text "true", fails to parse and gives 0.
        number = json::textForm(value).trimmed().toDouble(&ok);
        if (!ok)
            return 0;
    }
    return std::isfinite(number) ? number : 0;
}

} // namespace velmora
