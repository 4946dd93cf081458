#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

#include "app/services/http_body_decoder.h"
#include "base/seams/http_transport.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace korvalt {

// The HTTP seam over Qt's network stack, on the thread's event loop. Every request gets a timer
// for its whole deadline; TLS certificates are always verified; redirects are followed only to
// the same scheme, host and port, so credentials never travel to another origin (any other
// redirect fails as refused). Bodies are read as they arrive and stopped at the request's
// limit; an answer that breaks off after its status line is a failure, never a short success.
class QtHttpTransport final : public QObject, public HttpTransport {
    Q_OBJECT

  public:
    // Uses `manager` when given (it must outlive the transport), else the program's shared one.
    explicit QtHttpTransport(QNetworkAccessManager* manager = nullptr, QObject* parent = nullptr);
    // Requests still in flight are aborted; their callbacks are never called.
    ~QtHttpTransport() override;

    void send(HttpRequest request, HttpCallback done) override;
    void post(std::function<void()> task) override;

    // The one manager every transport shares by default, owned by the application object.
    static QNetworkAccessManager& sharedManager();

  private:
    struct Pending {
        HttpCallback done;
        QTimer* timer = nullptr;
        bool timedOut = false;
        bool tooLarge = false;
        bool undecodable = false;
        std::size_t maxBodyBytes = 0;
        // Read and decoded as it arrives, so Qt never holds more than one read buffer of it.
        // Shared, as the table of pending replies copies its entries.
        std::shared_ptr<HttpBodyBuffer> body = std::make_shared<HttpBodyBuffer>();
        std::size_t rawBytes = 0;  // as sent, before decoding
        std::shared_ptr<HttpBodyDecoder> decoder;
    };

    // Stops the reply at once when the announced length is over the limit.
    void checkAnnouncedLength(QNetworkReply* reply);
    void readAvailable(QNetworkReply* reply);
    void finish(QNetworkReply* reply);

    QPointer<QNetworkAccessManager> manager_;
    QHash<QNetworkReply*, Pending> pending_;
};

}  // namespace korvalt
