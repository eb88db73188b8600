/*
 * Checks the HTML page that StreamPage builds from a set of values, and the small script that
 * updates its credit and time badges. Each page test starts from the same sample values, changes
 * some of them and builds the page. It then looks for pieces of text, or cuts a script constant
 * out of the page and runs it through a JavaScript engine. Comparing the engine's result with the
 * original value tests escaping from the reader's side, whatever form the escapes take. The badge
 * script is run whole against a small fake document.
 */
#include "stream/stream_page.h"

#include <QJSEngine>
#include <QRegularExpression>
#include <QTest>

using velmora::FaceDataUrl;
using velmora::StreamPage;
using velmora::StreamPageValues;

namespace {

// The baseline for the page tests. The expected strings in piecesInOrder() repeat these values, so
// a change here must be made there as well.
StreamPageValues sampleValues()
{
    StreamPageValues values;
    values.port = 8712;
    values.token = QStringLiteral("tok-123");
    values.modelId = QStringLiteral("lucy-latest");
    values.faceUrl = FaceDataUrl(QStringLiteral("AAECAw=="));
    values.cameraPreferences = QStringLiteral("{\"deviceId\":\"cam-1\",\"resolution\":\"1280x720\"}");
    values.creditsRemaining = 152;
    values.logoBase64 = QStringLiteral("iVBORw0KGgo=");
    return values;
}

// The text of the single-quoted constant `name` in the page's script, as
// written in the document.
QString constantSource(const QString &html, const QString &name)
{
    // The opening quote is part of the search text, so only a constant written with single quotes
    // is found.
    const QString start = QStringLiteral("const %1 = '").arg(name);
    const qsizetype from = html.indexOf(start);
    // A missing constant gives an empty program, which evaluates to undefined, so the caller's
    // comparison fails instead of passing by accident.
    if (from < 0)
        return {};
    // The end is the first quote, semicolon and line break in a row. Escaped values hold no raw
    // line break, so a value cannot match this early.
    const qsizetype end = html.indexOf(QStringLiteral("';\n"), from + start.size());
    // The result keeps both quotes, so it is a complete literal. For TOKEN the search text has 15
    // characters; with from at 100 and the value tok-123 ending at 122, this takes 9 characters
    // from 114.
    return html.mid(from + start.size() - 1, end - from - start.size() + 2);
}

// What the page's script sees in the constant: the literal run through a JS engine.
QString constantValue(const QString &html, const QString &name)
{
    // A new engine for each call keeps one evaluation from affecting the next.
    QJSEngine engine;
    const QJSValue value = engine.evaluate(constantSource(html, name));
    // A literal that does not parse comes back as marked error text, so the failed comparison
    // shows the script error.
    return value.isError() ? QStringLiteral("<error: %1>").arg(value.toString()) : value.toString();
}

} // namespace

class StreamPageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void piecesInOrder();
    void writesEachValue_data();
    void writesEachValue();
    void escape_data();
    void escape();
    void valuesCannotBreakOut_data();
    void valuesCannotBreakOut();
    void hudScriptIsSafe();
};

void StreamPageTest::piecesInOrder()
{
    // The template's slots: port, logo, token, model, face, port, camera choice, balance.
    const QList<QByteArray> expected{ "PORT", "LOGO", "TOKEN", "MODEL_ID", "FACE_URL", "PORT", "CAMERA_PREFS",
        "INIT_CR" };
    // PORT is listed twice because the page writes it in two places: the address of the SDK file
    // and the SERVER constant.
    QCOMPARE(StreamPage::slotNames(), expected);

    const QString html = QString::fromUtf8(StreamPage::buildHtml(sampleValues()));
    const QStringList inOrder{
        QStringLiteral("<!DOCTYPE html>"),
        QStringLiteral("<title>Stream</title>"),
        QStringLiteral("\"rt-sdk\":\"http://127.0.0.1:8712/static/rt.js\""),
        QStringLiteral("id=\"backBtn\""),
        QStringLiteral("<img class=\"logo-img\" src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"\">"),
        QStringLiteral("id=\"stoppedOverlay\""),
        QStringLiteral("const TOKEN = 'tok-123';"),
        QStringLiteral("const MODEL_ID = 'lucy-latest';"),
        QStringLiteral("const FACE_URL = 'data:image/jpeg;base64,AAECAw==';"),
        QStringLiteral("const SERVER = 'http://127.0.0.1:8712';"),
        QStringLiteral("const CAMERA_PREFS = '{\\\"deviceId\\\":\\\"cam-1\\\",\\\"resolution\\\":\\\"1280x720\\\"}';"),
        QStringLiteral("import('rt-sdk')"),
        QStringLiteral("function startStream"),
        QStringLiteral("const _initCr = '152.0';"),
        QStringLiteral("</script>\n</body>\n</html>"),
    };
    // Each search begins where the last match ended, so a piece that exists but stands too early
    // counts as missing.
    qsizetype pos = 0;
    for (const QString &piece : inOrder) {
        const qsizetype at = html.indexOf(piece, pos);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing or out of order: ") + piece));
        pos = at + piece.size();
    }
    // The last piece above stops before the final line break; this pins the end of the document,
    // with nothing after it.
    QVERIFY(html.endsWith(QStringLiteral("</html>\n")));
    // Nothing from outside the relay's origin is loaded.
    QVERIFY(!html.contains(QStringLiteral("https://")));
    // The two are the SDK address and SERVER, both on 127.0.0.1.
    QCOMPARE(html.count(QStringLiteral("http://")), 2);
}

