/*
 * Carries the login, package and ISOM catalogue calls of the account client. Each operation
 * describes its request as a Call and passes it to run with a reader that checks the status first,
 * then turns the body into the result; whatever the reader throws is the call's failure.
 * buildRequest turns a Call into the HTTP request: it reads the base address and, for bearer
 * calls, the login from the stores, checks the address before joining it to the path, and picks
 * deadline, body limit and headers. confirmEmail is the step that stores the login which the
 * package calls later need.
 */
#include "app/services/account/api_client.h"

#include <algorithm>
#include <cctype>

#include "app/services/account/api_client_call.h"
#include "app/services/account/api_config.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/account/device_id.h"
#include "base/text.h"

namespace korvalt {

namespace api_call {

// Picks the largest unit that divides the time exactly, so nothing is rounded beyond the cut to
// whole milliseconds: 300000 ms gives "5 min", 90000 ms gives "90 s" and 1500 ms stays "1500 ms".
std::string describeDeadline(Duration deadline) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(deadline).count();
    // Zero divides by everything, so without the test for a positive value a zero deadline would
    // read "0 min" instead of "0 ms".
    if (ms > 0 && ms % 60000 == 0) {
        return std::to_string(ms / 60000) + " min";
    }
    if (ms > 0 && ms % 1000 == 0) {
        return std::to_string(ms / 1000) + " s";
    }
    return std::to_string(ms) + " ms";
}

// Returns quietly when the status is in the list; any other one, including a 2xx the caller did
// not name, becomes the exception that api_response::error builds from the answer. Readers call it
// before parsing, so a refusal is not reported as an unreadable answer.
void expectStatus(const HttpResponse& response, std::initializer_list<int> ok, bool detailed) {
    if (std::find(ok.begin(), ok.end(), response.status) == ok.end()) {
        throw api_response::error(response, detailed);
    }
}

// Hands the elements on unchanged, but rejects the answer as soon as one of them is not an object,
// so callers can look up fields without testing each element. The error names the list's key, not
// the element's position.
std::vector<Json> objectList(const Json& answer, std::string_view key) {
    return readList<Json>(answer, key, [key](const Json& element) {
        if (!element.is_object()) {
            json::throwTypeError(key, "a list of objects");
        }
        return element;
    });
}

}  // namespace api_call

namespace {

// A ZIP archive starts with a local file header, or, when it holds nothing, with its end record.
bool looksLikeZip(std::string_view body) {
    return body.starts_with(std::string_view("PK\x03\x04", 4)) ||
           body.starts_with(std::string_view("PK\x05\x06", 4));
}

// What a download that is no package holds, for the user: its content type, "an empty answer",
// or the kind of its first bytes.
std::string describeNonZipBody(const HttpResponse& response) {
    if (response.body.empty()) {
        return "an empty answer";
    }
    // Parameters after the semicolon are cut off: "text/html; charset=utf-8" is shown as
    // "text/html". A missing header, or one with nothing before the semicolon, falls through to
    // the byte count.
    if (auto type = response.header("Content-Type")) {
        if (const auto semicolon = type->find(';'); semicolon != std::string::npos) {
            type->resize(semicolon);
        }
        if (!type->empty()) {
            return "\"" + *type + "\"";
        }
    }
    return std::to_string(response.body.size()) + " bytes of another kind";
}

// The length test must come first, because std::equal reads prefix.size() characters from text
// without knowing where it ends. The casts keep bytes above 0x7F from reaching tolower as negative
// values, which it does not accept.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// The transports speak HTTP(S) only; anything else, or an address with no host or with blanks
// inside, cannot be sent and fails the call before anything leaves the machine.
void checkBaseUrl(std::string_view base) {
    // Stays 0 when neither scheme matches, which the host test below takes as "no host"; otherwise
    // it is the index just after "://".
    std::size_t hostStart = 0;
    if (startsWithIgnoringCase(base, "http://")) {
        hostStart = 7;
    } else if (startsWithIgnoringCase(base, "https://")) {
        hostStart = 8;
    }
    const bool hasHost = hostStart > 0 && hostStart < base.size() && base[hostStart] != '/' &&
                         base[hostStart] != ':' && base[hostStart] != '?' && base[hostStart] != '#';
    const bool clean = std::none_of(base.begin(), base.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b <= 0x20 || b == 0x7F || c == '?' || c == '#';
    });
    if (!hasHost || !clean) {
        throw FormatError("Malformed server address: " + std::string(base));
    }
}

