/*
 * Runs one client call per input against a fake transport that holds a single made-up response.
 * The fuzz entry seeds the stores, builds the response and queues it, then runCall starts the
 * chosen operation and the transport delivers the answer. The callbacks come from expect, which
 * hands a success to a small consumer and a failure to checkFailure, where a foreign error type
 * aborts the process. The same response is also given to the error-text reader directly, before
 * the transport takes it over.
 */
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/services/account/api_client.h"
#include "app/services/account/api_response.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/result.h"
#include "base/seams/http_transport.h"
#include "base/seams/preferences_store.h"
#include "base/seams/random_source.h"
#include "base/seams/secret_store.h"

// Any answer of the personal-account server to any call: the status, the content type and the
// body come from the input, and every operation's reader (the answer text and JSON, packages,
// ISOM catalogue, compare participants, protocol results, memorials, coach and sprint answers)
// must give its result or one of the client's documented errors; never crash, and never let a
// foreign exception (a JSON library error, an out-of-range) reach the caller.
//
// Input: byte 0 picks the call, byte 1 the status, byte 2 the content type; the rest is the body.
namespace {

using korvalt::ApiClient;
using korvalt::Json;
using korvalt::Result;

// Picked by remainder, so every byte value is usable: 7 and 19 both select 404. Reordering or
// resizing the table changes what saved inputs mean.
constexpr std::array<int, 12> kStatuses{200, 201, 204, 301, 400, 401, 403, 404, 409, 422, 500, 502};

constexpr std::array<std::string_view, 8> kContentTypes{
    "application/json",
    "application/json; charset=utf-8",
    "text/html; charset=windows-1251",
    "text/plain",
    "",
    "application/json; charset=x-unknown",
    "text/plain; charset=ISO-8859-1",
    "application/problem+json; charset=\"UTF-8\"",
};

// Only the project's own error types may leave a call; anything else is a reader that let a
// library exception through.
void checkFailure(const std::exception_ptr& error) {
    // Rethrowing is how the type behind an exception_ptr can be inspected; the pointer must not be
    // null.
    try {
        std::rethrow_exception(error);
    } catch (const korvalt::KorvaltError&) {
    } catch (...) {
        // Aborting makes the fuzzer record the input as a crash, where a swallowed error would
        // pass unnoticed.
        std::abort();
    }
}

// T has to be spelled out by the caller, because it cannot be deduced from the consumer alone.
template <class T, class Use>
korvalt::ResultCallback<T> expect(Use use) {
    // The consumer is captured by value: the parameter is gone once expect returns, and the
    // callback runs after that.
    return [use](Result<T> result) {
        if (result.ok()) {
            use(result.value());
        } else {
            checkFailure(result.error());
        }
    };
}

// For answers where parsing is the whole check: the value is ignored, but a failure still goes
// through checkFailure.
template <class T>
korvalt::ResultCallback<T> expectAny() {
    return expect<T>([](const T&) {});
}

// Writes an accepted value back as text, so JSON that parses but cannot be serialised is exercised
// too.
void dump(const Json& json) {
    (void)korvalt::dumpJson(json);
}

void runCall(ApiClient& client, std::uint8_t which) {
    // Cases 0 to 25 and the default cover the 27 remainders; byte 53 gives 26 and lands in the
    // default. A new call needs a larger divisor as well as a case, or it is never reached, and
    // the larger divisor remaps saved inputs.
    switch (which % 27) {
        case 0:
            // Request arguments are constants in each call, so only the answer varies with the
            // input.
            return client.requestEmailCode("a@b.c", expectAny<std::optional<std::string>>());
        case 1:
            return client.confirmEmail("a@b.c", "123456", expectAny<korvalt::LoginResult>());
        case 2:
            return client.listKvt(expect<std::vector<korvalt::LkKvtItem>>([](const auto& items) {
                // The title is asked of each parsed item, so unusual field values reach that code
                // as well as the reader.
                for (const auto& item : items) {
                    (void)item.displayTitle();
                }
            }));
        case 3:
            return client.uploadKvt(
                {"PK", "a.kvt", "windows", "T", "log", "full_run", ""},
                expect<korvalt::LkKvtItem>([](const auto& item) { (void)item.displayTitle(); }));
        case 4:
            return client.downloadKvt("k1", expectAny<std::string>());
        case 5:
            return client.listIsomCategories(expectAny<std::vector<korvalt::IsomCategoryInfo>>());
        case 6:
            return client.listIsomSymbols(expectAny<std::vector<korvalt::IsomSymbolInfo>>());
        case 7:
            return client.symbolImage("101", expectAny<std::string>());
        case 8:
            return client.listMyAssignments(expect<std::vector<Json>>([](const auto& list) {
                for (const auto& item : list) {
                    dump(item);
                }
            }));
        case 9:
            return client.getMyAssignment("a1", expect<Json>(dump));
        case 10:
            return client.submitAssignment("a1", {"t1", "t2"}, "k1", true, expect<Json>(dump));
        case 11:
            return client.copyAssignmentTaskToLk("a1", "t1", expectAny<std::string>());
        case 12:
            // The optional lets a success carry no sprint, so an empty value is not treated as a
            // failure.
            return client.activeSprint(expectAny<std::optional<Json>>());
        case 13:
            return client.latestCompletedSprint(expectAny<std::optional<Json>>());
        case 14:
            return client.sprintProgress("s1", expect<Json>(dump));
        case 15:
            return client.sprintRetestEligibility("s1", expect<Json>(dump));
        case 16:
            return client.substituteSprintSlot("s1", "slot", {"C1"}, expect<Json>(dump));
        case 17:
            return client.rescheduleSprintSlot("s1", "slot", "2024-05-01", expect<Json>(dump));
        case 18:
            return client.skipSprintSlot("s1", "slot", "ill", std::string("note"),
                                         expect<Json>(dump));
        case 19:
            return client.ingestSprintSession("s1", "k1", std::string("slot"),
                                              std::vector<std::string>{"C1"},
                                              expectAny<std::string>());
        case 20:
            return client.scoreSprintSession("s1", "sess", expect<Json>(dump));
        case 21:
            return client.competitionComparePack(
                "c1", expectAny<std::vector<korvalt::CompareParticipant>>());
        case 22:
            return client.listMemorials(expectAny<std::vector<korvalt::MemorialPlaceDto>>());
        case 23:
            return client.upsertMemorial({"m1", "Oak", 55.0, 37.0, 5.0, std::nullopt, false},
                                         expectAny<korvalt::MemorialPlaceDto>());
        case 24:
            return client.parseProtocol({"sportident", "https://results.test/p", "Ivanova", "W21"},
                                        expectAny<korvalt::ProtocolParseAnswer>());
        case 25:
            return client.listMemorialTracks(expect<std::vector<Json>>([](const auto& list) {
                for (const auto& item : list) {
                    dump(item);
                }
            }));
        default:
            return client.upsertMemorialTrack({"t1", "Track", Json::object()}, expect<Json>(dump));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Three selector bytes are required; an input of exactly three is valid and gives an empty
    // body.
    if (size < 3) {
        return 0;
    }
    korvalt::MemoryPreferencesStore prefs;
    korvalt::MemorySecretStore secrets;
    // The address and token are stored before the client exists, so they are present whether it
    // reads them on construction or during the call.
    prefs.setString("api_base_url", "http://lk.test");
    secrets.set("lk_access_token", "tok");
    // A fixed source keeps a replay of the same input repeatable.
    korvalt::FixedRandomSource random(7);
    korvalt::FakeHttpTransport transport;
    ApiClient client(transport, prefs, secrets, random);

    korvalt::HttpResponse response;
    response.status = kStatuses[data[1] % kStatuses.size()];
    response.reason = "Reason";
    // An empty table entry sends no Content-Type header at all, rather than a header with an empty
    // value.
    if (const auto type = kContentTypes[data[2] % kContentTypes.size()]; !type.empty()) {
        response.headers.emplace_back("Content-Type", std::string(type));
    }
    // The length is passed explicitly, so zero bytes stay in the body. For example, bytes 2, 7, 3
    // followed by [] make listKvt receive status 404, text/plain and the body [].
    response.body.assign(reinterpret_cast<const char*>(data) + 3, size - 3);

    // The error texts are read on their own too: every refused call goes through them.
    try {
        (void)korvalt::api_response::errorMessage(response);
    } catch (const korvalt::KorvaltError&) {
    }

    // The response is moved away here, so anything that reads it has to come earlier.
    transport.enqueue(std::move(response));
    // No handler surrounds the call or the delivery: an exception escaping either one ends the run
    // as a crash, even a KorvaltError, which is accepted only through the callback's Result.
    runCall(client, data[0]);
    transport.deliverAll();
    return 0;
}
