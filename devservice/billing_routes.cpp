/*
 * Serves the HTTP routes for credit packs, currencies, payment history, payment creation, payment
 * status and proof uploads. Apart from the pack list, a handler authenticates the caller first,
 * and payments are looked up under that user's id. The two POST handlers share a pattern around
 * the idempotency store: check the key, replay a stored answer if its scope matches, otherwise do
 * the work in newPayment() or acceptProof() and keep the result. History and status call
 * expireOverdue() before reading, so overdue payments are brought up to date first.
 */
#include "billing_routes.h"

#include "accounts.h"
#include "authenticator.h"
#include "billing.h"
#include "clock.h"
#include "credits.h"
#include "database.h"
#include "idempotency_store.h"
#include "multipart_parser.h"
#include "proof_store.h"
#include "request_input.h"
#include "router.h"
#include "service_config.h"
#include "service_context.h"

#include <QDebug>
#include <QJsonArray>

namespace velmora::service {

namespace {

using Presence = RequestInput::Presence;

// Needs no sign-in: the request is not looked at.
ApiResponse packs(ServiceContext &ctx, const ApiRequest &)
{
    QJsonArray list;
    for (const PackConfig &pack : ctx.config.packs)
        list.append(pack.toJson());
    return ApiResponse::json(200, list);
}

// The caller must be signed in, but who it is does not affect the list, so the principal is
// dropped.
ApiResponse currencies(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    if (!ctx.auth.authenticate(request, &failure))
        return failure;
    QJsonArray crypto;
    for (const CurrencyConfig &currency : ctx.config.currencies)
        crypto.append(currency.toPublicJson());
    // Prices are in US dollars; payment is in crypto only.
    const QJsonArray fiat{ QJsonObject{
        { QStringLiteral("id"), QStringLiteral("usd") }, { QStringLiteral("label"), QStringLiteral("US Dollar") } } };
    return ApiResponse::json(
        200, QJsonObject{ { QStringLiteral("crypto"), crypto }, { QStringLiteral("fiat"), fiat } });
}

ApiResponse history(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto principal = ctx.auth.authenticate(request, &failure);
    if (!principal)
        return failure;
    int page = 0, pageSize = 0;
    // Later steps rely on these bounds: a page_size of at least 1 keeps the total_pages division
    // away from zero, and a page of at least 1 keeps the offset from going negative.
    if (!RequestInput::queryInt(request, QStringLiteral("page"), 1, 1, 1000000, &page, &failure)
        || !RequestInput::queryInt(request, QStringLiteral("page_size"), 10, 1, 50, &pageSize, &failure))
        return failure;
    ctx.billing.expireOverdue();
    const Billing::Page found = ctx.billing.history(principal->userId, page, pageSize);
    QJsonArray results;
    for (const Payment &payment : found.results)
        results.append(payment.toJson());
    // total_pages rounds up: 21 payments at 10 per page give (21 + 9) / 10 = 3. With no payments 9
    // / 10 is 0, and max() raises it to 1.
    return ApiResponse::json(200,
        QJsonObject{
            { QStringLiteral("results"), results },
            { QStringLiteral("count"), found.count },
            { QStringLiteral("total_pages"), std::max(1, (found.count + pageSize - 1) / pageSize) },
            { QStringLiteral("page"), page },
            { QStringLiteral("page_size"), pageSize },
        });
}

// An unset wallet field goes out as null, not as an empty string.
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// A payment for a pack, once the caller and the idempotency key are settled.
ApiResponse newPayment(ServiceContext &ctx, qint64 userId, const QString &packId, const QString &currencyId)
{
    // Price and credits come from the configured pack, not from the client, which sends only the
    // ids. The currency is trimmed and lower-cased before the lookup, so " BTC " is looked up as
    // "btc"; the pack id is passed on unchanged.
    const PackConfig *pack = ctx.config.pack(packId);
    if (!pack)
        return ApiResponse::error(400, QStringLiteral("Unknown credit pack."));
    const CurrencyConfig *currency = ctx.config.currency(currencyId.trimmed().toLower());
    if (!currency)
        return ApiResponse::error(400, QStringLiteral("This currency is not accepted."));
    const auto payment = ctx.billing.create(userId, *pack, *currency);
    if (!payment)
        return ApiResponse::error(500, QStringLiteral("Could not create the payment. Try again."));
    qInfo().noquote() << "[Service] payment" << payment->publicId << "created for pack" << pack->id;
    // expires_at uses the same setting as expireOverdue(), so the time shown matches the one
    // applied: created at 12:00 with 3600 seconds, it says 13:00.
    return ApiResponse::json(201,
        QJsonObject{
            { QStringLiteral("payment_id"), payment->publicId },
            { QStringLiteral("status"), payment->status },
            { QStringLiteral("pack_id"), payment->packId },
            { QStringLiteral("pack_label"), payment->packLabel },
            { QStringLiteral("amount_usd"), payment->amountUsd },
            { QStringLiteral("currency"), payment->currency },
            { QStringLiteral("credits"), payment->credits },
            { QStringLiteral("wallet_address"), textOrNull(payment->walletAddress) },
            { QStringLiteral("wallet_label"), textOrNull(payment->walletLabel) },
            { QStringLiteral("wallet_network"), textOrNull(payment->walletNetwork) },
            { QStringLiteral("created_at"), Clock::iso(payment->createdAt) },
            { QStringLiteral("expires_at"), Clock::iso(payment->createdAt + ctx.config.paymentExpirySecs * 1000) },
        });
}

// The client sends an Idempotency-Key with each press of a price button: a
// repeat of that request (the network stack sends a POST again when its
// connection drops before the answer) gets the first answer, not a second payment.
ApiResponse createPayment(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto principal = ctx.auth.authenticate(request, &failure);
    if (!principal)
        return failure;
    // The key is optional. Without one nothing is looked up or stored, and a repeated request
    // creates another payment.
    const QByteArray key = request.header("idempotency-key").trimmed();
    if (!key.isEmpty() && !IdempotencyStore::isValidKey(key)) {
        return ApiResponse::error(400,
            QStringLiteral("The Idempotency-Key must be 8 to 128 letters, digits, "
                           "\"-\" or \"_\"."));
    }
    const auto body = RequestInput::object(request, &failure);
    QString packId, currencyId;
    if (!body || !RequestInput::text(*body, QStringLiteral("pack_id"), &packId, &failure, Presence::Required, 64)
        || !RequestInput::text(*body, QStringLiteral("currency"), &currencyId, &failure, Presence::Required, 64))
        return failure;
    // The scope ties the key to what was asked for: the same key with another pack or currency
    // gets a 422, not the earlier payment. The two-argument arg() fills both places in one pass,
    // so a "%2" inside packId stays plain text.
    const QString scope = QStringLiteral("payment:%1:%2").arg(packId, currencyId);
    if (!key.isEmpty()) {
        if (const auto stored = ctx.idempotency.find(principal->userId, QString::fromLatin1(key))) {
            if (stored->scope != scope)
                return ApiResponse::error(422, QStringLiteral("This Idempotency-Key was used for another request."));
            // The extra header goes on a copy and tells the client that this answer is a repeat.
            ApiResponse replay = stored->response;
            replay.withHeader("Idempotent-Replayed", "true");
            return replay;
        }
    }
    // A refusal from here is kept like a success, so repeating a request for an unknown pack with
    // the same key replays the 400. Answers returned earlier, such as for a bad body, are not
    // stored.
    const ApiResponse response = newPayment(ctx, principal->userId, packId, currencyId);
    // Kept for the key unless the failure was on our side (a repeat may then succeed).
    if (!key.isEmpty() && response.status < 500)
        ctx.idempotency.store(principal->userId, QString::fromLatin1(key), scope, response);
    return response;
}

ApiResponse paymentStatus(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto principal = ctx.auth.authenticate(request, &failure);
    if (!principal)
        return failure;
    ctx.billing.expireOverdue();
    const auto payment = ctx.billing.findOwned(principal->userId, request.params.value(0));
    if (!payment)
        return ApiResponse::error(404, QStringLiteral("Payment not found."));
    const auto user = ctx.accounts.byId(principal->userId);
    QJsonObject reply = payment->toJson();
    // toJson() already gives the pack's credits as credits_to_add; this reply carries them as
    // credits too. credits_balance is what the user holds now, or 0 if the account is not found.
    reply.insert(QStringLiteral("credits"), payment->credits);
    reply.insert(QStringLiteral("credits_balance"), Credits::toJson(user ? user->creditsMilli : 0));
    return ApiResponse::json(200, reply);
}

// The proof itself, once the caller and the idempotency key are settled.
ApiResponse acceptProof(ServiceContext &ctx, const ApiRequest &request, qint64 userId, const QString &publicId)
{
    const QByteArray boundary = MultipartParser::boundaryOf(request.header("content-type"));
    if (boundary.isEmpty())
        return ApiResponse::error(415, QStringLiteral("Send the proof as multipart/form-data."));
    QString parseError;
    const auto parts = MultipartParser::parse(request.body, boundary, &parseError);
    if (!parts)
        return ApiResponse::error(400, QStringLiteral("Malformed multipart body: %1.").arg(parseError));

    QString txHash, notes;
    // Points into parts, which must therefore stay alive and unchanged until the image is saved.
    // Parts with other names are ignored, and if a name comes twice the last one counts.
    const MultipartPart *image = nullptr;
    for (const MultipartPart &part : *parts) {
        if (part.name == QLatin1String("proof_image")) {
            image = &part;
        } else if (part.name == QLatin1String("tx_hash")) {
            // The length is checked after trimming, so blanks around the text do not count.
            txHash = QString::fromUtf8(part.data).trimmed();
            if (txHash.size() > 200)
                return ApiResponse::error(400, QStringLiteral("\"tx_hash\" is too long (at most 200 characters)."));
        } else if (part.name == QLatin1String("notes")) {
            notes = QString::fromUtf8(part.data).trimmed();
            if (notes.size() > 2000)
                return ApiResponse::error(400, QStringLiteral("\"notes\" is too long (at most 2000 characters)."));
        }
    }
    if (!image || image->data.isEmpty())
        return ApiResponse::error(
            400, QStringLiteral("Attach a screenshot or photo of the receipt as \"proof_image\"."));
    if (image->data.size() > ctx.config.maxProofImageBytes) {
        // The limit is shown in whole MiB: 5,242,880 bytes reads as 5.
        return ApiResponse::error(413,
            QStringLiteral("The image is too large (at most %1 MiB).")
                .arg(ctx.config.maxProofImageBytes / (1024 * 1024)));
    }
    // The type is judged from the image data alone; the file name and content type sent with the
    // part play no role.
    const QString type = ProofStore::imageType(image->data);
    if (type.isEmpty())
        return ApiResponse::error(415, QStringLiteral("The proof must be a JPG, PNG or WEBP image."));

    // The payment is looked up only after the upload has passed its checks, so a bad upload is
    // answered without a query here.
    const auto payment = ctx.billing.findOwned(userId, publicId);
    if (!payment)
        return ApiResponse::error(404, QStringLiteral("Payment not found."));
    if (!payment->isPending())
        return ApiResponse::error(409, QStringLiteral("This payment is no longer pending."));
    // With a limit of 3, a proof is taken while 2 are stored and refused once there are 3.
    if (ctx.billing.proofCount(payment->rowId) >= ctx.config.maxProofsPerPayment)
        return ApiResponse::error(409, QStringLiteral("This payment already has the most proofs it can take."));

    // The file comes first because the proof's row needs its name. If save() returns an empty
    // name, the || skips addProof(), so no proof is recorded without a file.
    const QString fileName = ctx.proofs.save(image->data, type);
    if (fileName.isEmpty() || !ctx.billing.addProof(payment->rowId, txHash, notes, fileName, image->data.size()))
        return ApiResponse::error(500, QStringLiteral("Could not store the proof. Try again."));
    qInfo().noquote() << "[Service] proof received for payment" << payment->publicId;
    // The status is given as a constant because payment was read before addProof() and may still
    // say waiting.
    return ApiResponse::json(201,
        QJsonObject{
            { QStringLiteral("detail"),
                QStringLiteral("Proof received. We will review your "
                               "payment shortly.") },
            { QStringLiteral("payment_id"), payment->publicId },
            { QStringLiteral("status"), Billing::kConfirming },
        });
}

ApiResponse submitProof(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto principal = ctx.auth.authenticate(request, &failure);
    if (!principal)
        return failure;
    const QString publicId = request.params.value(0);
    // The scope needs only the payment id from the path, so a repeat is answered before the upload
    // is parsed. The same key on the same payment therefore gets the first answer even if the
    // image differs.
    const QString scope = QStringLiteral("proof:") + publicId;
    const QByteArray key = request.header("idempotency-key").trimmed();
    if (!key.isEmpty()) {
        if (!IdempotencyStore::isValidKey(key)) {
            return ApiResponse::error(400,
                QStringLiteral("The Idempotency-Key must be 8 to 128 letters, digits, "
                               "\"-\" or \"_\"."));
        }
        if (const auto stored = ctx.idempotency.find(principal->userId, QString::fromLatin1(key))) {
            if (stored->scope != scope)
                return ApiResponse::error(422, QStringLiteral("This Idempotency-Key was used for another request."));
            ApiResponse replay = stored->response;
            replay.withHeader("Idempotent-Replayed", "true");
            return replay;
        }
    }
    const ApiResponse response = acceptProof(ctx, request, principal->userId, publicId);
    // The answer is kept for the key unless the failure was on our side (a repeat may then succeed).
    if (!key.isEmpty() && response.status < 500)
        ctx.idempotency.store(principal->userId, QString::fromLatin1(key), scope, response);
    return response;
}

} // namespace

// The handlers hold ctx by reference, so it must outlive the router's use of them. The {} segment
// of the status and proof paths is the payment's public id, which the handlers read as
// params.value(0).
void BillingRoutes::install(Router &router, ServiceContext &ctx)
{
    router.add("GET", QStringLiteral("/api/v1/auth/packs/"), [&ctx](const ApiRequest &r) { return packs(ctx, r); });
    router.add("GET", QStringLiteral("/api/v1/auth/payments/currencies/"),
        [&ctx](const ApiRequest &r) { return currencies(ctx, r); });
    router.add("GET", QStringLiteral("/api/v1/payments/"), [&ctx](const ApiRequest &r) { return history(ctx, r); });
    router.add("POST", QStringLiteral("/api/v1/auth/payments/create/"),
        [&ctx](const ApiRequest &r) { return createPayment(ctx, r); });
    router.add("GET", QStringLiteral("/api/v1/auth/{}/status/"),
        [&ctx](const ApiRequest &r) { return paymentStatus(ctx, r); });
    router.add("POST", QStringLiteral("/api/v1/auth/payments/{}/proof/"),
        [&ctx](const ApiRequest &r) { return submitProof(ctx, r); });
}

} // namespace velmora::service
