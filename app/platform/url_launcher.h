#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velmora {

// Opens web addresses in the default browser. Only https addresses with a
// host ever reach the system opener: an address from the service could
// otherwise name a local file, a network share or another program's scheme.
class UrlLauncher
{
public:
    enum class Result {
        Opened, // handed to the browser
        Failed, // a web address the system could not open
        Refused, // not an https address with a host (or not an address at all)
    };
    // What hands a URL to the system; true when it was opened.
    using Opener = std::function<bool(const QUrl &)>;

    // The parsed address when it is one the launcher opens, else nullopt.
    static std::optional<QUrl> browsable(const QString &text);
    static Result openInBrowser(const QString &text);

    // Replaces the system opener (tests); an empty function restores it.
    static void setOpener(Opener opener);
};

} // namespace velmora
