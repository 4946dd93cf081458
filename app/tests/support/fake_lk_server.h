#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/seams/http_transport.h"

class QTcpServer;
class QTcpSocket;

namespace korvalt {

// A stand-in for the personal-account server: HTTP/1.1 on 127.0.0.1 on the caller's event loop,
// one request per connection (Content-Length bodies, "Connection: close"), with the state the
// client's flows need: login codes, accounts and tokens, packages, memorial places with the
// overlap rule, and memorial tracks. The other answers come from the JSON files of a fixture
// folder. Tests can replace any route's answer, delay it or keep it silent, add routes, and read
// every request as it arrived.
class FakeLkServer final : public QObject {
    Q_OBJECT

  public:
    struct Request {
        std::string method;
        std::string rawPath;  // as sent, percent-encoding included
        HttpHeaders headers;
        std::string body;
        std::vector<HttpFormPart> parts;  // in order, for multipart/form-data bodies

        std::optional<std::string> header(std::string_view name) const {
            return findHttpHeader(headers, name);
        }
        std::optional<std::string> field(std::string_view name) const;
    };

    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        HttpHeaders extraHeaders;
        std::chrono::milliseconds delay{0};
        bool silent = false;  // never answers; the connection stays open

        static Reply json(int status, const Json& body);
        static Reply text(int status, std::string body, std::string contentType = "text/plain");
        static Reply silence() {
            Reply r;
            r.silent = true;
            return r;
        }
    };

    // Path parameters: the decoded text of each "{name}" segment of the route's pattern.
    using Params = std::map<std::string, std::string>;
    using Handler = std::function<Reply(const Request&, const Params&)>;

    // `fixtureDir` holds the JSON answers of the read-only routes.
    explicit FakeLkServer(std::string fixtureDir, QObject* parent = nullptr);
    ~FakeLkServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one.
    bool start(quint16 port = 0);
    quint16 port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:PORT"

    // A route matched on method and path segments; "{x}" matches one segment. A later route
    // with the same pattern replaces the earlier one.
    void addRoute(const std::string& method, const std::string& pattern, Handler handler);
    // The next answers of this route are `reply` (status and body, delay or silence), until
    // `clearInjection`.
    void inject(const std::string& method, const std::string& pattern, Reply reply);
    void clearInjection(const std::string& method, const std::string& pattern);

    // A login that tests can use without the e-mail flow.
    void addToken(const std::string& token, const std::string& userId);
    // The last code sent to this address.
    std::optional<std::string> loginCode(const std::string& email) const;
    void addMemorial(const Json& place);

    const std::vector<Request>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

  private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        Handler handler;
    };
    struct Connection;

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void dispatch(QTcpSocket* socket, Request request);
    void respond(QTcpSocket* socket, const Reply& reply);
    void installRoutes();
    // Null when the bearer names a known token; else the 401 answer.
    std::optional<Reply> checkBearer(const Request& request, std::string* userId) const;
    Reply fixture(const std::string& name) const;

    std::string fixtureDir_;
    QTcpServer* server_;
    QHash<QTcpSocket*, std::string> buffers_;
    std::vector<Route> routes_;
    std::map<std::string, Reply> injected_;  // "METHOD pattern"
    std::vector<Request> requests_;

    std::map<std::string, std::string> codes_;     // e-mail -> code
    std::map<std::string, std::string> accounts_;  // e-mail -> user id
    std::map<std::string, std::string> tokens_;    // token -> user id
    std::vector<Json> packages_;                   // with "ownerId" and "bytes" kept aside
    std::map<std::string, std::string> packageBytes_;
    std::vector<Json> memorials_;
    std::vector<Json> memorialTracks_;
    int nextId_ = 1;
};

}  // namespace korvalt
