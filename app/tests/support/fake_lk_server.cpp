/*
 * Plays the account server for tests: an HTTP server on the loopback address that keeps its data
 * in memory. Bytes gather per socket until a request is complete, then it is parsed, recorded and
 * matched against the route table, and either an injected reply or the route's handler answers.
 * Handlers share the token, package and memorial containers and one id counter, while fixed
 * answers come from files in the fixture directory. Every answer that is sent ends its connection,
 * so a socket carries one request.
 */
#include "app/tests/support/fake_lk_server.h"

#include <zlib.h>
#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "base/iso8601.h"
#include "base/seams/clock.h"
#include "core/geo/haversine.h"
#include "core/kvt/zip_archive.h"

namespace korvalt {

namespace {

// 64 MiB, or 67108864 bytes. It is held against the buffer while the end of the head has not been
// seen, and against the declared body length afterwards.
constexpr std::size_t kMaxRequestBytes = 64 * 1024 * 1024;

// The phrase is only for people reading the status line. A status missing from the list is still
// sent with its number, so tests may use any code.
const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 422:
            return "Unprocessable Entity";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Unknown";
    }
}

std::string lower(std::string text) {
    // The parameter is unsigned because tolower is undefined for negative values, which a plain
    // char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// "/lk/kvt" gives {"lk", "kvt"} and "/" gives one empty segment. A trailing slash adds an empty
// segment too, so "/lk/kvt/" does not match the route "/lk/kvt".
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> out;
    std::size_t pos = 1;  // after the leading "/"
    while (pos <= path.size()) {
        // At the last segment find returns npos, and min turns that into the end of the path; the
        // next pos then lies past the end and stops the loop.
        const std::size_t end = std::min(path.find('/', pos), path.size());
        out.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

std::string percentDecoded(const std::string& text) {
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

// The value of `key="..."` (or unquoted) in a header such as Content-Disposition.
std::optional<std::string> headerParam(const std::string& header, const std::string& key) {
    // The scan starts at the first semicolon, which skips the leading value: in `form-data;
    // name="file"; filename="a.kvt"` the first pass reads name and the second filename. Names are
    // lowered before comparing, so key must be given in lower case.
    std::size_t pos = 0;
    while ((pos = header.find(';', pos)) != std::string::npos) {
        ++pos;
        const std::size_t eq = header.find('=', pos);
        if (eq == std::string::npos) {
            return std::nullopt;
        }
        const std::string name = lower(trim(header.substr(pos, eq - pos)));
        std::string value;
        std::size_t end = eq + 1;
        if (end < header.size() && header[end] == '"') {
            // A quoted value may itself contain semicolons, because the scan resumes behind the
            // closing quote. If that quote is missing, the rest of the header is taken as the
            // value.
            const std::size_t close = header.find('"', end + 1);
            value = header.substr(end + 1,
                                  close == std::string::npos ? std::string::npos : close - end - 1);
            end = close == std::string::npos ? header.size() : close + 1;
        } else {
            end = std::min(header.find(';', end), header.size());
            value = trim(header.substr(eq + 1, end - eq - 1));
        }
        if (name == key) {
            return value;
        }
        pos = end;
    }
    return std::nullopt;
}

HttpHeaders parseHeaderLines(const std::string& block) {
    HttpHeaders headers;
    std::size_t pos = 0;
    while (pos < block.size()) {
        std::size_t end = block.find("\r\n", pos);
        if (end == std::string::npos) {
            end = block.size();
        }
        const std::string line = block.substr(pos, end - pos);
        if (const auto colon = line.find(':'); colon != std::string::npos) {
            headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        }
        pos = end + 2;
    }
    return headers;
}

// Walks from delimiter to delimiter and turns what lies between into parts. For boundary B, the
// body "--B", headers, blank line, "abc", "--B--" gives one part with the body "abc". A part with
// no delimiter after it is left out.
std::vector<HttpFormPart> parseMultipart(const std::string& body, const std::string& boundary) {
    std::vector<HttpFormPart> parts;
    const std::string delimiter = "--" + boundary;
    std::size_t pos = body.find(delimiter);
    while (pos != std::string::npos) {
        pos += delimiter.size();
        if (body.compare(pos, 2, "--") == 0) {
            break;  // the closing delimiter
        }
        if (body.compare(pos, 2, "\r\n") == 0) {
            pos += 2;
        }
        // The line break before a delimiter belongs to the delimiter, not to the part. Searching
        // for both together keeps a line break that ends the uploaded file itself.
        const std::size_t next = body.find("\r\n" + delimiter, pos);
        if (next == std::string::npos) {
            break;
        }
        const std::string raw = body.substr(pos, next - pos);
        // The first blank line ends the part's headers. Later ones are payload, which matters for
        // binary files that happen to contain the same four bytes.
        const std::size_t split = raw.find("\r\n\r\n");
        const std::string headBlock = split == std::string::npos ? raw : raw.substr(0, split);
        HttpFormPart part;
        part.body = split == std::string::npos ? std::string() : raw.substr(split + 4);
        const HttpHeaders headers = parseHeaderLines(headBlock);
        const std::string disposition = findHttpHeader(headers, "Content-Disposition").value_or("");
        part.name = headerParam(disposition, "name").value_or("");
        part.fileName = headerParam(disposition, "filename");
        part.contentType = findHttpHeader(headers, "Content-Type");
        parts.push_back(std::move(part));
        // Skips just the line break, so pos stands on the delimiter again, as the top of the loop
        // expects.
        pos = next + 2;
    }
    return parts;
}

// Reads the real system clock, so tests cannot expect a fixed createdAt.
std::string nowIso() {
    return formatIsoUtc(SystemClock().nowUtc());
}

// An unknown accuracy leaves the key out instead of writing null, so clients can tell it by the
// key's absence.
Json placeJson(const std::string& id, const std::string& name, double lat, double lon,
               std::optional<double> accuracyM, bool hasPhoto) {
    Json place = Json::object();
    place["id"] = id;
    place["name"] = name;
    place["lat"] = lat;
    place["lon"] = lon;
    if (accuracyM) {
        place["accuracyM"] = *accuracyM;
    }
    place["hasPhoto"] = hasPhoto;
    return place;
}

// What the server reads out of a stored package for its list: the session's scenario, cubes,
// work mode and layers. A package it cannot read is listed with what the upload said.
void describePackage(Json& item, const std::string& bytes) {
    // Starts as null. If the package has no session.json, or that entry does not parse to an
    // object, it stays null and the item is returned unchanged by the check below.
    Json session;
    try {
        const ZipReader reader(bytes);
        for (std::size_t i = 0; i < reader.entryCount(); ++i) {
            if (reader.entry(i).name == "session.json") {
                const auto text = reader.read(i, 16u << 20);
                const auto parsed = text ? tryParseJson(*text) : std::nullopt;
                if (parsed && parsed->is_object()) {
                    session = *parsed;
                }
            }
        }
    } catch (const std::exception&) {
        return;
    }
    if (!session.is_object()) {
        return;
    }
    // Asking a non-object for a value throws, and the try block above no longer covers this. So
    // each level is checked to be an object before it is looked into, and a missing level becomes
    // an empty object.
    const Json scenario = session.value("scenario", Json::object());
    const Json progress =
        scenario.is_object() ? scenario.value("progress", Json::object()) : Json::object();
    if (scenario.is_object() && scenario.value("id", Json()).is_string()) {
        item["scenarioId"] = scenario["id"];
    }
    // Each field is copied only if it has the expected type, so a null or malformed value in the
    // session leaves the key out of the list entry.
    if (progress.is_object()) {
        if (progress.value("selectedCubeId", Json()).is_string()) {
            item["selectedCubeId"] = progress["selectedCubeId"];
        }
        if (progress.value("completedCubes", Json()).is_array()) {
            item["completedCubes"] = progress["completedCubes"];
        }
        if (progress.value("completed", Json()).is_boolean()) {
            item["scenarioCompleted"] = progress["completed"];
        }
    }
    if (session.value("workMode", Json()).is_string()) {
        item["workMode"] = session["workMode"];
    }
    const Json layers = session.value("layers", Json::object());
    const Json included =
        layers.is_object() ? layers.value("included", Json::array()) : Json::array();
    // A session that names no layers counts as an empty list: layersIncluded is [] and both flags
    // are false. Only an "included" that is present but not an array leaves all three keys out.
    if (included.is_array()) {
        item["layersIncluded"] = included;
        const auto has = [&](const char* name) {
            return std::find(included.begin(), included.end(), Json(name)) != included.end();
        };
        item["hasGps"] = has("gps");
        item["hasGeoref"] = has("georef");
    }
}

}  // namespace

// Returns the first part with that name, whether it is a plain field or a file. Requests that were
// not multipart have no parts, so every lookup on them gives nullopt.
std::optional<std::string> FakeLkServer::Request::field(std::string_view name) const {
    for (const auto& p : parts) {
        if (p.name == name) {
            return p.body;
        }
    }
    return std::nullopt;
}

FakeLkServer::Reply FakeLkServer::Reply::json(int status, const Json& body) {
    Reply r;
    r.status = status;
    r.body = body.dump();
    return r;
}

FakeLkServer::Reply FakeLkServer::Reply::text(int status, std::string body,
                                              std::string contentType) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

// The target goes into the extra headers as given, so a test can use a relative or an absolute
// location. The body is empty.
FakeLkServer::Reply FakeLkServer::Reply::redirect(int status, std::string location) {
    Reply r = text(status, "");
    r.extraHeaders = {{"Location", std::move(location)}};
    return r;
}

// Compresses the whole text in one pass, for tests that serve gzip bodies. If zlib cannot be set
// up, the result is an empty string.
std::string FakeLkServer::gzip(std::string_view plain) {
    z_stream z{};
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return {};
    }
    // deflateBound gives the largest size the output can reach, so the single call with Z_FINISH
    // below can complete. The string is then cut to the bytes actually written.
    std::string out(deflateBound(&z, static_cast<uLong>(plain.size())), '\0');
    // zlib's input pointer may be declared without const, hence the cast; deflate only reads from
    // it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Stores a package under the id already in item and returns the entry as the client may see it.
// The owner is added only to the stored copy. The bytes are described first, because they are
// moved into the map right after.
Json FakeLkServer::keepPackage(Json item, const std::string& userId, std::string bytes) {
    describePackage(item, bytes);
    packageBytes_[item["id"].get<std::string>()] = std::move(bytes);
    Json stored = item;
    stored["ownerId"] = userId;
    packages_.push_back(std::move(stored));
    return item;
}

// Puts a package into a user's list without a request, for tests that need one in place
// beforehand. It goes through the same storing step as an upload, so listing and download treat
// both alike; the returned id is the one to use in the download path.
std::string FakeLkServer::addPackage(const std::string& userId, const std::string& fileName,
                                     std::string bytes) {
    Json item = Json::object();
    item["id"] = "kvt-" + std::to_string(nextId_++);
    item["originalName"] = fileName;
    item["sizeBytes"] = bytes.size();
    item["packageKind"] = "semi";
    item["createdAt"] = nowIso();
    return keepPackage(std::move(item), userId, std::move(bytes))["id"].get<std::string>();
}

// The routes are installed here, so a test can replace them at once, but nothing is accepted until
// start is called. The listening socket is a child of this object and goes with it.
FakeLkServer::FakeLkServer(std::string fixtureDir, QObject* parent)
    : QObject(parent), fixtureDir_(std::move(fixtureDir)), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &FakeLkServer::onNewConnection);
    installRoutes();
}

