// The update notice's pure parts: version comparison, the release record, and
// which download addresses may reach the system opener (and what the notice
// says when one is refused or fails to open).
#include "models/update_info.h"
#include "platform/url_launcher.h"
#include "services/update_service.h"
#include "widgets/update_banner.h"

#include <QJsonDocument>
#include <QTest>

using namespace velmora;

// Checks version comparison, JSON parsing of the release record, and the path from the update
// banner to the system opener. Most tests are table driven: Qt Test runs a slot once per row of
// its _data function, and QFETCH reads that row's columns. The opener is process-wide state, so
// the test that replaces it relies on cleanup() to put the default back.
class UpdateRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every row as well as every test. The opener set in downloadPage()
    // captures locals by reference, so it must not outlive that call.
    void cleanup() { UrlLauncher::setOpener({}); }

    void isNewer_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("newer");

        QTest::newRow("1.0.6") << "1.0.6" << true;
        // Compared as text, "1.0.10" would sort before "1.0.5"; as numbers, 10 beats 5 in the
        // third position.
        QTest::newRow("1.0.10: numbers, not text") << "1.0.10" << true;
        QTest::newRow("1.1") << "1.1" << true;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("1.0.5 is this one") << "1.0.5" << false;
        // The first three positions tie with 1.0.5, and a fourth one does not break the tie.
        QTest::newRow("1.0.5.1: three positions only") << "1.0.5.1" << false;
        QTest::newRow("1.0.5.9") << "1.0.5.9" << false;
        QTest::newRow("1.0.4") << "1.0.4" << false;
        QTest::newRow("0.9.9") << "0.9.9" << false;
        // The piece "a6" is not read as 6: the version becomes 1.0.0, which is older than 1.0.5.
        QTest::newRow("letter piece counts 0") << "1.0.a6" << false;
        QTest::newRow("empty") << "" << false;
        // The number does not fit a qint64, so it counts as 0 instead of wrapping or clamping to a
        // huge version.
        QTest::newRow("overflowing number counts 0") << "99999999999999999999999" << false;
        // The piece "0-beta" counts as 0, giving 1.1.0; the second position already decides, 1
        // against 0.
        QTest::newRow("1.1.0-beta: last piece 0") << "1.1.0-beta" << true;
    }
    void isNewer()
    {
        QFETCH(QString, version);
        QFETCH(bool, newer);
        QCOMPARE(UpdateService::_isNewer(version, QStringLiteral("1.0.5")), newer);
    }

    void parts()
    {
        // Short versions are padded with zeros to three entries.
        QCOMPARE(UpdateService::_parts(QStringLiteral("2")), QList<qint64>({ 2, 0, 0 }));
        // A fourth piece is kept here, so the limit to three positions belongs to _isNewer().
        QCOMPARE(UpdateService::_parts(QStringLiteral("1.x.3.4")), QList<qint64>({ 1, 0, 3, 4 }));
        // An empty piece and a signed one both count as 0; only plain digits make a number.
        QCOMPARE(UpdateService::_parts(QStringLiteral("1..+2")), QList<qint64>({ 1, 0, 0 }));
        // This build compares itself with its own version.
        QCOMPARE(UpdateService::currentVersion(), QStringLiteral("1.0.5"));
        QCOMPARE(UpdateService::platformName(), QStringLiteral("linux"));
    }

    void updateInfoFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("mandatory");

        QTest::newRow("full") << QByteArray("{\"platform\":\"linux\",\"version\":\"1.1\",\"download_url\":"
                                            "\"https://x.io/d\",\"release_notes\":\"Faster\",\"mandatory\":true}")
                              << true << "Faster" << true;
        // A null optional field is treated like a missing one, while a wrong type in the rows
        // below rejects the whole record.
        QTest::newRow("nulls are defaults")
            << QByteArray("{\"platform\":null,\"version\":\"1.1\",\"download_url\":\"https://x.io/d\","
                          "\"release_notes\":null,\"mandatory\":null}")
            << true << "" << false;
        QTest::newRow("no download_url") << QByteArray("{\"version\":\"1.1\"}") << false << "" << false;
        // The JSON number 1.1 is refused, not turned into the text "1.1".
        QTest::newRow("version not text")
            << QByteArray("{\"version\":1.1,\"download_url\":\"https://x.io\"}") << false << "" << false;
        QTest::newRow("platform not text")
            << QByteArray("{\"platform\":3,\"version\":\"1.1\",\"download_url\":\"https://x.io\"}") << false << ""
            << false;
        QTest::newRow("mandatory not a flag")
            << QByteArray("{\"version\":\"1.1\",\"download_url\":\"https://x.io\",\"mandatory\":\"yes\"}") << false
            << "" << false;
    }
    void updateInfoFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, parses);
        QFETCH(QString, notes);
        QFETCH(bool, mandatory);
        QString error;
        const auto info = UpdateInfo::fromJson(QJsonDocument::fromJson(json).object(), &error);
        QCOMPARE(info.has_value(), parses);
        // On failure the optional is empty and must not be dereferenced; the notes and mandatory
        // columns of such rows are fillers.
        if (!parses) {
            QVERIFY(!error.isEmpty());
            return;
        }
        // The expected version is fixed, so a row that parses has to carry "1.1".
        QCOMPARE(info->version(), QStringLiteral("1.1"));
        QCOMPARE(info->releaseNotes().value_or(QString()), notes);
        QCOMPARE(info->mandatory(), mandatory);
    }

    // Only https addresses with a host reach the opener; everything else reads
    // "Could not open browser." A web address the system cannot open names
    // the address to visit.
    void downloadPage_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("systemOpens");
        QTest::addColumn<bool>("handedOn");
        QTest::addColumn<QString>("error");

        const QString refused = QStringLiteral("Could not open browser.");
        QTest::newRow("https opens") << "https://velmora.app/download" << true << true << "";
        QTest::newRow("https with port and query") << "https://dl.example.com:8443/v?p=linux" << true << true << "";
        // The address passes the check and is handed on, but the opener returns false; only this
        // case puts the address in the message.
        QTest::newRow("system fails") << "https://velmora.app/download" << false << true
                                      << "Could not open browser. Visit:\nhttps://velmora.app/download";
        // The refused rows set systemOpens to true, so their error can come only from the address
        // check.
        QTest::newRow("plain http") << "http://velmora.app/download" << true << false << refused;
        QTest::newRow("file") << "file:///etc/passwd" << true << false << refused;
        QTest::newRow("smb share") << "smb://host/share/setup.exe" << true << false << refused;
        QTest::newRow("custom scheme") << "velmora-helper://run?x=1" << true << false << refused;
        QTest::newRow("javascript") << "javascript:alert(1)" << true << false << refused;
        // The scheme alone is not enough: three slashes leave the host empty.
        QTest::newRow("https without host") << "https:///path" << true << false << refused;
        QTest::newRow("relative") << "/download" << true << false << refused;
        QTest::newRow("unparseable") << "https://exa mple.com/" << true << false << refused;
        QTest::newRow("empty") << "" << true << false << refused;
    }
    void downloadPage()
    {
        QFETCH(QString, url);
        QFETCH(bool, systemOpens);
        QFETCH(bool, handedOn);
        QFETCH(QString, error);
        QList<QUrl> opened;
        UrlLauncher::setOpener([&](const QUrl &u) {
            opened.append(u);
            return systemOpens;
        });

        UpdateBannerState banner;
        // If the banner kept this error, the rows expecting an empty one would fail.
        banner.openDownloadPage(QStringLiteral("javascript:void(0)")); // leaves an error behind
        // Empties the record so that the count below covers the second call alone.
        opened.clear();
        banner.openDownloadPage(url);
        QCOMPARE(banner.error(), error);
        QCOMPARE(opened.size(), handedOn ? 1 : 0);
        // The list is empty for refused addresses, and first() needs an element.
        if (handedOn)
            QCOMPARE(opened.first(), QUrl(url));
    }
};

QTEST_GUILESS_MAIN(UpdateRulesTest)
#include "update_rules_test.moc"
