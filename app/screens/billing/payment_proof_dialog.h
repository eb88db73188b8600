#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace velmora {

// The state of the payment proof dialog: the receipt image, the transaction
// hash and note, the message shown in the form, and the upload.
//
// The dialog calls begin() when it opens for a payment and close() when it
// goes away, however that happens (×, Done, Esc, a click outside). An upload
// that finishes after close() changes nothing, and one still retrying stops
// before its next attempt.
class PaymentProofDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString paymentId READ paymentId NOTIFY paymentIdChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(QString txHash READ txHash WRITE setTxHash NOTIFY txHashChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY notesChanged)

    // The attached image: a local file, or none.
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(QUrl imageUrl READ imageUrl NOTIFY imageChanged)
    // Its size in pixels as shown (after the camera's orientation), read from
    // the file's header, so the preview can be decoded at the size it shows.
    Q_PROPERTY(int imageWidth READ imageWidth NOTIFY imageChanged)
    Q_PROPERTY(int imageHeight READ imageHeight NOTIFY imageChanged)

    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // Where the message shows: under the attachment box while no image is
    // attached (the box's outline turns red too), in a box above the button
    // once one is.
    Q_PROPERTY(bool errorUnderBox READ errorUnderBox NOTIFY errorPlacementChanged)
    Q_PROPERTY(bool errorInForm READ errorInForm NOTIFY errorPlacementChanged)

    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadingChanged)
    Q_PROPERTY(bool done READ done NOTIFY doneChanged)

    // The upload's pacing in milliseconds (tests shorten them).
    Q_PROPERTY(int answerTimeout READ answerTimeout WRITE setAnswerTimeout NOTIFY timingChanged)
    Q_PROPERTY(int retryStep READ retryStep WRITE setRetryStep NOTIFY timingChanged)

public:
    static inline const QString noImageMessage = QStringLiteral("Please attach a screenshot or receipt first.");
    static inline const QString fallbackMessage = QStringLiteral("Upload failed. Please try again.");
    static inline const QString notAFileMessage
        = QStringLiteral("Drop an image file from this computer (JPG, PNG or WEBP).");

    explicit PaymentProofDialogState(QObject *parent = nullptr);

    QString paymentId() const { return m_paymentId; }
    bool isOpen() const { return m_open; }
    QString txHash() const { return m_txHash; }
    void setTxHash(const QString &text);
    QString notes() const { return m_notes; }
    void setNotes(const QString &text);
    bool hasImage() const { return !m_imagePath.isEmpty(); }
    QUrl imageUrl() const;
    QSize imageSize() const { return m_imageSize; }
    int imageWidth() const { return m_imageSize.width(); }
    int imageHeight() const { return m_imageSize.height(); }
    QString imagePath() const { return m_imagePath; }
    QString errorText() const { return m_errorText; }
    bool errorUnderBox() const { return !m_errorText.isEmpty() && !hasImage(); }
    bool errorInForm() const { return !m_errorText.isEmpty() && hasImage(); }
    bool uploading() const { return m_uploading; }
    bool done() const { return m_done; }
    int answerTimeout() const { return m_answerTimeout; }
    void setAnswerTimeout(int ms);
    int retryStep() const { return m_retryStep; }
    void setRetryStep(int ms);

    // A fresh form for the payment: no image, no texts, no message.
    Q_INVOKABLE void begin(const QString &paymentId);
    // The dialog has gone: the texts are released and late results dropped.
    Q_INVOKABLE void close();

    // The picker's choice (a file: URL or a path). While the dialog is open, a
    // readable JPEG, PNG or WEBP image of at most 10 MiB becomes the
    // attachment and clears the message; anything else keeps the attachment
    // as it was and says why.
    Q_INVOKABLE void pickImage(const QUrl &file);
    // Files dragged onto the attachment box: the first is taken as if it had
    // been picked, with the same checks. Anything but a local file (a web
    // address, say) is refused.
    Q_INVOKABLE void dropFiles(const QList<QUrl> &files);
    // Removes the attachment; the message stays.
    Q_INVOKABLE void removeImage();

    // Sends the proof (the view's button and Enter). One upload at a time.
    Q_INVOKABLE void submit();
    QCoro::Task<> submitProof();

Q_SIGNALS:
    void paymentIdChanged();
    void isOpenChanged();
    void txHashChanged();
    void notesChanged();
    void imageChanged();
    void errorTextChanged();
    void errorPlacementChanged();
    void uploadingChanged();
    void doneChanged();
    void timingChanged();
    // The service accepted a proof for this payment.
    void proofSent(const QString &paymentId);

private:
    void setImagePath(const QString &path);
    void setErrorText(const QString &text);
    void setUploading(bool uploading);
    void setDone(bool done);

    QString m_paymentId;
    bool m_open = false;
    // Counts the openings: an upload belongs to the one it started in.
    quint64 m_opening = 0;
    QString m_txHash;
    QString m_notes;
    QString m_imagePath;
    QSize m_imageSize;
    QString m_errorText;
    bool m_uploading = false;
    bool m_done = false;
    int m_answerTimeout = 60000;
    int m_retryStep = 600;
};

} // namespace velmora
