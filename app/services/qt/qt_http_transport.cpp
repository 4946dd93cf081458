#include "app/services/qt/qt_http_transport.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <optional>

#ifndef QT_NO_SSL
#include <QSslConfiguration>
#include <QSslSocket>
#endif

namespace korvalt {

namespace {

constexpr qint64 kReadBufferBytes = 512 * 1024;

QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A quoted header parameter: quotes and line breaks cannot be allowed to end the value early
// or start a header of their own.
QByteArray quoted(const std::string& text) {
    QByteArray out = bytes(text);
    out.replace('"', "%22");
    out.replace('\r', "");
    out.replace('\n', "");
    return '"' + out + '"';
}

QHttpMultiPart* buildMultipart(const std::vector<HttpFormPart>& parts) {
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& p : parts) {
        QHttpPart part;
        QByteArray disposition = "form-data; name=" + quoted(p.name);
        if (p.fileName) {
            disposition += "; filename=" + quoted(*p.fileName);
            part.setRawHeader("Content-Type",
                              bytes(p.contentType.value_or("application/octet-stream")));
        }
        part.setRawHeader("Content-Disposition", disposition);
        part.setBody(bytes(p.body));
        multipart->append(part);
    }
    return multipart;
}

}  // namespace

QNetworkAccessManager& QtHttpTransport::sharedManager() {
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        shared = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *shared;
}

QtHttpTransport::QtHttpTransport(QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent), manager_(manager != nullptr ? manager : &sharedManager()) {}

QtHttpTransport::~QtHttpTransport() {
    const auto replies = pending_.keys();
    pending_.clear();
    for (QNetworkReply* reply : replies) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void QtHttpTransport::post(std::function<void()> task) {
    // Bound to this object: a task still queued when the transport goes is dropped.
    QTimer::singleShot(0, this, std::move(task));
}

void QtHttpTransport::send(HttpRequest request, HttpCallback done) {
    const QUrl url = QUrl::fromEncoded(bytes(request.url), QUrl::StrictMode);
    if (!url.isValid() || manager_.isNull() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        post([done = std::move(done), text = request.url] {
            done(HttpTransportError(HttpTransportError::Kind::network,
                                    "Cannot send a request to " + text));
        });
        return;
    }
    QNetworkRequest qrequest(url);
    qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::SameOriginRedirectPolicy);
#ifndef QT_NO_SSL
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    qrequest.setSslConfiguration(tls);
#endif
    for (const auto& [name, value] : request.headers) {
        qrequest.setRawHeader(bytes(name), bytes(value));
    }
    if (!findHttpHeader(request.headers, "Accept-Encoding")) {
        // Named here, so Qt leaves the body encoded and HttpBodyDecoder decodes it.
        qrequest.setRawHeader("Accept-Encoding", "gzip");
    }

    QNetworkReply* reply = nullptr;
    const QByteArray method = bytes(request.method);
    if (!request.parts.empty()) {
        QHttpMultiPart* multipart = buildMultipart(request.parts);
        reply = manager_->sendCustomRequest(qrequest, method, multipart);
        multipart->setParent(reply);
    } else if (method == "GET" && request.body.empty()) {
        reply = manager_->get(qrequest);
    } else {
        reply = manager_->sendCustomRequest(qrequest, method, bytes(request.body));
    }

    // Qt stops reading the socket while this much waits unread, so what it holds besides the
    // body read so far stays one buffer.
    reply->setReadBufferSize(kReadBufferBytes);
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    Pending pending;
    pending.done = std::move(done);
    pending.timer = timer;
    pending.maxBodyBytes = request.maxBodyBytes;
    pending_.insert(reply, std::move(pending));
    if (request.maxBodyBytes > 0) {
        connect(reply, &QNetworkReply::metaDataChanged, this,
                [this, reply] { checkAnnouncedLength(reply); });
    }
    connect(reply, &QIODevice::readyRead, this, [this, reply] { readAvailable(reply); });
    connect(timer, &QTimer::timeout, this, [this, reply] {
        if (auto it = pending_.find(reply); it != pending_.end()) {
            it->timedOut = true;
            reply->abort();  // finishes the reply, which reports the time-out
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(request.deadline));
}

namespace {

QByteArray contentEncoding(QNetworkReply* reply) {
    return reply->rawHeader("Content-Encoding").trimmed();
}

// The Content-Length the server announced: the count of bytes as sent, before decoding.
std::optional<qint64> announcedLength(QNetworkReply* reply) {
    bool ok = false;
    const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok && length >= 0 ? std::optional<qint64>(length) : std::nullopt;
}

// Errors Qt derives from the status code itself: the answer is still a whole response.
bool isStatusError(QNetworkReply::NetworkError error, int status) {
    const int code = static_cast<int>(error);
    if (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError) {
        return true;
    }
    if (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError) {
        return true;
    }
    if (error == QNetworkReply::ProxyAuthenticationRequiredError) {
        return status == 407;
    }
    return error == QNetworkReply::ProtocolInvalidOperationError && status == 400;
}

// Statuses whose answers carry no body, whatever length they announce.
bool hasNoBody(int status) {
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

}  // namespace

void QtHttpTransport::checkAnnouncedLength(QNetworkReply* reply) {
    const auto it = pending_.find(reply);
    if (it == pending_.end() || it->tooLarge) {
        return;
    }
    const QByteArray encoding = contentEncoding(reply).toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        return;  // decoded sizes are only known while decoding
    }
    const auto length = announcedLength(reply);
    if (length && *length > static_cast<qint64>(it->maxBodyBytes)) {
        it->tooLarge = true;
        reply->abort();  // finishes the reply; `it` is gone after this
        return;
    }
    // Within the limit: the whole body is reserved at once instead of growing toward it.
    if (length && !hasNoBody(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())) {
        it->body->reserve(static_cast<std::size_t>(*length));
    }
}

void QtHttpTransport::readAvailable(QNetworkReply* reply) {
    const auto it = pending_.find(reply);
    if (it == pending_.end() || it->tooLarge || it->timedOut || it->undecodable) {
        return;
    }
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty()) {
        return;
    }
    if (!it->decoder) {
        it->decoder = std::make_shared<HttpBodyDecoder>(contentEncoding(reply).toStdString(),
                                                        it->maxBodyBytes);
    }
    it->rawBytes += static_cast<std::size_t>(chunk.size());
    const auto status = it->decoder->feed(
        std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())), *it->body);
    if (status == HttpBodyDecoder::Status::ok) {
        return;
    }
    if (status == HttpBodyDecoder::Status::tooLarge) {
        it->tooLarge = true;
    } else {
        it->undecodable = true;
    }
    reply->abort();  // finishes the reply; `it` is gone after this
}

