#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <initializer_list>

namespace velmora {

// A JSON object for a request body whose keys are written in the order given
// (QJsonObject sorts them).
class JsonBody
{
public:
    JsonBody() = default;
    JsonBody(std::initializer_list<QPair<QString, QJsonValue>> fields)
        : m_fields(fields)
    { }

    void insert(const QString &key, const QJsonValue &value) { m_fields.append({ key, value }); }
    bool isEmpty() const { return m_fields.isEmpty(); }
    QByteArray toJson() const;

private:
    QList<QPair<QString, QJsonValue>> m_fields;
};

} // namespace velmora
