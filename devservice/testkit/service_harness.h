#pragma once

#include "service.h"
#include "service_config.h"

#include <QUrl>

#include <memory>

namespace velmora::service::testkit {

// Runs the reference service in-process on 127.0.0.1 and a free port, with an
// in-memory database and a temporary data folder: a real backend for a test.
class ServiceHarness
{
public:
    // The defaults with ":memory:", port 0, and the rate limits unchanged.
    static ServiceConfig testConfig();

    explicit ServiceHarness(ServiceConfig config = testConfig());
    ~ServiceHarness();

    // Opens and starts listening; false with *error on failure.
    bool start(QString *error = nullptr);

    Service &service() { return *m_service; }
    quint16 port() const;
    QUrl origin() const; // http://127.0.0.1:PORT (what VELMORA_API_ORIGIN takes)

private:
    std::unique_ptr<Service> m_service;
};

} // namespace velmora::service::testkit
