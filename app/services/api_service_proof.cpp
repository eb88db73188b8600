#include "platform/image_file.h"
#include "services/api_service.h"
#include "services/url_path.h"
#include "utils/logging.h"

#include <QDebug>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QRandomGenerator>

#include <QCoro/QCoroTimer>

namespace velmora {

namespace {

const QString timedOutMessage = QStringLiteral("Upload timed out. Your connection may be slow — please try again.");

QJsonObject failure(const QString &message)
{
    return QJsonObject{ { QStringLiteral("statusCode"), 0 }, { QStringLiteral("error"), message } };
}

QHttpPart textPart(const QByteArray &name, const QString &value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value.toUtf8());
    return part;
}

// A decoded JSON value as a line of text: strings as they are, numbers and
// words as written, arrays and objects as compact JSON.
QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QStringLiteral("null");
    }
}

} // namespace

QString ApiService::generateIdempotencyKey()
{
    QByteArray bytes(16, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

QJsonObject ApiService::safeParseBody(const HttpResponse &response)
{
    const QString text = response.text().trimmed();
    const QString status = QString::number(response.status);
    if (text.isEmpty())
        return { { QStringLiteral("error"), QStringLiteral("Server returned status %1 with no body.").arg(status) } };
    const auto value = response.json();
    if (!value)
        return { { QStringLiteral("error"), QStringLiteral("Server error (%1): %2").arg(status, text.left(120)) } };
    if (value->isObject())
        return value->toObject();
    return { { QStringLiteral("detail"), textForm(value.value()) } };
}

QCoro::Task<QJsonObject> ApiService::submitPaymentProof(
    QString imagePath, QString notes, QString paymentId, QString txHash)
{
    co_return co_await submitPaymentProof(imagePath, notes, paymentId, txHash, ProofUploadOptions());
}

QCoro::Task<QJsonObject> ApiService::submitPaymentProof(
    QString imagePath, QString notes, QString paymentId, QString txHash, ProofUploadOptions options)
{
    if (paymentId.trimmed().isEmpty() || !isPathSegment(paymentId))
        co_return failure(QStringLiteral("This payment has no valid id, so no proof can be sent for it."));

    const QString path = QStringLiteral("/auth/payments/") + pathSegment(paymentId) + QStringLiteral("/proof/");
    // One key for every request of this call: a retry after an answer that was
    // lost on the way must not leave a second proof.
    const HeaderList headers{ { "Idempotency-Key", generateIdempotencyKey().toLatin1() } };
    // The file is read and checked again for every request, before anything is
    // sent: a file that went missing or changed into something else is refused.
    const ServiceConnection::FormFactory makeForm = [imagePath, notes, txHash]() -> ApiResult<QHttpMultiPart *> {
        auto image = ImageFile::read(imagePath);
        if (!image)
            return image.error();
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        if (!txHash.isEmpty())
            form->append(textPart("tx_hash", txHash));
        if (!notes.isEmpty())
            form->append(textPart("notes", notes));
        QHttpPart file;
        // A name of our own: the user's file name (and what it may say about
        // them or their folders) never leaves the machine.
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"proof_image\"; filename=\"proof.%1\"").arg(image->extension()));
        file.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        file.setBody(image->bytes);
        form->append(file);
        return form;
    };
    const auto stopped = [&options] { return options.keepGoing && !options.keepGoing(); };

    for (int attempt = 1;; ++attempt) {
        const auto response = co_await m_connection.multipart(path, headers, makeForm, options.answerTimeout);
        if (response) {
            // The HTTP status decides; the body cannot overwrite it.
            QJsonObject result{ { QStringLiteral("statusCode"), response->status } };
            const QJsonObject body = safeParseBody(response.value());
            for (auto it = body.begin(); it != body.end(); ++it) {
                if (it.key() != u"statusCode")
                    result.insert(it.key(), it.value());
            }
            co_return result;
        }

        const ApiError &error = response.error();
        const bool timedOut = error.kind == ApiError::Kind::Timeout;
        if (!timedOut && !error.isConnectionFailure())
            co_return failure(error.message); // the file, or anything else a retry cannot mend
        qCDebug(lcService).noquote() << "Proof upload attempt" << attempt << "of" << proofUploadAttempts
                                     << "failed:" << error.message;
        if (attempt == proofUploadAttempts)
            co_return failure(timedOut ? timedOutMessage : error.message);
        if (stopped())
            co_return failure(QStringLiteral("The upload was stopped."));
        co_await QCoro::sleepFor(options.retryStep * attempt);
        if (stopped())
            co_return failure(QStringLiteral("The upload was stopped."));
    }
}

} // namespace velmora
