#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace velmora {

// The one queue of snack bars for the whole window. Any page (or its state
// object in C++) calls show(); the one SnackBar element shows the messages
// one after another, each for `duration` ms or until dismissed. A few
// messages wait at most: when more pile up, the oldest waiting ones go.
class SnackQueue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(Kind kind READ kind NOTIFY currentChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)

public:
    // Info: surfaceRaised; Error: a danger background; Success: surfaceRaised
    // with a success outline and check mark (money that arrived).
    enum Kind { Info, Error, Success };
    Q_ENUM(Kind)

    static constexpr int defaultDurationMs = 4000;
    static constexpr int maxWaiting = 3;

    // The process-wide queue (what QML sees as the SnackQueue singleton).
    static SnackQueue *instance();
    static SnackQueue *create(QQmlEngine *, QJSEngine *);

    bool showing() const { return m_current.has_value(); }
    QString text() const { return m_current ? m_current->text : QString(); }
    Kind kind() const { return m_current ? m_current->kind : Info; }
    int duration() const { return m_duration; }
    void setDuration(int ms);
    int waiting() const { return int(m_waiting.size()); }

    Q_INVOKABLE void show(const QString &text, velmora::SnackQueue::Kind kind = Info);
    // Hides the message on screen now; the next one follows.
    Q_INVOKABLE void dismiss();
    // Forgets everything, shown and waiting (tests; signing out).
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void currentChanged();
    void durationChanged();

private:
    explicit SnackQueue(QObject *parent = nullptr);
    void showNext();

    struct Message {
        QString text;
        Kind kind = Info;
    };
    std::optional<Message> m_current;
    QList<Message> m_waiting;
    QTimer m_timer;
    int m_duration = defaultDurationMs;
};

} // namespace velmora
