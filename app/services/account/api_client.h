#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/account/api_exception.h"
#include "app/services/account/isom_catalog_info.h"
#include "app/services/account/lk_kvt_item.h"
#include "app/services/account/memorial_overlap_exception.h"
#include "base/json.h"
#include "base/result.h"
#include "base/seams/http_transport.h"
#include "base/seams/preferences_store.h"
#include "base/seams/random_source.h"
#include "base/seams/secret_store.h"
#include "base/time.h"
#include "core/kvt/kvt_exchange.h"
#include "core/models/compare_participant.h"
#include "core/models/memorial_place.h"
#include "core/models/protocol_parse_result.h"

namespace korvalt {

// What `confirmEmail` gives back once the login is stored.
struct LoginResult {
    std::string accessToken;
    std::string userId;
};

// One package to upload. Text fields are trimmed and sent only when not blank.
struct UploadKvtRequest {
    std::string bytes;
    std::string fileName;
    std::string osId;
    std::string title;
    std::string sessionLogId;
    std::string packageKind;
    std::string assignmentId;
};

// A memorial track to store on the server under its id.
struct UpsertMemorialTrackRequest {
    std::string id;
    std::string title;
    Json payload = Json::object();  // the track's own JSON
};

// A memorial place to store on the server. Photo bytes are sent only when not empty.
struct UpsertMemorialRequest {
    std::string id;
    std::string name;
    double lat = 0.0;
    double lon = 0.0;
    std::optional<double> accuracyM;
    std::optional<std::string> photo;
    // Replace an overlapping place instead of refusing with MemorialOverlapException.
    bool overwriteIfOverlap = false;
};

// A split protocol for the server to fetch and parse. "groupId" is sent only when given and not
// empty.
struct ParseProtocolRequest {
    std::string parserId;
    std::string url;
    std::string athleteName;
    std::optional<std::string> groupId;
};

// The athlete's result parsed from a protocol, and the competition it belongs to.
struct ProtocolParseAnswer {
    std::optional<std::string> competitionId;
    ProtocolParseResult result;
};

// Total time a call may wait for its answer. Without a limit a stalled server would keep a
// screen (and Exit, which awaits the autosave) waiting for ever.
struct ApiDeadlines {
    Duration json = std::chrono::seconds(30);
    // Package and photo transfers.
    Duration transfer = std::chrono::minutes(5);
};

// The longest answer each kind of call reads; a longer one stops at the limit and fails with an
// ApiException naming it, so a hostile or broken server cannot fill memory.
struct ApiBodyLimits {
    std::size_t json = std::size_t{16} << 20;
    // A package download: the most the package reader can make use of.
    std::size_t package = KvtExchange::kMaxPackageBytes;
    // A symbol picture: the bound of a map image in a package.
    std::size_t image = KvtExchange::kMaxImageBytes;
};

// The client of the personal-account server. It keeps no state of its own: the base address and
// the login are read from the stores on every call, so a new address or login applies to the
// next call. Every operation answers once, later, through its callback; the callback must check
// that its owner still exists before touching it.
//
// Failures: `ApiException` for a refusal (and for "Not logged in"; status 0 for a time-out and
// for an answer over its limit); FormatError / TypeError when an answer cannot be read;
// `HttpTransportError` when the server could not be reached, the answer broke off or the server
// redirected to another origin.
class ApiClient {
  public:
    ApiClient(HttpTransport& transport, PreferencesStore& prefs, SecretStore& secrets,
              RandomSource& random, ApiDeadlines deadlines = {}, ApiBodyLimits limits = {});

    // Login: asks for a code by e-mail; gives the code itself when the server has no mail
    // delivery ("devToken").
    void requestEmailCode(std::string_view email, ResultCallback<std::optional<std::string>> done);
    // Completes the login and stores it (`AuthSessionStore`).
    void confirmEmail(std::string_view email, std::string_view code,
                      ResultCallback<LoginResult> done);

    // Packages.
    void listKvt(ResultCallback<std::vector<LkKvtItem>> done);
    void uploadKvt(UploadKvtRequest request, ResultCallback<LkKvtItem> done);
    void downloadKvt(std::string_view id, ResultCallback<std::string> done);