void QtHttpTransport::finish(QNetworkReply* reply) {
    readAvailable(reply);  // what arrived with the end of the reply
    const auto it = pending_.find(reply);
    if (it == pending_.end()) {
        return;
    }
    Pending pending = std::move(*it);
    pending_.erase(it);
    pending.timer->stop();
    reply->deleteLater();

    using Kind = HttpTransportError::Kind;
    const auto fail = [&pending](Kind kind, std::string message) {
        pending.done(HttpTransportError(kind, std::move(message)));
    };
    if (pending.timedOut) {
        fail(Kind::timeout, "Deadline passed");
        return;
    }
    if (pending.tooLarge) {
        fail(Kind::tooLarge,
             "Answer larger than " + std::to_string(pending.maxBodyBytes) + " bytes");
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::InsecureRedirectError ||
        error == QNetworkReply::TooManyRedirectsError) {
        const std::string target = reply->rawHeader("Location").toStdString();
        fail(Kind::redirectRefused, error == QNetworkReply::InsecureRedirectError
                                        ? "Redirect to another server refused: " + target
                                        : "Redirect refused after too many redirects: " + target);
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        fail(Kind::network, reply->errorString().toStdString());
        return;
    }
    const auto decodingFailed = [&] {
        const HttpBodyDecoder& decoder = *pending.decoder;
        fail(Kind::incomplete,
             decoder.supported()
                 ? "Answer could not be decoded (" + decoder.name() + "): " + decoder.problem()
                 : "Answer in an unsupported content encoding: " + decoder.name());
    };
    if (pending.undecodable) {
        decodingFailed();
        return;
    }
    if (const auto length = announcedLength(reply);
        length && !hasNoBody(status.toInt()) && static_cast<qint64>(pending.rawBytes) < *length) {
        fail(Kind::incomplete, "Answer cut short: " + std::to_string(pending.rawBytes) + " of " +
                                   std::to_string(*length) + " bytes arrived");
        return;
    }
    if (error != QNetworkReply::NoError && !isStatusError(error, status.toInt())) {
        fail(Kind::incomplete, "Answer broken off: " + reply->errorString().toStdString());
        return;
    }
    if (pending.decoder && pending.decoder->finish() != HttpBodyDecoder::Status::ok) {
        decodingFailed();
        return;
    }
    HttpResponse response;
    response.status = status.toInt();
    response.reason =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray().toStdString();
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        response.headers.emplace_back(name.toStdString(), value.toStdString());
    }
    response.body = pending.body->take();
    pending.done(std::move(response));
}

}  // namespace korvalt
