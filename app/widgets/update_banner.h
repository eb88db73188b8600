#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The state of the sidebar's update notice: the message shown under it after
// the browser could not be opened.
class UpdateBannerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    static inline const QString couldNotOpen = QStringLiteral("Could not open browser.");

    explicit UpdateBannerState(QObject *parent = nullptr);

    QString error() const { return m_error; }

    // Opens the download page in the default browser. An address that is not
    // https with a host is never handed on: it reads "Could not open browser.";
    // one the system fails to open names the address to visit by hand.
    Q_INVOKABLE void openDownloadPage(const QString &url);

Q_SIGNALS:
    void errorChanged();

private:
    void setError(const QString &error);

    QString m_error;
};

} // namespace velmora
