// The workspace frame's rules as tables: page title and active menu entry for
// a location, the avatar's initial, the plan badge and the balance line.
#include "screens/shell/main_shell.h"

#include <QJsonObject>
#include <QTest>

using namespace velmora;

namespace {
// value() needs a profile that parsed, so a row's JSON must be one that fromJson() accepts. The
// pro and default rows show that plan may be left out.
UserProfile userFrom(const QJsonObject &json)
{
    return UserProfile::fromJson(json).value();
}
} // namespace

// Qt Test runs each _data() slot first to fill a table, then calls the slot of the same name once
// per row. The slots share no members, so rows can be added or moved freely.
class ShellRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Title and highlight are separate columns because they follow different rules: a location may
    // have a title and no menu entry, as /keys does.
    void titleAndActiveEntry_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("active"); // the route of the highlighted entry, or empty

        QTest::newRow("dashboard") << "/dashboard"
                                   << "Dashboard"
                                   << "/dashboard";
        QTest::newRow("playground") << "/playground"
                                    << "Playground"
                                    << "/playground";
        QTest::newRow("billing") << "/billing"
                                 << "Billing"
                                 << "/billing";
        QTest::newRow("usage") << "/usage"
                               << "Usage"
                               << "/usage";
        QTest::newRow("change-password is Security") << "/change-password"
                                                     << "Security"
                                                     << "/change-password";
        QTest::newRow("keys: title, no entry") << "/keys"
                                               << "API Keys"
                                               << "";
        // A longer path still belongs to its entry when a slash follows the route:
        // /billing/history lights /billing.
        QTest::newRow("deeper path of an entry") << "/billing/history"
                                                 << "Billing"
                                                 << "/billing";
        // The title is a prefix match; the highlight needs the slash.
        QTest::newRow("prefix without slash") << "/billingX"
                                              << "Billing"
                                              << "";
        QTest::newRow("unknown") << "/nowhere"
                                 << ""
                                 << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("stream has no title") << "/stream"
                                             << ""
                                             << "";
    }
    void titleAndActiveEntry()
    {
        QFETCH(QString, location);
        QFETCH(QString, title);
        QFETCH(QString, active);
        // An unknown location must give an empty title, not a fallback text.
        QCOMPARE(MainShellState::_titleFor(location), title);
        QStringList activeRoutes;
        // Collects every route that matches instead of stopping at the first, so two entries lit
        // at once would fail the comparison too.
        for (const auto &item : MainShellState::navItems()) {
            if (MainShellState::isActiveEntry(location, item.route))
                activeRoutes.append(item.route);
        }
        // An empty column stands for an empty list, not for a list holding one empty string.
        QCOMPARE(activeRoutes, active.isEmpty() ? QStringList() : QStringList{ active });
    }

    void menuHasFiveEntriesInOrder()
    {
        QStringList labels;
        // Joining label and route lets one comparison check the number of entries, their order and
        // which route goes with which label.
        for (const auto &item : MainShellState::navItems())
            labels.append(item.label + u' ' + item.route);
        QCOMPARE(labels,
            QStringList({ "Dashboard /dashboard", "Playground /playground", "Billing /billing", "Usage /usage",
                "Security /change-password" }));
    }

    void initialLetter_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("initial");

        // The e-mail starts with another letter on purpose: A can come only from the username, so
        // the row proves which one wins.
        QTest::newRow("username") << "ann"
                                  << "zed@x.io"
                                  << "A";
        QTest::newRow("e-mail when no username") << ""
                                                 << "bob@x.io"
                                                 << "B";
        // With both strings empty there is no character to take, and the result is the fixed
        // letter U.
        QTest::newRow("neither") << ""
                                 << ""
                                 << "U";
        QTest::newRow("accented letter") << QString::fromUtf8("élodie") << "" << QString::fromUtf8("É");
        // A letter outside the basic plane is one character of two UTF-16 units.
        QTest::newRow("supplementary letter")
            << QString::fromUtf8("𐐨ini") << "" << QString::fromUtf8("𐐀"); // Deseret small/capital long i
        // An emoji has no upper case and fills two UTF-16 units, so taking just the first unit
        // would leave half a character.
        QTest::newRow("emoji kept whole") << QString::fromUtf8("😀joy") << "" << QString::fromUtf8("😀");
        QTest::newRow("digit") << "7even"
                               << ""
                               << "7";
    }
    void initialLetter()
    {
        QFETCH(QString, username);
        QFETCH(QString, email);
        QFETCH(QString, initial);
        QCOMPARE(MainShellState::initialLetter(username, email), initial);
    }

    // The optional user travels as a flag and a JSON object; the object is ignored when the flag
    // is false.
    void planAndBalance_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("balance");

        QTest::newRow("no user") << false << QJsonObject() << "FREE"
                                 << "0s";
        // Two credits buy one second and the odd credit is dropped: 121 gives 60 whole seconds,
        // shown as 1m 00s with padded seconds. In the next row 5000 gives 2500 seconds, which is
        // 41m 40s.
        QTest::newRow("default plan") << true << QJsonObject{ { "credits", 121 } } << "FREE"
                                      << "1m 00s";
        QTest::newRow("pro") << true << QJsonObject{ { "plan", "pro" }, { "credits", 5000 } } << "PRO"
                             << "41m 40s";
    }
    void planAndBalance()
    {
        QFETCH(bool, signedIn);
        QFETCH(QJsonObject, user);
        QFETCH(QString, plan);
        QFETCH(QString, balance);
        // userFrom() runs only for a signed-in row, so the empty object of the first row is never
        // parsed.
        const std::optional<UserProfile> who = signedIn ? std::optional(userFrom(user)) : std::nullopt;
        QCOMPARE(MainShellState::planBadge(who), plan);
        QCOMPARE(MainShellState::balanceText(who), balance);
    }
};

// The guiless main starts no GUI application, so these rules must stay free of widgets and fonts.
// The .moc include is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ShellRulesTest)
#include "shell_rules_test.moc"
