/*
 * Serves the two calls behind a paid stream: a token request starts it and heartbeats bill it.
 * Both accept an access token or an API key and name the stream by user id alone, so the client
 * sends no stream id. The running state is kept in ctx.streaming, and the handlers turn its
 * outcomes into status codes and its thousandths into credits. A token request has to come first,
 * as a heartbeat without a running stream gets 409.
 */
#include "stream_routes.h"

#include "authenticator.h"
#include "credits.h"
#include "request_input.h"
#include "router.h"
#include "service_config.h"
#include "service_context.h"
#include "streaming.h"

#include <QDebug>
#include <QRegularExpression>

namespace velmora::service {

namespace {

using Presence = RequestInput::Presence;

// Checks the whole input before calling start(), so a refused request never leaves a stream
// running.
ApiResponse streamToken(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto principal = ctx.auth.authenticate(request, &failure, Authenticator::Accept::AccessTokenOrApiKey);
    if (!principal)
        return failure;
    const auto body = RequestInput::object(request, &failure, true);
    QString model, faceImage, prompt;
    // Base64 turns 3 bytes into 4 characters. For 10485760 bytes the whole-number division gives
    // 13981012, while the full encoding takes 13981016; the extra 8 covers the cut-off group and
    // its padding.
    const int maxFaceText = int(ctx.config.maxFaceImageBytes / 3 * 4 + 8);
    if (!body || !RequestInput::text(*body, QStringLiteral("model"), &model, &failure, Presence::Optional, 64)
        || !RequestInput::text(
            *body, QStringLiteral("face_image"), &faceImage, &failure, Presence::Optional, maxFaceText)
        || !RequestInput::text(*body, QStringLiteral("prompt"), &prompt, &failure, Presence::Optional, 2000))
        return failure;

    static const QRegularExpression modelPattern(QStringLiteral("^[A-Za-z0-9._:-]{1,64}$"));
    if (model.isEmpty())
        model = ctx.config.defaultModel;
    // Runs after the default is filled in, so the configured default has to fit the pattern too.
    // Only the form of the name is checked here, not whether such a model exists.
    if (!modelPattern.match(model).hasMatch())
        return ApiResponse::error(400, QStringLiteral("Unknown model."));
    if (!faceImage.isEmpty()) {
        // With this option a foreign character fails the decoding instead of being skipped, so a
        // data: prefix in front of the image is refused.
        const auto decoded
            = QByteArray::fromBase64Encoding(faceImage.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty())
            return ApiResponse::error(400, QStringLiteral("\"face_image\" must be a Base64 image."));
        // The text limit above is slightly generous: its 13981020 characters can hold 10485765
        // bytes, 5 over the maximum, so the decoded size is checked exactly.
        if (decoded.decoded.size() > ctx.config.maxFaceImageBytes) {
            return ApiResponse::error(413,
                QStringLiteral("The face image is too large (at most %1 MiB).")
                    .arg(ctx.config.maxFaceImageBytes / (1024 * 1024)));
        }
    }

    Streaming::Refusal refusal = Streaming::Refusal::None;
    qint64 balance = 0;
    const auto started = ctx.streaming.start(principal->userId, model, &refusal, &balance);
    if (!started) {
        // Only this refusal is the user's to solve, so it alone carries the balance; other
        // failures become a 500. By default the minimum of 20 credits at 2 per second pays for ten
        // seconds.
        if (refusal == Streaming::Refusal::NotEnoughCredits) {
            return ApiResponse::json(402,
                QJsonObject{
                    { QStringLiteral("error"),
                        QStringLiteral("Not enough credits. You need at least %1 credits "
                                       "to start streaming.")
                            .arg(ctx.config.minStreamCredits) },
                    { QStringLiteral("credits_remaining"), Credits::toJson(balance) },
                });
        }
        return ApiResponse::error(500, QStringLiteral("Could not start the stream. Try again."));
    }
    // With a developer's own key of the realtime service configured, the
    // client gets that key, so the stream really runs; billing is the same.
    const QString token = ctx.config.realtimeApiKey.isEmpty() ? started->token : ctx.config.realtimeApiKey;
    // Sends back the model actually used, which may be the default, and the interval at which the
    // client has to send heartbeats.
    return ApiResponse::json(200,
        QJsonObject{
            { QStringLiteral("token"), token },
            { QStringLiteral("credits_remaining"), Credits::toJson(started->balanceMilli) },
            { QStringLiteral("credits_per_second"), ctx.config.creditsPerSecond },
            { QStringLiteral("model"), model },
            { QStringLiteral("heartbeat_interval"), ctx.config.heartbeatIntervalSecs },
        });
}

ApiResponse heartbeat(ServiceContext &ctx, const ApiRequest &request)
{
    ApiResponse failure;
    const auto principal = ctx.auth.authenticate(request, &failure, Authenticator::Accept::AccessTokenOrApiKey);
    if (!principal)
        return failure;
    const Streaming::Beat beat = ctx.streaming.heartbeat(principal->userId);
    // Tested before active, so a failure to record is not reported as a stream that has ended.
    if (beat.failed)
        return ApiResponse::error(500, QStringLiteral("Could not record the heartbeat."));
    if (!beat.active) {
        return ApiResponse::json(409,
            QJsonObject{
                { QStringLiteral("error"),
                    QStringLiteral("No stream is running. Request a "
                                   "new stream token.") },
                { QStringLiteral("stop"), true },
                { QStringLiteral("credits_remaining"), Credits::toJson(beat.balanceMilli) },
            });
    }
    // A 200 can still carry stop as true, so the client must look at that field and not only at
    // the status.
    return ApiResponse::json(200,
        QJsonObject{
            { QStringLiteral("credits_remaining"), Credits::toJson(beat.balanceMilli) },
            { QStringLiteral("credits_billed"), Credits::toJson(beat.billedMilli) },
            { QStringLiteral("credits_per_second"), ctx.config.creditsPerSecond },
            { QStringLiteral("stop"), beat.stop },
        });
}

} // namespace

void StreamRoutes::install(Router &router, ServiceContext &ctx)
{
    // Checked once when the routes are installed, so the warning appears at that point and not
    // with each token. It names the setting but does not print the key.
    if (!ctx.config.realtimeApiKey.isEmpty()) {
        qWarning().noquote() << "velmora-service: every signed-in client gets the configured realtime API key as "
                                "its stream token (VELMORA_REALTIME_API_KEY / realtime_api_key). Use this on your "
                                "own machine only.";
    }
    router.add(
        "POST", QStringLiteral("/api/v1/stream/token/"), [&ctx](const ApiRequest &r) { return streamToken(ctx, r); });
    router.add(
        "POST", QStringLiteral("/api/v1/stream/heartbeat/"), [&ctx](const ApiRequest &r) { return heartbeat(ctx, r); });
}

} // namespace velmora::service
