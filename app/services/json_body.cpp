#include "services/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velmora {

QByteArray JsonBody::toJson() const
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (i > 0)
            out += ',';
        // Let QJsonDocument write each key and value, so escaping is its own.
        const QByteArray pair
            = QJsonDocument(QJsonObject{ { m_fields[i].first, m_fields[i].second } }).toJson(QJsonDocument::Compact);
        out += pair.mid(1, pair.size() - 2);
    }
    return out + '}';
}

} // namespace velmora