FakeLkServer::~FakeLkServer() = default;

// Listens on the loopback address only. Port 0 lets the system pick a free one, which port() then
// reports; false means that the address could not be bound.
bool FakeLkServer::start(quint16 port) {
    return server_->listen(QHostAddress::LocalHost, port);
}

quint16 FakeLkServer::port() const {
    return server_->serverPort();
}

// Valid only after start has succeeded, since the port is 0 until the server listens.
std::string FakeLkServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port());
}

// A route with the same method and pattern gets the new handler and keeps its place; any other
// goes to the end. Since dispatch takes the first match, a later "/lk/kvt/x/download" would never
// be reached behind "/lk/kvt/{id}/download".
void FakeLkServer::addRoute(const std::string& method, const std::string& pattern,
                            Handler handler) {
    const auto segments = splitPath(pattern);
    for (auto& route : routes_) {
        if (route.method == method && route.segments == segments) {
            route.handler = std::move(handler);
            return;
        }
    }
    routes_.push_back(Route{method, segments, std::move(handler)});
}

// The key is the pattern as registered, placeholders included: "/me/assignments/{id}", not
// "/me/assignments/5". The reply is given to each matching request until it is cleared or
// replaced.
void FakeLkServer::inject(const std::string& method, const std::string& pattern, Reply reply) {
    injected_[method + " " + pattern] = std::move(reply);
}

