#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// One section of a legal document. Bodies keep their line breaks: blank lines
// and bullet lines ("• " first) are shown as they are.
struct LegalSection {
    QString heading;
    QString body;
};

// A legal document built into the client: title, effective date, sections.
struct LegalDocument {
    QString title;
    QString effectiveDate;
    QList<LegalSection> sections;

    static LegalDocument termsOfUse();
    static LegalDocument privacyPolicy();
};

// The state of the legal documents dialog: which document is open, and
// whether the reader has scrolled (to within readToEndSlack pixels) to its
// end. The flag only ever turns on while the dialog is open; every opening
// starts with it off and the list at the top. Reading is never enforced:
// the dialog can always be closed.
class LegalDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString title READ title NOTIFY documentChanged)
    Q_PROPERTY(QString effectiveDate READ effectiveDate NOTIFY documentChanged)
    // [{heading, body}, ...] for the view's repeater.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY documentChanged)
    Q_PROPERTY(bool readToEnd READ readToEnd NOTIFY readToEndChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

public:
    static constexpr qreal readToEndSlack = 40.0;
    static inline const QString effectiveDateText = QStringLiteral("May 27, 2026");

    explicit LegalDialogState(QObject *parent = nullptr);

    QString title() const { return m_document.title; }
    QString effectiveDate() const { return m_document.effectiveDate; }
    QVariantList sections() const;
    bool readToEnd() const { return m_readToEnd; }
    bool isOpen() const { return m_isOpen; }

    Q_INVOKABLE void showTerms() { show(LegalDocument::termsOfUse()); }
    Q_INVOKABLE void showPrivacy() { show(LegalDocument::privacyPolicy()); }
    Q_INVOKABLE void close();
    // Run on every change of the list's scroll position: at or past the end
    // less readToEndSlack the document counts as read.
    Q_INVOKABLE void onScroll(qreal position, qreal maxExtent);

    void show(const LegalDocument &document);

Q_SIGNALS:
    void documentChanged();
    void readToEndChanged();
    void isOpenChanged();
    // Asks the view to put the list back at the top (a new opening).
    void scrollToTopRequested();
    void closed();

private:
    LegalDocument m_document;
    bool m_readToEnd = false;
    bool m_isOpen = false;
    bool m_resetting = false;
};

} // namespace velmora
