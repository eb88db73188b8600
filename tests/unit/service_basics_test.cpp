// Pure pieces of service access: the origin rule, error wording, character
// sets, the maintenance check and the ordered request body.
#include "services/api_origin.h"
#include "services/api_service.h"
#include "services/error_handler.h"
#include "services/http_client.h"
#include "services/http_response.h"
#include "services/json_body.h"
#include "services/url_path.h"

#include <QTest>

using namespace velmora;

// The tests build their responses and errors by hand and pass them straight to the functions under
// test, so no request is sent. Most come as a pair: a _data slot fills the table and the slot of
// the same name runs once for each row.
class ServiceBasicsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void apiBase_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("base"); // empty: refused
        QTest::newRow("https") << "https://api.velmora.app"
                               << "https://api.velmora.app/api/v1";
        // The port is kept and the single trailing slash is dropped before /api/v1 is added, so
        // the result has no double slash.
        QTest::newRow("https with port and slash") << "https://api.velmora.app:8443/"
                                                   << "https://api.velmora.app:8443/api/v1";
        QTest::newRow("http loopback") << "http://127.0.0.1:8787"
                                       << "http://127.0.0.1:8787/api/v1";
        QTest::newRow("http localhost") << "http://localhost:8787"
                                        << "http://localhost:8787/api/v1";
        QTest::newRow("http ipv6 loopback") << "http://[::1]:8787"
                                            << "http://[::1]:8787/api/v1";
        QTest::newRow("http remote host") << "http://api.velmora.app"
                                          << "";
        QTest::newRow("http lan address") << "http://192.168.1.5:8787"
                                          << "";
        QTest::newRow("other scheme") << "ftp://api.velmora.app"
                                      << "";
        // An origin is scheme, host and optional port. A path or credentials make the whole value
        // refused; they are not stripped off.
        QTest::newRow("with a path") << "https://api.velmora.app/v2"
                                     << "";
        QTest::newRow("with credentials") << "https://user:pw@api.velmora.app"
                                          << "";
        QTest::newRow("not a url") << "velmora"
                                   << "";
    }
    void apiBase()
    {
        QFETCH(QString, origin);
        QFETCH(QString, base);
        const auto result = ApiOrigin::apiBase(origin);
        if (base.isEmpty()) {
            QVERIFY(!result);
            // A refusal must carry a message, so that the caller has something to show.
            QVERIFY(!result.error().message.isEmpty());
        } else {
            // error() is read only when there is no value, so the failure text can be built
            // without touching an error that does not exist.
            QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
            QCOMPARE(result->toString(), base);
        }
    }

    // A value from the service lands in the URL as one path segment and the
    // request still goes to the path it was meant for.
    void pathSegment_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("segment");
        QTest::newRow("plain") << "pay_123"
                               << "pay_123";
        // A raw slash would start a new segment and a raw question mark would start the query.
        // Encoded as %2F and %3F they stay part of the value.
        QTest::newRow("slash and query") << "a/b?c"
                                         << "a%2Fb%3Fc";
        QTest::newRow("dots inside") << "a..b"
                                     << "a..b";
        // The percent sign is encoded too, so %20 in the value becomes %2520. Text that looks
        // encoded already is taken literally and reads back as the same characters.
        QTest::newRow("fragment and percent") << "x#y%20"
                                              << "x%23y%2520";
        // Characters outside ASCII are encoded by their UTF-8 bytes: é is C3 A9 and gives %C3%A9.
        // A space becomes %20, not a plus sign.
        QTest::newRow("space and unicode") << "a b\u00e9"
                                           << "a%20b%C3%A9";
        QTest::newRow("empty") << ""
                               << "";
    }
    void pathSegment()
    {
        QFETCH(QString, value);
        QFETCH(QString, segment);
        // The namespace is spelled out because the slot pathSegment would otherwise hide the
        // function.
        QCOMPARE(velmora::pathSegment(value), segment);
        QCOMPARE(isPathSegment(value), !value.isEmpty());
        // An empty value is no valid segment. It would leave two slashes in a row in the URL, so
        // the URL checks do not apply to it.
        if (value.isEmpty())
            return;
        const QUrl url(QStringLiteral("https://api.velmora.app/api/v1/auth/") + velmora::pathSegment(value)
            + QStringLiteral("/status/"));
        // toLatin1 loses nothing because an encoded segment is pure ASCII. The query and fragment
        // checks after this show that no ? or # from the value took effect.
        QCOMPARE(url.toEncoded(), "https://api.velmora.app/api/v1/auth/" + segment.toLatin1() + "/status/");
        QCOMPARE(url.query(), QString());
        QCOMPARE(url.fragment(), QString());
    }

    void dotSegmentsAreNoPathSegments()
    {
        // Percent-encoding does not change dots, yet URL handling resolves "." and ".." as steps
        // in the path. They have to be refused before the URL is built, while three dots are an
        // ordinary name.
        QVERIFY(!isPathSegment(QStringLiteral(".")));
        QVERIFY(!isPathSegment(QStringLiteral("..")));
        QVERIFY(isPathSegment(QStringLiteral("...")));
    }

    void sanitize_data()
    {
        // Stored as int so that -1 can mean "no transport error", a value the Qt enum does not
        // offer.
        QTest::addColumn<int>("networkError"); // -1: not a transport error
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        const QString connection = ErrorHandler::connectionMessage;
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << "x" << connection;
        QTest::newRow("host lookup") << int(QNetworkReply::HostNotFoundError) << "x" << connection;
        QTest::newRow("socket closed") << int(QNetworkReply::RemoteHostClosedError) << "x" << connection;
        QTest::newRow("tls handshake") << int(QNetworkReply::SslHandshakeFailedError) << "x" << connection;
        QTest::newRow("transport") << int(QNetworkReply::UnknownNetworkError) << "x" << connection;
        QTest::newRow("temporary failure") << int(QNetworkReply::TemporaryNetworkFailureError) << "x" << connection;
        // A timeout keeps its own description behind "Error: ", whereas the connection failures
        // above drop their "x" and share one message.
        QTest::newRow("timeout is not a connection failure")
            << int(QNetworkReply::TimeoutError) << "TimeoutException: slow"
            << "Error: TimeoutException: slow";
        const QString longText(300, u'x');
        QTest::newRow("anything else, unshortened") << -1 << longText << "Error: " + longText;
    }
    void sanitize()
    {
        QFETCH(int, networkError);
        QFETCH(QString, description);
        ApiError error = ApiError::other(description);
        // Only the kind is replaced; the description from the row stays in the error. Rows with -1
        // keep the kind set by ApiError::other.
        if (networkError >= 0)
            error.kind = HttpClient::classify(QNetworkReply::NetworkError(networkError));
        QTEST(ErrorHandler::sanitize(error), "expected");
    }

    // A page that meets maintenance shows the service's own words, never the
    // exception that carried them.
    void sanitizeMaintenance()
    {
        const auto info = MaintenanceInfo::fromJson({ { QStringLiteral("message"), QStringLiteral("Back at noon") } });
        QCOMPARE(ErrorHandler::sanitize(ApiError::maintenanceReply(*info)), QStringLiteral("Back at noon"));
        // An empty object still gives a notice. With no message from the service, sanitize falls
        // back to a fixed sentence.
        const auto silent = MaintenanceInfo::fromJson({});
        QCOMPARE(ErrorHandler::sanitize(ApiError::maintenanceReply(*silent)),
            QStringLiteral("We are under maintenance. Please check back soon."));
    }

    void charset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // The é is two bytes in UTF-8, C3 A9. Read as Latin-1 each byte becomes a character of its
        // own, which is why the text/html row expects "cafÃ©".
        const QByteArray utf8 = "caf\xc3\xa9";
        // Byte columns need the explicit QByteArray, because Qt Test stores a bare string literal
        // as a QString and that would not match the column type. The last column is a QString, so
        // its literal can stay bare.
        QTest::newRow("json without charset is utf-8") << QByteArray("application/json") << utf8 << "café";
        QTest::newRow("problem+json is json") << QByteArray("application/problem+json") << utf8 << "café";
        QTest::newRow("text without charset is latin-1") << QByteArray("text/html") << utf8 << "cafÃ©";
        QTest::newRow("no content type is latin-1") << QByteArray() << QByteArray("caf\xe9") << "café";
        QTest::newRow("explicit latin-1 on json")
            << QByteArray("application/json; charset=ISO-8859-1") << QByteArray("caf\xe9") << "café";
        QTest::newRow("explicit quoted utf-8") << QByteArray("text/plain; charset=\"utf-8\"") << utf8 << "café";
    }
    void charset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        HttpResponse response;
        response.status = 200;
        // For an empty content type no header is added at all, so that row tests a missing header
        // and not one with an empty value.
        if (!contentType.isEmpty())
            response.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
        response.body = body;
        QTEST(response.text(), "text");
    }

    void decodesJsonValues()
    {
        HttpResponse response;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        response.body = R"(  {"a":[1,2]} )";
        // White space around the value is allowed. jsonObject and jsonArray also check the type,
        // so an object is refused as an array.
        QVERIFY(response.jsonObject());
        QVERIFY(!response.jsonArray());
        // A lone string is a complete JSON value; the body need not be an object or array.
        response.body = "\"text\"";
        QCOMPARE(response.json()->toString(), QStringLiteral("text"));
        // The body must hold exactly one value. Two values separated by a comma are refused, and
        // so is an empty body. The failure is reported as a Decode error.
        for (const QByteArray &bad :
            { QByteArray(""), QByteArray("<html>"), QByteArray("1,2"), QByteArray("[1],[2]") }) {
            response.body = bad;
            QVERIFY2(!response.json(), bad.constData());
            QCOMPARE(response.json().error().kind, ApiError::Kind::Decode);
        }
    }

    void maintenanceCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("isMaintenance");
        // Both the 503 status and a boolean true are required. The next rows break one condition
        // at a time.
        QTest::newRow("503 with flag") << 503 << QByteArray(R"({"maintenance":true})") << true;
        QTest::newRow("200 with flag") << 200 << QByteArray(R"({"maintenance":true})") << false;
        QTest::newRow("flag false") << 503 << QByteArray(R"({"maintenance":false})") << false;
        QTest::newRow("flag as text") << 503 << QByteArray(R"({"maintenance":"true"})") << false;
        QTest::newRow("not json") << 503 << QByteArray("Service Unavailable") << false;
        QTest::newRow("a list") << 503 << QByteArray("[true]") << false;
        // A field of the wrong type spoils the whole notice even though the flag itself is right:
        // retry_after must not be a string.
        QTest::newRow("retry_after as text")
            << 503 << QByteArray(R"({"maintenance":true,"retry_after":"60"})") << false;
    }
    void maintenanceCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        HttpResponse response;
        response.status = status;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        response.body = body;
        QTEST(ServiceConnection::maintenanceNotice(response).has_value(), "isMaintenance");
    }

    void jsonBodyKeepsKeyOrder()
    {
        // Keys have to come out in the order of insertion. QJsonObject would sort them and put
        // code and confirm_password before email.
        JsonBody body;
        body.insert(QStringLiteral("email"), QStringLiteral("a\"b@c.d"));
        body.insert(QStringLiteral("code"), QStringLiteral("123456"));
        body.insert(QStringLiteral("new_password"), QStringLiteral("pw"));
        body.insert(QStringLiteral("confirm_password"), QJsonValue(1.5));
        // The comparison is byte for byte, so it also fixes the compact form without spaces, the
        // escaped quote inside the email and the number written without quotes.
        const QByteArray expected
            = "{\"email\":\"a\\\"b@c.d\",\"code\":\"123456\",\"new_password\":\"pw\",\"confirm_password\":1.5}";
        QCOMPARE(body.toJson(), expected);
    }
};

QTEST_GUILESS_MAIN(ServiceBasicsTest)
#include "service_basics_test.moc"