// Every id goes into the path as one encoded segment, but an id that is empty, "." or ".."
// would still turn the address into another one: an empty segment names the parent list, and
// URL libraries collapse dot segments even when percent-encoded (so "/lk/kvt/../download"
// would send the bearer token to "/lk/download"). Such an id never leaves the machine.
void checkPathSegments(std::string_view path) {
    std::size_t pos = 1;  // after the leading "/"
    // The bound includes path.size() so that an empty last segment is seen. In "/lk/" (4
    // characters) the second round starts at 4, finds an empty segment and throws; in "/lk/kvt" (7
    // characters) the last segment ends at 7, pos becomes 8 and the loop stops.
    while (pos <= path.size()) {
        const std::size_t end = std::min(path.find('/', pos), path.size());
        const std::string_view segment = path.substr(pos, end - pos);
        if (segment.empty() || isDotSegment(segment)) {
            // The id as given: each "." or "%2E" of a dot segment is one dot.
            const auto dots = std::count_if(segment.begin(), segment.end(),
                                            [](char c) { return c == '.' || c == '%'; });
            const std::string id(static_cast<std::size_t>(dots), '.');
            throw ArgumentError("The id \"" + id + "\" cannot be part of a server address");
        }
        pos = end + 1;
    }
}

const std::pair<std::string, std::string> kAcceptJson{"Accept", "application/json"};
const std::pair<std::string, std::string> kContentTypeJson{"Content-Type", "application/json"};

Json readObject(const HttpResponse& response) {
    return api_response::object(response);
}

}  // namespace

ApiClient::ApiClient(HttpTransport& transport, PreferencesStore& prefs, SecretStore& secrets,
                     RandomSource& random, ApiDeadlines deadlines, ApiBodyLimits limits)
    : transport_(transport),
      prefs_(prefs),
      secrets_(secrets),
      random_(random),
      deadlines_(deadlines),
      limits_(limits) {}

// Throws instead of returning a partial request: for a malformed base address, an unusable path
// segment or, with bearer credentials, a missing token. The Call is only read, so its body and
// parts are copied into the request.
HttpRequest ApiClient::buildRequest(const Call& call) const {
    HttpRequest request;
    request.method = call.method;
    // Loaded once into a local, so the address that passed the check is the very one the request
    // is sent to.
    const std::string base = ApiConfig::loadBaseUrl(prefs_);
    checkBaseUrl(base);
    checkPathSegments(call.path);
    request.url = base + call.path;
    request.deadline = call.transfer ? deadlines_.transfer : deadlines_.json;
    // The limit is chosen apart from the deadline: an upload has the long deadline but a
    // JSON-sized answer, while a symbol picture has the image limit with the short deadline.
    switch (call.answer) {
        case Call::Answer::json:
            request.maxBodyBytes = limits_.json;
            break;
        case Call::Answer::package:
            request.maxBodyBytes = limits_.package;
            break;
        case Call::Answer::image:
            request.maxBodyBytes = limits_.image;
            break;
    }
    switch (call.credentials) {
        case Credentials::bearer: {
            const AuthSession session = AuthSessionStore(prefs_, secrets_).load();
            // An absent and an empty token count alike as logged out. The failure has the status a
            // server uses for a missing login, so callers can treat both cases the same way, and
            // no "Bearer " header without a token is sent.
            if (!session.token || session.token->empty()) {
                throw ApiException(401, "Not logged in");
            }
            request.headers.emplace_back("Authorization", "Bearer " + *session.token);
            request.headers.push_back(kAcceptJson);
            // Bearer calls may have no body or form parts instead, so the JSON content type is
            // added only when there is JSON to describe.
            if (call.jsonBody) {
                request.headers.push_back(kContentTypeJson);
            }
            break;
        }
        case Credentials::login:
            request.headers.push_back(kContentTypeJson);
            request.headers.push_back(kAcceptJson);
            break;
        case Credentials::acceptOnly:
            request.headers.push_back(kAcceptJson);
            break;
        case Credentials::none:
            break;
    }
    if (call.jsonBody) {
        request.body = *call.jsonBody;
    }
    request.parts = call.parts;
    return request;
}

