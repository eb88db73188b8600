/*
 * Holds the proof form for one payment at a time and uploads it in a coroutine. begin() and
 * close() advance a counter that submitProof() notes before it waits; an answer is applied only if
 * the dialog is still in that same opening. The private setters signal real changes only, and
 * those for the image and the message also work out whether the message has moved between its two
 * places.
 */
#include "screens/billing/payment_proof_dialog.h"

#include "platform/image_file.h"
#include "services/api_service.h"

#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace velmora {

namespace {

// A value of the result map as a message; empty when it says nothing.
QString messageOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().trimmed();
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Up to 17 significant digits identify a double exactly, and a whole number such as 413 prints
    // without a decimal point.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null and undefined end here, so the caller moves on to its next source.
    return {};
}

} // namespace

PaymentProofDialogState::PaymentProofDialogState(QObject *parent)
    : QObject(parent)
{ }

void PaymentProofDialogState::setTxHash(const QString &text)
{
    if (m_txHash == text)
        return;
    m_txHash = text;
    Q_EMIT txHashChanged();
}

void PaymentProofDialogState::setNotes(const QString &text)
{
    if (m_notes == text)
        return;
    m_notes = text;
    Q_EMIT notesChanged();
}

QUrl PaymentProofDialogState::imageUrl() const
{
    return m_imagePath.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_imagePath);
}

void PaymentProofDialogState::setAnswerTimeout(int ms)
{
    // Zero is refused here, while setRetryStep accepts it as a retry without a pause step.
    if (m_answerTimeout == ms || ms <= 0)
        return;
    m_answerTimeout = ms;
    Q_EMIT timingChanged();
}

void PaymentProofDialogState::setRetryStep(int ms)
{
    if (m_retryStep == ms || ms < 0)
        return;
    m_retryStep = ms;
    Q_EMIT timingChanged();
}

void PaymentProofDialogState::begin(const QString &paymentId)
{
    // Advanced even when the dialog is already open, so an upload begun for the previous form
    // cannot touch this one.
    ++m_opening;
    if (m_paymentId != paymentId) {
        m_paymentId = paymentId;
        Q_EMIT paymentIdChanged();
    }
    setTxHash({});
    setNotes({});
    setImagePath({});
    setErrorText({});
    // A superseded upload returns without clearing this flag; left set, it would make
    // submitProof() refuse the new form.
    setUploading(false);
    setDone(false);
    if (!m_open) {
        m_open = true;
        Q_EMIT isOpenChanged();
    }
}

void PaymentProofDialogState::close()
{
    if (!m_open)
        return;
    // Cuts off a running upload. The image, the message and the done flag stay until the next
    // begin().
    ++m_opening;
    m_open = false;
    setTxHash({});
    setNotes({});
    setUploading(false);
    Q_EMIT isOpenChanged();
}

void PaymentProofDialogState::pickImage(const QUrl &file)
{
    if (!m_open)
        return;
    // Checked now so that a wrong file is refused at once; the upload checks
    // it again before every request.
    const auto image = ImageFile::read(file);
    if (!image) {
        setErrorText(image.error().message);
        return;
    }
    setImagePath(image->path);
    setErrorText({});
}

void PaymentProofDialogState::dropFiles(const QList<QUrl> &files)
{
    if (!m_open)
        return;
    // Only the first entry decides: a web address followed by a local file is refused.
    if (files.isEmpty() || !files.first().isLocalFile()) {
        setErrorText(notAFileMessage);
        return;
    }
    pickImage(files.first());
}

void PaymentProofDialogState::removeImage()
{
    setImagePath({});
}

void PaymentProofDialogState::submit()
{
    submitProof();
}

QCoro::Task<> PaymentProofDialogState::submitProof()
{
    // Once a proof is accepted, m_done blocks another until begin() resets it.
    if (!m_open || m_uploading || m_done)
        co_return;
    if (!hasImage()) {
        setErrorText(noImageMessage);
        co_return;
    }
    // Set before the wait, so a second submit during the upload returns at the guard above.
    setUploading(true);
    setErrorText({});

    // The dialog object may be destroyed during the wait. The pointer then turns null, and
    // stillHere tests it before reading any member.
    QPointer self(this);
    const quint64 opening = m_opening;
    const auto stillHere = [self, opening] { return self && self->m_open && self->m_opening == opening; };
    ApiService::ProofUploadOptions options;
    options.answerTimeout = std::chrono::milliseconds(m_answerTimeout);
    options.retryStep = std::chrono::milliseconds(m_retryStep);
    options.keepGoing = stillHere;
    const QJsonObject result = co_await ApiService::instance().submitPaymentProof(
        m_imagePath, m_notes.trimmed(), m_paymentId, m_txHash.trimmed(), options);
    if (!stillHere())
        co_return; // the dialog has closed (or opened anew) meanwhile

    // A missing or non-numeric status reads as 0 and is handled as a failure.
    const int status = result.value(u"statusCode").toInt();
    if (status == 200 || status == 201 || status == 202) {
        // Done is set before uploading is cleared, so no signal handler sees a form that looks
        // ready to send again.
        setDone(true);
        setUploading(false);
        Q_EMIT proofSent(m_paymentId);
        co_return;
    }
    setUploading(false);
    // An error of blanks only is trimmed to nothing, so detail gets its turn, then the fallback
    // message.
    QString message = messageOf(result.value(u"error"));
    if (message.isEmpty())
        message = messageOf(result.value(u"detail"));
    setErrorText(message.isEmpty() ? fallbackMessage : message);
}

void PaymentProofDialogState::setImagePath(const QString &path)
{
    if (m_imagePath == path)
        return;
    // Placement depends on both image and message, so it is noted before the change and compared
    // after it.
    const bool underBox = errorUnderBox();
    const bool inForm = errorInForm();
    m_imagePath = path;
    m_imageSize = QSize();
    if (!path.isEmpty()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        m_imageSize = reader.size();
        // size() gives the stored size, before rotation. The bit is set in each quarter-turn
        // transformation, mirrored or not, so a stored 4000 x 3000 becomes 3000 x 4000.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            m_imageSize.transpose();
    }
    Q_EMIT imageChanged();
    if (underBox != errorUnderBox() || inForm != errorInForm())
        Q_EMIT errorPlacementChanged();
}

void PaymentProofDialogState::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    const bool underBox = errorUnderBox();
    const bool inForm = errorInForm();
    m_errorText = text;
    Q_EMIT errorTextChanged();
    if (underBox != errorUnderBox() || inForm != errorInForm())
        Q_EMIT errorPlacementChanged();
}

void PaymentProofDialogState::setUploading(bool uploading)
{
    if (m_uploading == uploading)
        return;
    m_uploading = uploading;
    Q_EMIT uploadingChanged();
}

void PaymentProofDialogState::setDone(bool done)
{
    if (m_done == done)
        return;
    m_done = done;
    Q_EMIT doneChanged();
}

} // namespace velmora