void FakeLkServer::clearInjection(const std::string& method, const std::string& pattern) {
    injected_.erase(method + " " + pattern);
}

// Makes a token valid without the login exchange. Handlers behind the bearer check then see userId
// as the caller.
void FakeLkServer::addToken(const std::string& token, const std::string& userId) {
    tokens_[token] = userId;
}

// Gives the code a user would have received by mail. It is empty before a code was requested and
// again after a successful confirm, which uses the code up.
std::optional<std::string> FakeLkServer::loginCode(const std::string& email) const {
    const auto it = codes_.find(email);
    return it == codes_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Adds the place as it is, without the overlap check of the POST route. That route later reads id,
// name, lat and lon from it, so the object should carry all four.
void FakeLkServer::addMemorial(const Json& place) {
    memorials_.push_back(place);
}

void FakeLkServer::onNewConnection() {
    // Several connections may be waiting behind one signal, so the queue is emptied each time.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // An entry in buffers_ means that this socket's request has not been fully read. Reading
        // or refusing the request removes it, and later bytes on the socket are then ignored.
        buffers_.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            // This runs inside a signal of the socket itself, so deletion has to wait until
            // control is back in the event loop.
            socket->deleteLater();
        });
    }
}

// Runs for every piece that arrives and looks at the whole buffer from its start, returning early
// until the head and the full body are there. Nothing parsed is kept between calls, so it does not
// matter where the network splits the data.
void FakeLkServer::onReadyRead(QTcpSocket* socket) {
    const auto it = buffers_.find(socket);
    if (it == buffers_.end()) {
        return;  // the request of this connection was read already
    }
    it->append(socket->readAll().toStdString());
    const std::string& data = *it;
    const std::size_t headEnd = data.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        if (data.size() > kMaxRequestBytes) {
            buffers_.erase(it);
            respond(socket, Reply::json(413, {{"detail", "Request too large"}}));
        }
        return;
    }
    const std::size_t lineEnd = data.find("\r\n");
    const std::string requestLine = data.substr(0, lineEnd);
    Request request;
    request.headers = parseHeaderLines(data.substr(lineEnd + 2, headEnd - lineEnd - 2));
    // For "GET /lk/kvt HTTP/1.1" the spaces stand at 3 and 11, which gives the method "GET" and
    // the path "/lk/kvt". A query stays in rawPath, where tests and handlers can read it.
    const std::size_t sp1 = requestLine.find(' ');
    const std::size_t sp2 = requestLine.find(' ', sp1 + 1);
    request.method = requestLine.substr(0, sp1);
    request.rawPath = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);

    // With neither a length nor a transfer encoding the body counts as empty, as for a plain GET.
    std::size_t length = 0;
    if (const auto cl = request.header("Content-Length")) {
        length = static_cast<std::size_t>(std::stoull(*cl));
    } else if (request.header("Transfer-Encoding")) {
        // Chunked bodies are not decoded. Without this answer the request would be taken for one
        // with no body.
        buffers_.erase(it);
        respond(socket, Reply::json(411, {{"detail", "Content-Length required"}}));
        return;
    }
    // Refuses on the declared length, before the body is collected. It also keeps the sum in the
    // next check small enough not to overflow.
    if (length > kMaxRequestBytes) {
        buffers_.erase(it);
        respond(socket, Reply::json(413, {{"detail", "Request too large"}}));
        return;
    }
    // The 4 is the blank line after the head. With headEnd at 100 and a length of 10, the request
    // is complete at 114 bytes.
    if (data.size() < headEnd + 4 + length) {
        return;  // more to come
    }
    // data refers to the string inside the buffer entry, so the body must be copied out before the
    // entry is erased.
    request.body = data.substr(headEnd + 4, length);
    buffers_.erase(it);

    const std::string contentType = request.header("Content-Type").value_or("");
    // Only the start is compared, because the boundary follows the type. The boundary is read from
    // the original header, not the lowered copy, since its case matters.
    if (lower(contentType).rfind("multipart/form-data", 0) == 0) {
        if (const auto boundary = headerParam(contentType, "boundary")) {
            request.parts = parseMultipart(request.body, *boundary);
        }
    }
    dispatch(socket, std::move(request));
}

