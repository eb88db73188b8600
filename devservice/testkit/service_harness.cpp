/*
 * Builds a service from a test configuration, starts it on the loopback address and reports where
 * it can be reached.
 */
#include "testkit/service_harness.h"

#include <QHostAddress>

namespace velmora::service::testkit {

ServiceConfig ServiceHarness::testConfig()
{
    ServiceConfig config = ServiceConfig::defaults();
    config.dbPath = QStringLiteral(":memory:");
    config.port = 0;
    return config;
}

ServiceHarness::ServiceHarness(ServiceConfig config)
    : m_service(std::make_unique<Service>(std::move(config)))
{ }

ServiceHarness::~ServiceHarness() = default;

bool ServiceHarness::start(QString *error)
{
    QString ignored;
    QString &e = error ? *error : ignored;
    // Listening is tried only once opening has succeeded. Port 0 asks the system for a free port,
    // so read origin() after this returns true.
    return m_service->open(&e) && m_service->listen(QHostAddress::LocalHost, 0, &e);
}

quint16 ServiceHarness::port() const
{
    return m_service->port();
}

QUrl ServiceHarness::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

} // namespace velmora::service::testkit