void StreamPageTest::writesEachValue_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("face");
    // A QVariant can be invalid, which a plain double cannot, so an unknown balance differs from a
    // balance of zero.
    QTest::addColumn<QVariant>("credits");
    QTest::addColumn<QString>("logo");
    QTest::addColumn<QString>("expectFace");
    QTest::addColumn<QString>("expectCredits");
    QTest::addColumn<QString>("expectLogo");

    const QString textLogo = QStringLiteral("<span class=\"logo-text\">NOVARKA</span>");
    // Without face data the constant is an empty string, not a data URL with nothing behind its
    // prefix; without a logo the text takes its place.
    QTest::newRow("nothing known") << QString() << QString() << QVariant() << QString() << QString() << QString()
                                   << textLogo;
    QTest::newRow("whole balance") << QStringLiteral("t") << QStringLiteral("/9j/4A==") << QVariant(152.0)
                                   << QStringLiteral("QUJD") << QStringLiteral("data:image/jpeg;base64,/9j/4A==")
                                   << QStringLiteral("152.0")
                                   << QStringLiteral(
                                          "<img class=\"logo-img\" src=\"data:image/png;base64,QUJD\" alt=\"\">");
    QTest::newRow("balance rounds to one digit") << QStringLiteral("t") << QString() << QVariant(20.04) << QString()
                                                 << QString() << QStringLiteral("20.0") << textLogo;
    QTest::newRow("half a credit") << QStringLiteral("t") << QString() << QVariant(152.5) << QString() << QString()
                                   << QStringLiteral("152.5") << textLogo;
    // A zero balance is a known one: it is written as 0.0, while an unknown balance leaves the
    // constant empty.
    QTest::newRow("zero") << QStringLiteral("t") << QString() << QVariant(0.0) << QString() << QString()
                          << QStringLiteral("0.0") << textLogo;
    // Base64 holds no quote or angle bracket: anything else is dropped.
    QTest::newRow("damaged base64") << QStringLiteral("t") << QStringLiteral("AA'B\"<C>\n") << QVariant()
                                    << QStringLiteral("QU\"><script>") << QStringLiteral("data:image/jpeg;base64,AABC")
                                    << QString()
                                    << QStringLiteral(
                                           "<img class=\"logo-img\" src=\"data:image/png;base64,QUscript\" alt=\"\">");
}

void StreamPageTest::writesEachValue()
{
    QFETCH(QString, token);
    QFETCH(QString, face);
    QFETCH(QVariant, credits);
    QFETCH(QString, logo);

    // The model, port and camera choice keep their sample values, so the checks below can name
    // them directly.
    StreamPageValues values = sampleValues();
    values.token = token;
    values.faceUrl = FaceDataUrl(face);
    // Turns an invalid variant into nullopt, the form in which the page takes an unknown balance.
    values.creditsRemaining = credits.isValid() ? std::optional<double>(credits.toDouble()) : std::nullopt;
    values.logoBase64 = logo;
    const QString html = QString::fromUtf8(StreamPage::buildHtml(values));

    QCOMPARE(constantValue(html, QStringLiteral("TOKEN")), token);
    QCOMPARE(constantValue(html, QStringLiteral("MODEL_ID")), QStringLiteral("lucy-latest"));
    QTEST(constantValue(html, QStringLiteral("FACE_URL")), "expectFace");
    QCOMPARE(constantValue(html, QStringLiteral("SERVER")), QStringLiteral("http://127.0.0.1:8712"));
    // The JSON is full of double quotes, escaped in the page; the engine must give back the exact
    // original text.
    QCOMPARE(constantValue(html, QStringLiteral("CAMERA_PREFS")), sampleValues().cameraPreferences);
    QTEST(constantValue(html, QStringLiteral("_initCr")), "expectCredits");
    QFETCH(QString, expectLogo);
    QVERIFY2(html.contains(expectLogo), qPrintable(expectLogo));
    // The logo element gives one match and the rest of the page the other, so the sum is 2 for
    // either kind. Writing both elements would make it 3.
    QCOMPARE(html.count(QStringLiteral("logo-img")) + html.count(QStringLiteral("class=\"logo-text\"")), 2);
}