void FakeLkServer::dispatch(QTcpSocket* socket, Request request) {
    // Recorded before any matching, so requests() also shows those answered with 404, 401 or an
    // injected reply, in order of arrival.
    requests_.push_back(request);
    std::string path = request.rawPath;
    if (const auto q = path.find('?'); q != std::string::npos) {
        // The query is cut off for matching only; the request handed to the handler still has it.
        path.resize(q);
    }
    const auto segments = splitPath(path);
    for (const auto& route : routes_) {
        if (route.method != request.method || route.segments.size() != segments.size()) {
            continue;
        }
        Params params;
        bool match = true;
        for (std::size_t i = 0; i < segments.size() && match; ++i) {
            const std::string& want = route.segments[i];
            if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
                // The placeholder's name without braces becomes the key: "/lk/kvt/kvt-7/download"
                // gives id = "kvt-7". Decoding comes after the split, so an encoded slash stays
                // inside its value and adds no segment.
                params[want.substr(1, want.size() - 2)] = percentDecoded(segments[i]);
            } else {
                match = want == segments[i];
            }
        }
        if (!match) {
            continue;
        }
        // Rebuilds the registered pattern, because that is how inject names its target. An
        // injected reply replaces the handler entirely, so there is no token check and no change
        // to the stored data.
        std::string pattern;
        for (const auto& s : route.segments) {
            pattern += "/" + s;
        }
        if (const auto inj = injected_.find(request.method + " " + pattern);
            inj != injected_.end()) {
            respond(socket, inj->second);
        } else {
            respond(socket, route.handler(request, params));
        }
        return;
    }
    // A known path asked for with another method ends here too, as 404 and not 405.
    respond(socket, Reply::json(404, {{"detail", "Not Found"}}));
}