    // ISOM catalogue (no login needed).
    void listIsomCategories(ResultCallback<std::vector<IsomCategoryInfo>> done);
    void listIsomSymbols(ResultCallback<std::vector<IsomSymbolInfo>> done);
    // The picture of one symbol (PNG bytes), fetched without any header.
    void symbolImage(std::string_view code, ResultCallback<std::string> done);

    // Coach assignments.
    void listMyAssignments(ResultCallback<std::vector<Json>> done);
    void getMyAssignment(std::string_view id, ResultCallback<Json> done);
    void submitAssignment(std::string_view id, const std::vector<std::string>& taskIds,
                          std::string_view studentLkKvtId, bool shareToCoach,
                          ResultCallback<Json> done);
    // Gives the id of the new package in the athlete's account.
    void copyAssignmentTaskToLk(std::string_view id, std::string_view taskId,
                                ResultCallback<std::string> done);

    // Sprints.
    void activeSprint(ResultCallback<std::optional<Json>> done);
    void latestCompletedSprint(ResultCallback<std::optional<Json>> done);
    void sprintProgress(std::string_view sprintId, ResultCallback<Json> done);
    void sprintRetestEligibility(std::string_view sprintId, ResultCallback<Json> done);
    void substituteSprintSlot(std::string_view sprintId, std::string_view slotId,
                              const std::vector<std::string>& cubeIds, ResultCallback<Json> done);
    void rescheduleSprintSlot(std::string_view sprintId, std::string_view slotId,
                              std::string_view date, ResultCallback<Json> done);
    void skipSprintSlot(std::string_view sprintId, std::string_view slotId, std::string_view reason,
                        std::optional<std::string> note, ResultCallback<Json> done);
    // Gives the id of the new sprint session.
    void ingestSprintSession(std::string_view sprintId, std::string_view kvtOrSessionRef,
                             std::optional<std::string> slotId,
                             std::optional<std::vector<std::string>> cubeIds,
                             ResultCallback<std::string> done);
    void scoreSprintSession(std::string_view sprintId, std::string_view sessionId,
                            ResultCallback<Json> done);

    // The competitors of a competition, in the server's order, the athlete's own entry included.
    void competitionComparePack(std::string_view competitionId,
                                ResultCallback<std::vector<CompareParticipant>> done);

    // Memorial places on the server. upsertMemorial fails with MemorialOverlapException on 409,
    // and with ArgumentError, nothing sent, for a position or accuracy that is not finite.
    void listMemorials(ResultCallback<std::vector<MemorialPlaceDto>> done);
    void upsertMemorial(UpsertMemorialRequest request, ResultCallback<MemorialPlaceDto> done);

    // Split protocols: a 422 whose detail code is "protocol_parse_failed" fails with
    // ProtocolParseException of the detail's kind and details.
    void parseProtocol(ParseProtocolRequest request, ResultCallback<ProtocolParseAnswer> done);

    // Memorial tracks on the server.
    void listMemorialTracks(ResultCallback<std::vector<Json>> done);
    void upsertMemorialTrack(UpsertMemorialTrackRequest request, ResultCallback<Json> done);

    // The address the ISOM symbol picture is read from.
    std::string symbolImageUrl(std::string_view code) const;

    // The transport the calls go through, for callers that answer through the same queue.
    HttpTransport& transport() const { return transport_; }

  private:
    enum class Credentials {
        bearer,      // "Authorization" + "Accept"; fails with 401 without a stored token
        login,       // "Content-Type" + "Accept", no token
        acceptOnly,  // "Accept" only
        none,
    };

    struct Call {
        std::string method;
        std::string path;  // variable segments already percent-encoded
        Credentials credentials = Credentials::bearer;
        std::optional<std::string> jsonBody;
        std::vector<HttpFormPart> parts;
        bool transfer = false;  // uses the longer deadline
        enum class Answer { json, package, image } answer = Answer::json;  // picks the limit
    };

    HttpRequest buildRequest(const Call& call) const;

    // Sends `call`; `read` turns the answer into the result or throws; it may take the body out
    // of the answer rather than copy it. Failures found before sending reach `done` through the
    // transport's queue, like answers.
    template <class T>
    void run(Call call, std::function<T(HttpResponse&)> read, ResultCallback<T> done);

    HttpTransport& transport_;
    PreferencesStore& prefs_;
    SecretStore& secrets_;
    RandomSource& random_;
    ApiDeadlines deadlines_;
    ApiBodyLimits limits_;
};

}  // namespace korvalt