std::string ApiClient::symbolImageUrl(std::string_view code) const {
    return ApiConfig::loadBaseUrl(prefs_) + "/isom/symbols/" + api_call::segment(code) + "/image";
}

// ---- login ----

void ApiClient::requestEmailCode(std::string_view email,
                                 ResultCallback<std::optional<std::string>> done) {
    // The address is trimmed here and again in confirmEmail, so blanks typed in only one of the
    // two steps do not make the addresses differ.
    Json body = Json::object();
    body["email"] = std::string(trimBlanks(email));
    run<std::optional<std::string>>(
        {"POST", "/auth/email/request", Credentials::login, dumpJsonLine(body), {}, false},
        [](const HttpResponse& response) -> std::optional<std::string> {
            api_call::expectStatus(response, {200, 202}, false);
            // An empty body is a valid answer here and means no code was handed back; it has to be
            // caught before readObject, which expects an object.
            if (response.body.empty()) {
                return std::nullopt;
            }
            return json::optionalString(readObject(response), "devToken");
        },
        std::move(done));
}

// Sends the device id with the code and saves the same id with the session, which is why the
// reader captures its own copy.
void ApiClient::confirmEmail(std::string_view email, std::string_view code,
                             ResultCallback<LoginResult> done) {
    std::string deviceId;
    try {
        deviceId = loadOrCreateDeviceId(prefs_, random_);
    } catch (...) {
        // The failure is posted rather than reported at once, so done does not run before
        // confirmEmail has returned. The exception is captured now because it is no longer current
        // when the posted function runs.
        transport_.post([done = std::move(done), error = std::current_exception()] {
            done(Result<LoginResult>::failure(error));
        });
        return;
    }
    Json body = Json::object();
    body["email"] = std::string(trimBlanks(email));
    body["token"] = std::string(trimBlanks(code));
    body["deviceId"] = deviceId;
    // The stores outlive every client, so the answer may arrive after this client is gone.
    PreferencesStore* prefs = &prefs_;
    SecretStore* secrets = &secrets_;
    run<LoginResult>(
        {"POST", "/auth/email/confirm", Credentials::login, dumpJsonLine(body), {}, false},
        [prefs, secrets, deviceId](const HttpResponse& response) {
            api_call::expectStatus(response, {200}, false);
            const Json answer = readObject(response);
            LoginResult login;
            login.userId = json::requireString(answer, "userId");
            login.accessToken = json::requireString(answer, "accessToken");
            // A refresh token is optional and is stored as an empty string when absent; the user
            // id and access token are required, and without them nothing is saved.
            const std::string refresh = json::optionalString(answer, "refreshToken").value_or("");
            // Saving comes before returning, so a caller told of success can make bearer calls
            // straight away. If the save fails, the whole login fails, although the server has
            // accepted the code.
            if (!AuthSessionStore(*prefs, *secrets)
                     .save(deviceId, login.userId, refresh, login.accessToken)) {
                throw IoError("Could not store the login");
            }
            return login;
        },
        std::move(done));
}

// ---- packages ----

void ApiClient::listKvt(ResultCallback<std::vector<LkKvtItem>> done) {
    run<std::vector<LkKvtItem>>(
        {"GET", "/lk/kvt", Credentials::bearer, std::nullopt, {}, false},
        [](const HttpResponse& response) {
            api_call::expectStatus(response, {200}, false);
            return api_call::readList<LkKvtItem>(
                readObject(response), "items",
                [](const Json& item) { return LkKvtItem::fromJson(item); });
        },
        std::move(done));
}