void FakeLkServer::respond(QTcpSocket* socket, const Reply& reply) {
    if (reply.silent) {
        // Nothing is written and the connection stays open, so the client waits until its own time
        // limit ends the request.
        return;
    }
    // Captures the reply by value, because with a delay it runs after the caller's reply is gone.
    auto send = [socket, reply] {
        std::string out =
            "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
        if (!reply.contentType.empty()) {
            out += "Content-Type: " + reply.contentType + "\r\n";
        }
        for (const auto& [name, value] : reply.extraHeaders) {
            out += name + ": " + value + "\r\n";
        }
        // Generated bodies get no length unless the test declares one; their end is then marked by
        // the closing connection. A declared length is sent as given, even if it differs from the
        // body, which lets a test play a cut-off download.
        const bool generated = reply.endless || reply.fillBytes > 0;
        if (!generated || reply.declaredLength) {
            out += "Content-Length: " +
                   std::to_string(reply.declaredLength.value_or(reply.body.size())) + "\r\n";
        }
        out += "Connection: close\r\n\r\n";
        out += reply.body;
        socket->write(out.data(), static_cast<qint64>(out.size()));
        if (generated) {
            streamFill(socket, reply);
        } else {
            // The socket closes only after the queued bytes have been sent, so the client still
            // gets the whole answer.
            socket->disconnectFromHost();
        }
    };
    if (reply.delay.count() > 0) {
        // With the socket as context, the timer does not fire once the socket has been deleted.
        QTimer::singleShot(reply.delay, socket, send);
    } else {
        send();
    }
}

