// The two built-in legal documents (headings, the support address where the
// texts send the reader, bullet lists) and the read-to-end rule of the dialog.
#include "app_config.h"
#include "widgets/legal_dialog.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmora;

// Lets a whole document be a column of the test table. The macro must stand outside every
// namespace and give the type's full name.
Q_DECLARE_METATYPE(velmora::LegalDocument)

class LegalDocumentsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void documents_data()
    {
        QTest::addColumn<LegalDocument>("document");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QList<int>>("sectionsNamingTheAddress"); // 1-based
        // One number for each section in order, zero where there is no list. In the terms only
        // section 4 has one, of five bullets.
        QTest::addColumn<QList<int>>("bulletsPerSection");
        QTest::addColumn<QString>("contactLead");

        QTest::newRow("terms") << LegalDocument::termsOfUse() << "Terms of Use"
                               << QStringList{ "1. Acceptance of Terms", "2. Eligibility", "3. Account Responsibility",
                                      "4. Permitted Use", "5. AI-Generated Content", "6. Credits and Payments",
                                      "7. Crypto Payments", "8. Service Availability", "9. Termination",
                                      "10. Limitation of Liability", "11. Governing Law", "12. Contact" }
                               << QList<int>{ 3, 12 } << QList<int>{ 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0 }
                               << "For questions about these Terms, contact us at:";
        QTest::newRow("privacy") << LegalDocument::privacyPolicy() << "Privacy Policy"
                                 << QStringList{ "1. Introduction", "2. Data We Collect", "3. How We Use Your Data",
                                        "4. Video and Image Processing", "5. Third-Party Services", "6. Data Retention",
                                        "7. Your Rights", "8. Security", "9. Cookies and Tracking",
                                        "10. Children's Privacy", "11. Changes to This Policy", "12. Contact" }
                                 << QList<int>{ 7, 10, 12 } << QList<int>{ 0, 6, 5, 0, 0, 0, 5, 0, 0, 0, 0, 0 }
                                 << "For any privacy-related questions or requests:";
    }
    void documents()
    {
        QFETCH(LegalDocument, document);
        QFETCH(QString, title);
        QFETCH(QStringList, headings);
        QFETCH(QList<int>, sectionsNamingTheAddress);
        QFETCH(QList<int>, bulletsPerSection);
        QFETCH(QString, contactLead);

        const QString email = QString::fromUtf8(config::supportEmail);
        // Every text contains the empty string, so an empty address would make the search below
        // succeed in all sections.
        QVERIFY(!email.isEmpty());
        QCOMPARE(document.title, title);
        QCOMPARE(document.effectiveDate, QStringLiteral("May 27, 2026"));

        QStringList actualHeadings;
        bool namesProduct = false;
        for (int i = 0; i < document.sections.size(); ++i) {
            const LegalSection &section = document.sections[i];
            actualHeadings.append(section.heading);
            const QString where = section.heading;
            QVERIFY2(!section.body.trimmed().isEmpty(), qPrintable(where));
            // The check takes any percent sign for a placeholder, so the texts themselves cannot
            // use one.
            QVERIFY2(!section.body.contains(QLatin1Char('%')), qPrintable(where)); // no placeholder left
            // Works both ways: the address must be in the sections listed and absent from the
            // rest. The table counts from 1, the loop from 0.
            QCOMPARE(section.body.contains(email), sectionsNamingTheAddress.contains(i + 1));
            // One mention anywhere in the document is enough, so this is gathered over the loop
            // and checked after it.
            namesProduct = namesProduct || section.body.contains(QStringLiteral("Velmora"));

            // Bullets: "• " first, the list set off from its introduction by a blank line.
            const QStringList lines = section.body.split(QLatin1Char('\n'));
            int bullets = 0;
            for (int l = 0; l < lines.size(); ++l) {
                if (!lines[l].startsWith(QStringLiteral("•")))
                    continue;
                // A line of just the bullet and its space has size 2 and is refused as an empty
                // item.
                QVERIFY2(lines[l].startsWith(QStringLiteral("• ")) && lines[l].size() > 2, qPrintable(where));
                if (bullets++ == 0)
                    QVERIFY2(l >= 2 && lines[l - 1].isEmpty() && !lines[l - 2].isEmpty(), qPrintable(where));
            }
            // value() gives 0 past the end of the list, so an extra section does not read out of
            // range; the comparison of headings then reports it.
            QCOMPARE(bullets, bulletsPerSection.value(i));
        }
        QCOMPARE(actualHeadings, headings);
        QVERIFY(namesProduct);
        // The last section must be exactly the lead, a line break and the address. The headings
        // have been compared by now, so there is a last section to read.
        QCOMPARE(document.sections.last().body, contactLead + QLatin1Char('\n') + email);
    }

    void readToEndRule()
    {
        LegalDialogState dialog;
        QSignalSpy readChanges(&dialog, &LegalDialogState::readToEndChanged);

        // This position lies far beyond the end and would count as read in an open dialog.
        dialog.onScroll(1000, 100); // closed: nothing to read
        QVERIFY(!dialog.readToEnd());

        dialog.showTerms();
        QVERIFY(dialog.isOpen());
        QCOMPARE(dialog.title(), QStringLiteral("Terms of Use"));
        QCOMPARE(dialog.sections().size(), 12);
        // Half a unit short of the 60 that count as the end, so the document is still unread.
        dialog.onScroll(59.5, 100);
        QVERIFY(!dialog.readToEnd());
        dialog.onScroll(60, 100); // exactly the end less 40
        QVERIFY(dialog.readToEnd());
        dialog.onScroll(0, 100); // back up: stays read
        QVERIFY(dialog.readToEnd());
        // Reaching the end signals once; scrolling back up neither undoes it nor signals again.
        QCOMPARE(readChanges.count(), 1);

        // Every opening starts unread, and putting the list back at the top
        // is not the reader's scrolling, even where it lands near the end.
        QSignalSpy closed(&dialog, &LegalDialogState::closed);
        dialog.close();
        QVERIFY(!dialog.isOpen());
        QCOMPARE(closed.count(), 1);
        // Closing a closed dialog does nothing, so whoever listens hears of each closing once.
        dialog.close();
        QCOMPARE(closed.count(), 1);

        QSignalSpy toTop(&dialog, &LegalDialogState::scrollToTopRequested);
        // Plays the view, which answers the request by moving to the top. The call comes back into
        // the dialog while showPrivacy() is still running, and with an end of 10 the position 0 is
        // already within 40 of it, so it would count as read if it were taken for the reader's
        // scrolling.
        connect(&dialog, &LegalDialogState::scrollToTopRequested, this, [&] { dialog.onScroll(0, 10); });
        dialog.showPrivacy();
        QCOMPARE(toTop.count(), 1);
        QVERIFY(dialog.isOpen());
        QCOMPARE(dialog.title(), QStringLiteral("Privacy Policy"));
        // The terms were read to the end earlier in this same object, so this also shows that the
        // mark does not carry over to the next document.
        QVERIFY(!dialog.readToEnd());
    }
};

QTEST_GUILESS_MAIN(LegalDocumentsTest)
#include "legal_documents_test.moc"