// Only the package bytes are moved out of the request; the table below points at its text fields,
// which stay valid until the function returns. The parts own their copies, so nothing refers to
// the request once the call is under way.
void ApiClient::uploadKvt(UploadKvtRequest request, ResultCallback<LkKvtItem> done) {
    std::vector<HttpFormPart> parts;
    parts.push_back({"file", std::move(request.bytes), request.fileName, std::nullopt});
    const std::pair<const char*, const std::string*> fields[] = {
        {"title", &request.title},
        {"sessionLogId", &request.sessionLogId},
        {"osId", &request.osId},
        {"packageKind", &request.packageKind},
        {"assignmentId", &request.assignmentId},
    };
    for (const auto& [name, value] : fields) {
        // A title of "  " trims to nothing and its part is left out, while " Forest " is sent as
        // "Forest".
        if (const std::string_view v = trimBlanks(*value); !v.empty()) {
            parts.push_back({name, std::string(v), std::nullopt, std::nullopt});
        }
    }
    run<LkKvtItem>(
        {"POST", "/lk/kvt", Credentials::bearer, std::nullopt, std::move(parts), true},
        [](const HttpResponse& response) {
            api_call::expectStatus(response, {200, 201}, true);
            return LkKvtItem::fromJson(readObject(response));
        },
        std::move(done));
}

void ApiClient::downloadKvt(std::string_view id, ResultCallback<std::string> done) {
    // The reader takes the response as non-const so that it can move the body out. The status is
    // tested before the ZIP signature, so a refusal is reported by its status and not as a wrong
    // kind of file.
    run<std::string>(
        {"GET",
         "/lk/kvt/" + api_call::segment(id) + "/download",
         Credentials::bearer,
         std::nullopt,
         {},
         true,
         Call::Answer::package},
        [](HttpResponse& response) {
            api_call::expectStatus(response, {200}, false);
            // Checked here, where the answer arrives: an HTML page or an error text answered
            // with 200 must not travel on as package bytes and fail later as a broken package.
            if (!looksLikeZip(response.body)) {
                throw FormatError("Download is not a .kvt package: the server sent " +
                                  describeNonZipBody(response) + " instead of a ZIP archive");
            }
            // The package may be hundreds of megabytes: moved on, never copied.
            return std::move(response.body);
        },
        std::move(done));
}

// ---- ISOM catalogue ----

void ApiClient::listIsomCategories(ResultCallback<std::vector<IsomCategoryInfo>> done) {
    // With acceptOnly the session store is not consulted, so the catalogue loads with or without a
    // login.
    run<std::vector<IsomCategoryInfo>>(
        {"GET", "/isom/categories", Credentials::acceptOnly, std::nullopt, {}, false},
        [](const HttpResponse& response) {
            api_call::expectStatus(response, {200}, false);
            return api_call::readList<IsomCategoryInfo>(readObject(response), "categories",
                                                        IsomCategoryInfo::fromJson);
        },
        std::move(done));
}

void ApiClient::listIsomSymbols(ResultCallback<std::vector<IsomSymbolInfo>> done) {
    run<std::vector<IsomSymbolInfo>>(
        {"GET", "/isom/symbols", Credentials::acceptOnly, std::nullopt, {}, false},
        [](const HttpResponse& response) {
            api_call::expectStatus(response, {200}, false);
            return api_call::readList<IsomSymbolInfo>(readObject(response), "symbols",
                                                      IsomSymbolInfo::fromJson);
        },
        std::move(done));
}

void ApiClient::symbolImage(std::string_view code, ResultCallback<std::string> done) {
    // Uses the same path as symbolImageUrl; the two must change together, or the address shown to
    // callers and the one fetched would differ.
    run<std::string>(
        {"GET",
         "/isom/symbols/" + api_call::segment(code) + "/image",
         Credentials::none,
         std::nullopt,
         {},
         false,
         Call::Answer::image},
        [](const HttpResponse& response) {
            api_call::expectStatus(response, {200}, false);
            return response.body;
        },
        std::move(done));
}

}  // namespace korvalt