// Sends filler after the body without building it in memory first. The lambda runs once directly
// and then after each write the socket reports, and the remaining count is shared because the
// connected copy must go on from where the first call stopped.
void FakeLkServer::streamFill(QTcpSocket* socket, const Reply& reply) {
    static constexpr qint64 kChunk = 64 * 1024;
    auto left = std::make_shared<std::size_t>(reply.fillBytes);
    const bool endless = reply.endless;
    auto topUp = [socket, left, endless] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        // Keeps a few chunks queued, so the client reads at full speed while the server holds
        // little.
        while (socket->bytesToWrite() < 4 * kChunk && (endless || *left > 0)) {
            // A fill of 100000 bytes goes out as 65536 and then 34464; an endless one sends full
            // chunks for as long as the client stays connected.
            const auto n = endless ? kChunk : std::min<qint64>(kChunk, qint64(*left));
            const QByteArray chunk(n, ' ');
            socket->write(chunk);
            if (!endless) {
                *left -= static_cast<std::size_t>(n);
            }
        }
        // The close waits for the queued chunks. Calls that arrive meanwhile stop at the state
        // check above, as the socket is no longer in the connected state.
        if (!endless && *left == 0) {
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}

std::optional<FakeLkServer::Reply> FakeLkServer::checkBearer(const Request& request,
                                                             std::string* userId) const {
    // An empty result means that the request may go on and userId has been set; otherwise the
    // result is the refusal to send. "Bearer " is seven characters long, so the token starts at
    // index 7.
    const std::string auth = request.header("Authorization").value_or("");
    if (auth.rfind("Bearer ", 0) == 0) {
        if (const auto it = tokens_.find(auth.substr(7)); it != tokens_.end()) {
            *userId = it->second;
            return std::nullopt;
        }
    }
    return Reply::json(401, {{"detail", "Invalid or missing token"}});
}

// Reads the file anew for each request. A missing one becomes a 500 that carries its name, so a
// failing test shows which fixture is wanted.
FakeLkServer::Reply FakeLkServer::fixture(const std::string& name) const {
    QFile file(QString::fromStdString(fixtureDir_ + "/" + name));
    if (!file.open(QIODevice::ReadOnly)) {
        return Reply::json(500, {{"detail", "Missing fixture " + name}});
    }
    return Reply::text(200, file.readAll().toStdString(),
                       name.ends_with(".json") ? "application/json" : "application/octet-stream");
}

void FakeLkServer::installRoutes() {
    // Every route but the login and the catalogue needs a known bearer token.
    auto authed =
        [this](std::function<Reply(const Request&, const Params&, const std::string&)> handler)
        -> Handler {
        // The handler is captured by value because the stored route outlives this function's
        // locals. It runs only for a known token and gets the user's id as its third argument.
        return [this, handler](const Request& request, const Params& params) {
            std::string userId;
            if (auto refusal = checkBearer(request, &userId)) {
                return *refusal;
            }
            return handler(request, params, userId);
        };
    };
    // For routes with a fixed answer: the parameters are ignored, so every sprint or competition
    // id gets the same file.
    auto fromFixture = [this](std::string name) {
        return [this, name](const Request&, const Params&, const std::string&) {
            return fixture(name);
        };
    };
    // Anything but a JSON object, including broken JSON or an empty body, becomes an empty object.
    // Handlers can then look up keys without checking the body first.
    auto bodyObject = [](const Request& request) {
        auto parsed = tryParseJson(request.body);
        return parsed && parsed->is_object() ? *parsed : Json::object();
    };

    // ---- login ----
    addRoute("POST", "/auth/email/request", [this, bodyObject](const Request& r, const Params&) {
        const Json body = bodyObject(r);
        if (!body.contains("email") || !body["email"].is_string()) {
            return Reply::json(422, {{"detail", "email required"}});
        }
        // The shared counter makes each code different: at 5 the code is 100005. A second request
        // for the same address replaces the earlier code.
        const std::string code = std::to_string(100000 + nextId_++);
        codes_[body["email"].get<std::string>()] = code;
        return Reply::json(200, {{"devToken", code}});
    });
    addRoute("POST", "/auth/email/confirm", [this, bodyObject](const Request& r, const Params&) {
        const Json body = bodyObject(r);
        const std::string email = body.value("email", "");
        const auto code = codes_.find(email);
        // An unknown address, a wrong code and a missing device id all get the same 400. Missing
        // keys read as empty strings.
        if (code == codes_.end() || body.value("token", "") != code->second ||
            body.value("deviceId", "").empty()) {
            return Reply::json(400, {{"detail", "Invalid or expired code"}});
        }
        // A code works once; confirming it a second time fails.
        codes_.erase(code);
        // The lookup creates an empty entry for a new address, which is then given an id. A later
        // login finds it filled, so the same address keeps its user and its packages.
        auto& userId = accounts_[email];
        if (userId.empty()) {
            userId = "user-" + std::to_string(nextId_++);
        }
        const std::string access = "at-" + std::to_string(nextId_++);
        tokens_[access] = userId;
        // The refresh token is only handed out. It is not entered in tokens_, so it is refused as
        // a bearer token.
        return Reply::json(200, {{"userId", userId},
                                 {"accessToken", access},
                                 {"refreshToken", "rt-" + std::to_string(nextId_++)}});
    });

    // ---- packages ----
    addRoute("GET", "/lk/kvt",
             authed([this](const Request&, const Params&, const std::string& userId) {
                 Json items = Json::array();
                 for (const auto& p : packages_) {
                     if (p["ownerId"] == userId) {
                         // Works on a copy, since the owner must stay in the stored entry for
                         // later requests but is not part of the answer.
                         Json item = p;
                         item.erase("ownerId");
                         items.push_back(item);
                     }
                 }
                 return Reply::json(200, {{"items", items}});
             }));
    addRoute("POST", "/lk/kvt",
             authed([this](const Request& r, const Params&, const std::string& userId) {
                 const auto file = std::find_if(r.parts.begin(), r.parts.end(),
                                                [](const auto& p) { return p.name == "file"; });
                 // A part named "file" without a file name is just a form field, and is refused
                 // like a missing one.
                 if (file == r.parts.end() || !file->fileName) {
                     return Reply::json(
                         422,
                         {{"detail",
                           {{"code", "file_required"}, {"message", "A file part is required"}}}});
                 }
                 Json item = Json::object();
                 item["id"] = "kvt-" + std::to_string(nextId_++);
                 if (auto title = r.field("title")) {
                     item["title"] = *title;
                 }
                 item["originalName"] = *file->fileName;
                 item["sizeBytes"] = file->body.size();
                 // Optional fields appear in the entry only if the upload sent them.
                 for (const char* key : {"osId", "sessionLogId", "assignmentId"}) {
                     if (auto v = r.field(key)) {
                         item[key] = *v;
                     }
                 }
                 item["packageKind"] = r.field("packageKind").value_or("full_run");
                 item["createdAt"] = nowIso();
                 return Reply::json(201, keepPackage(std::move(item), userId, file->body));
             }));
    addRoute("GET", "/lk/kvt/{id}/download",
             authed([this](const Request&, const Params& p, const std::string& userId) {
                 for (const auto& pkg : packages_) {
                     // The owner is compared as well, so another user's package gets the same 404
                     // as an id that does not exist.
                     if (pkg["id"] == p.at("id") && pkg["ownerId"] == userId) {
                         return Reply::text(200, packageBytes_[p.at("id")],
                                            "application/octet-stream");
                     }
                 }
                 return Reply::json(404, {{"detail", "Package not found"}});
             }));

    // ---- ISOM catalogue: no login ----
    addRoute("GET", "/isom/categories",
             [this](const Request&, const Params&) { return fixture("isom_categories.json"); });
    addRoute("GET", "/isom/symbols",
             [this](const Request&, const Params&) { return fixture("isom_symbols.json"); });
    addRoute("GET", "/isom/symbols/{code}/image", [this](const Request&, const Params& p) {
        Reply r = fixture("isom_symbol_" + p.at("code") + ".png");
        if (r.status != 200) {
            // A missing picture file would come back as 500. Here it means that the symbol has no
            // picture, so it is answered with 404.
            return Reply::json(404, {{"detail", "No picture"}});
        }
        // fixture labels everything that is not .json as a byte stream, so the image type has to
        // be set here.
        r.contentType = "image/png";
        return r;
    });

    // ---- assignments ----
    addRoute("GET", "/me/assignments", authed(fromFixture("assignments.json")));
    addRoute("GET", "/me/assignments/{id}",
             authed([this](const Request&, const Params& p, const std::string&) {
                 // The single assignment is looked up in the same file the list route sends, so
                 // the two agree. If that file is missing, its error body has no items and the
                 // answer is 404.
                 const Reply all = fixture("assignments.json");
                 for (const auto& a : Json::parse(all.body).value("items", Json::array())) {
                     if (a.value("id", "") == p.at("id")) {
                         return Reply::json(200, a);
                     }
                 }
                 return Reply::json(404, {{"detail", "Assignment not found"}});
             }));
    addRoute("POST", "/me/assignments/{id}/submit",
             authed([bodyObject](const Request& r, const Params& p, const std::string&) {
                 Json answer = bodyObject(r);
                 // Set after the client's own fields, so the path decides the id and the status is
                 // always "submitted". Nothing is stored: a later GET still shows what the fixture
                 // says.
                 answer["id"] = p.at("id");
                 answer["status"] = "submitted";
                 return Reply::json(201, answer);
             }));
    addRoute("POST", "/me/assignments/{id}/tasks/{task}/copy-to-lk",
             authed([this](const Request&, const Params& p, const std::string& userId) {
                 const Reply material = fixture("task_material.kvt");
                 if (material.status != 200) {
                     return material;
                 }
                 // Adds the material as a package of the calling user, so it shows up in GET
                 // /lk/kvt and can be downloaded there. Unlike an upload it carries the
                 // assignment's id and no packageKind.
                 Json stored = Json::object();
                 const std::string id = "kvt-" + std::to_string(nextId_++);
                 stored["id"] = id;
                 stored["title"] = "Task " + p.at("task");
                 stored["originalName"] = "task_material.kvt";
                 stored["sizeBytes"] = material.body.size();
                 stored["assignmentId"] = p.at("id");
                 stored["createdAt"] = nowIso();
                 describePackage(stored, material.body);
                 stored["ownerId"] = userId;
                 packages_.push_back(stored);
                 packageBytes_[id] = material.body;
                 return Reply::json(201, {{"packageId", id}});
             }));

    // ---- sprints ----
    addRoute("GET", "/me/sprints", authed(fromFixture("sprints.json")));
    addRoute("GET", "/me/sprints/{s}/progress", authed(fromFixture("sprint_progress.json")));
    addRoute("GET", "/me/sprints/{s}/retest-eligibility",
             authed(fromFixture("sprint_retest_eligibility.json")));
    // Registers one echoing route per verb. The answer repeats the slot, the verb and the request
    // body, so a test can check what the client sent; no sprint data changes. Capturing the
    // pointer is fine because it refers to a string literal.
    for (const char* verb : {"substitute", "reschedule", "skip"}) {
        addRoute("POST", std::string("/me/sprints/{s}/slots/{slot}/") + verb,
                 authed([bodyObject, verb](const Request& r, const Params& p, const std::string&) {
                     return Reply::json(
                         200,
                         {{"slotId", p.at("slot")}, {"action", verb}, {"request", bodyObject(r)}});
                 }));
    }
    addRoute("POST", "/me/sprints/{s}/sessions",
             authed([this](const Request&, const Params&, const std::string&) {
                 return Reply::json(201, {{"sessionId", "ss-" + std::to_string(nextId_++)}});
             }));
    addRoute("POST", "/me/sprints/{s}/sessions/{id}/score",
             authed(fromFixture("sprint_score.json")));

    // ---- competitions and protocols ----
    addRoute("GET", "/competitions/{c}/compare-pack", authed(fromFixture("compare_pack.json")));
    addRoute("POST", "/me/protocols/parse", authed(fromFixture("protocol_parse.json")));

    // ---- memorials ----
    addRoute("GET", "/memorials", authed([this](const Request&, const Params&, const std::string&) {
                 return Reply::json(200, {{"items", memorials_}});
             }));
    addRoute(
        "POST", "/memorials", authed([this](const Request& r, const Params&, const std::string&) {
            // These come from form parts, so a JSON body is refused here as having none of them.
            const auto id = r.field("id");
            const auto name = r.field("name");
            const auto lat = r.field("lat");
            const auto lon = r.field("lon");
            if (!id || !name || !lat || !lon) {
                return Reply::json(422, {{"detail", "id, name, lat and lon are required"}});
            }
            double la = 0;
            double lo = 0;
            std::optional<double> accuracy;
            // stod throws when the text does not begin with a number or the value is out of range;
            // both end as 422, before any stored place is touched.
            try {
                la = std::stod(*lat);
                lo = std::stod(*lon);
                if (auto a = r.field("accuracyM")) {
                    accuracy = std::stod(*a);
                }
            } catch (const std::exception&) {
                return Reply::json(422, {{"detail", "lat, lon and accuracyM are numbers"}});
            }
            const bool overwrite = r.field("overwriteIfOverlap") == "true";
            // The same name within 50 m of another place is taken for the same place.
            for (auto it = memorials_.begin(); it != memorials_.end();) {
                // A place never overlaps itself, so sending the same id again updates it. With
                // equal names, 0.0004 degrees of latitude apart is about 44 m and overlaps, while
                // 0.0005 is about 56 m and does not.
                const bool overlaps = (*it)["id"] != *id && (*it)["name"] == *name &&
                                      haversineM({la, lo}, {(*it)["lat"].get<double>(),
                                                            (*it)["lon"].get<double>()}) <= 50.0;
                // The 409 carries the stored place so that the client can show it. Places are
                // erased only when overwriting, so a refused request leaves the list as it was.
                if (overlaps && !overwrite) {
                    return Reply::json(
                        409, {{"detail", {{"code", "memorial_overlap"}, {"overlap", *it}}}});
                }
                // Erasing invalidates the iterator, so the loop goes on from the one erase
                // returns. With overwriting, every overlapping place is removed, not just the
                // first.
                it = overlaps ? memorials_.erase(it) : it + 1;
            }
            // A photo counts only as a file part with content; an empty upload gives hasPhoto
            // false.
            const bool hasPhoto = std::any_of(r.parts.begin(), r.parts.end(), [](auto& p) {
                return p.name == "photo" && p.fileName && !p.body.empty();
            });
            Json place = placeJson(*id, *name, la, lo, accuracy, hasPhoto);
            // A known id is replaced at its position and answered with 200; a new one is appended
            // and answered with 201.
            for (auto& existing : memorials_) {
                if (existing["id"] == *id) {
                    existing = place;
                    return Reply::json(200, place);
                }
            }
            memorials_.push_back(place);
            return Reply::json(201, place);
        }));
    addRoute("GET", "/memorial-tracks",
             authed([this](const Request&, const Params&, const std::string&) {
                 return Reply::json(200, {{"items", memorialTracks_}});
             }));
    addRoute("PUT", "/memorial-tracks/{id}",
             authed([this, bodyObject](const Request& r, const Params& p, const std::string&) {
                 // The id from the path replaces any in the body. A body that is not an object is
                 // stored as a track holding nothing but its id.
                 Json track = bodyObject(r);
                 track["id"] = p.at("id");
                 for (auto& existing : memorialTracks_) {
                     if (existing["id"] == p.at("id")) {
                         existing = track;
                         return Reply::json(200, track);
                     }
                 }
                 memorialTracks_.push_back(track);
                 return Reply::json(201, track);
             }));
}

}  // namespace korvalt
