#include "app/services/qt/qt_http_transport.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <chrono>

#ifndef QT_NO_SSL
#include <QSslConfiguration>
#include <QSslSocket>
#endif

namespace korvalt {

namespace {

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

    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    pending_.insert(reply, Pending{std::move(done), timer, false, false, request.maxBodyBytes});
    if (request.maxBodyBytes > 0) {
        // Stops a body that grows past the caller's limit before it is all in memory.
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this, reply](qint64 received, qint64 total) {
                    const auto it = pending_.find(reply);
                    if (it == pending_.end() || it->tooLarge) {
                        return;
                    }
                    const auto limit = static_cast<qint64>(it->maxBodyBytes);
                    if (received > limit || total > limit) {
                        it->tooLarge = true;
                        reply->abort();
                    }
                });
    }
    connect(timer, &QTimer::timeout, this, [this, reply] {
        if (auto it = pending_.find(reply); it != pending_.end()) {
            it->timedOut = true;
            reply->abort();  // finishes the reply, which reports the time-out
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(request.deadline));
}

void QtHttpTransport::finish(QNetworkReply* reply) {
    const auto it = pending_.find(reply);
    if (it == pending_.end()) {
        return;
    }
    Pending pending = std::move(*it);
    pending_.erase(it);
    pending.timer->stop();
    reply->deleteLater();

    if (pending.timedOut) {
        pending.done(HttpTransportError(HttpTransportError::Kind::timeout, "Deadline passed"));
        return;
    }
    const auto tooLarge = [&pending] {
        pending.done(HttpTransportError(
            HttpTransportError::Kind::tooLarge,
            "Answer larger than " + std::to_string(pending.maxBodyBytes) + " bytes"));
    };
    if (pending.tooLarge) {
        tooLarge();
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        pending.done(HttpTransportError(HttpTransportError::Kind::network,
                                        reply->errorString().toStdString()));
        return;
    }
    HttpResponse response;
    response.status = status.toInt();
    response.reason =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray().toStdString();
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        response.headers.emplace_back(name.toStdString(), value.toStdString());
    }
    response.body = reply->readAll().toStdString();
    if (pending.maxBodyBytes > 0 && response.body.size() > pending.maxBodyBytes) {
        tooLarge();
        return;
    }
    pending.done(std::move(response));
}

}  // namespace korvalt