void StreamPageTest::escape_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QStringLiteral("lucy-latest") << QStringLiteral("lucy-latest");
    QTest::newRow("empty") << QString() << QString();
    // The C++ literals double each backslash: the input has three characters and the expected text
    // four.
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a\\\\b");
    QTest::newRow("double quote") << QStringLiteral("a\"b") << QStringLiteral("a\\\"b");
    QTest::newRow("single quote") << QStringLiteral("a'b") << QStringLiteral("a\\'b");
    // The backslash goes first, so an escaped quote is not escaped twice.
    QTest::newRow("backslash then quote") << QStringLiteral("\\'") << QStringLiteral("\\\\\\'");
    // A raw line break inside a quoted JavaScript string is a syntax error and would stop the
    // whole script.
    QTest::newRow("line breaks") << QStringLiteral("a\nb\rc") << QStringLiteral("a\\nb\\rc");
    QTest::newRow("line separators") << QStringLiteral("a\u2028b\u2029c") << QStringLiteral("a\\u2028b\\u2029c");
    // An HTML parser ends a script at its closing tag even inside a string. Written as \x3C the
    // bracket is hidden from that parser, and JavaScript reads it back as the same character.
    QTest::newRow("angle bracket") << QStringLiteral("</script>") << QStringLiteral("\\x3C/script>");
    QTest::newRow("unicode kept") << QStringLiteral("é€😀\t") << QStringLiteral("é€😀\t");
}

void StreamPageTest::escape()
{
    QFETCH(QString, input);
    QTEST(StreamPage::escape(input), "expected");
}

void StreamPageTest::valuesCannotBreakOut_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("end the string") << QStringLiteral("x'; window.pwned = 1; '");
    // Escaping the quote but not the backslash would turn \' into \\', an escaped backslash
    // followed by a quote that ends the string.
    QTest::newRow("escape the quote") << QStringLiteral("x\\'; window.pwned = 1; //");
    QTest::newRow("double quotes") << QStringLiteral("\"\"\\\"");
    QTest::newRow("end the script") << QStringLiteral("</script><script>window.pwned = 1</script>");
    // Inside a script, this opener followed by a script tag makes the HTML parser pass over the
    // next closing tag, so the script would run on past its end.
    QTest::newRow("comment opener") << QStringLiteral("<!-- <script>");
    QTest::newRow("new line") << QStringLiteral("a\n'; window.pwned = 1; '");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b\u2029c");
    // A value that looks like a slot must stay text, so filled-in values may not be searched for
    // slots again.
    QTest::newRow("slot name") << QStringLiteral("{{PORT}}{{TOKEN}}");
}

// Puts one value into three constants at once, then checks the page both as JavaScript and as
// HTML.
void StreamPageTest::valuesCannotBreakOut()
{
    QFETCH(QString, value);
    StreamPageValues values = sampleValues();
    values.token = value;
    values.modelId = value;
    values.cameraPreferences = value;
    const QString html = QString::fromUtf8(StreamPage::buildHtml(values));

    // The script keeps its exact values...
    QCOMPARE(constantValue(html, QStringLiteral("TOKEN")), value);
    QCOMPARE(constantValue(html, QStringLiteral("MODEL_ID")), value);
    QCOMPARE(constantValue(html, QStringLiteral("CAMERA_PREFS")), value);
    // SERVER is written after the token and the model, so this also shows that the script's later
    // constants are intact.
    QCOMPARE(constantValue(html, QStringLiteral("SERVER")), QStringLiteral("http://127.0.0.1:8712"));
    // ...and the document its shape: as many script elements as with plain values.
    const QString plain = QString::fromUtf8(StreamPage::buildHtml(sampleValues()));
    // Counts opening and closing tags in any letter case, as an HTML parser matches them.
    static const QRegularExpression scriptTag(QStringLiteral("<(/?)script"), QRegularExpression::CaseInsensitiveOption);
    QCOMPARE(html.count(scriptTag), plain.count(scriptTag));
    QVERIFY(!html.contains(QStringLiteral("<!--")));
}

void StreamPageTest::hudScriptIsSafe()
{
    // One engine serves the whole test: els is a global in it, so the later evaluations read what
    // the badge script wrote.
    QJSEngine engine;
    // A stand-in document with the two badges.
    engine.evaluate(QStringLiteral("var els = { hudCredits: { style: {} }, hudRemain: { style: {} } };"
                                   "var document = { getElementById: function (id) { return els[id] || null; } };"));
    // Holds both a quote that could end the string and a tag that could end a script.
    const QString credits = QStringLiteral("152 cr'</script>");
    const QJSValue result = engine.evaluate(StreamPage::hudScript(credits, QStringLiteral("⏳ 01:16 left")));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    QCOMPARE(engine.evaluate(QStringLiteral("els.hudCredits.textContent")).toString(), credits);
    QCOMPARE(engine.evaluate(QStringLiteral("els.hudRemain.textContent")).toString(), QStringLiteral("⏳ 01:16 left"));
    // Text for the remaining time must also make its badge visible.
    QCOMPARE(engine.evaluate(QStringLiteral("els.hudRemain.style.display")).toString(), QStringLiteral("inline-block"));
    // The engine knows nothing of HTML and would accept a raw closing tag, so the script's text is
    // checked as well.
    QVERIFY(!StreamPage::hudScript(credits, {}).contains(QStringLiteral("</script")));
}

QTEST_GUILESS_MAIN(StreamPageTest)
#include "stream_page_test.moc"
