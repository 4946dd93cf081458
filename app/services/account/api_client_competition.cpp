// Competitions: the compare pack of other competitors.

#include "app/services/account/api_client.h"
#include "app/services/account/api_client_call.h"
#include "core/models/compare_participant.h"

namespace korvalt {

// Unlike the coach calls, which pass JSON through, this one turns each element of "participants"
// into a record.
void ApiClient::competitionComparePack(std::string_view competitionId,
                                       ResultCallback<std::vector<CompareParticipant>> done) {
    run<std::vector<CompareParticipant>>(
        {"GET",
         "/competitions/" + api_call::segment(competitionId) + "/compare-pack",
         Credentials::bearer,
         std::nullopt,
         {},
         false},
        [](const HttpResponse& response) {
            api_call::expectStatus(response, {200}, true);
            // A missing "participants" gives an empty vector. An exception from one participant's
            // fromJson fails the whole pack, so callers never get a partial one.
            return api_call::readList<CompareParticipant>(
                api_response::object(response), "participants",
                [](const Json& p) { return CompareParticipant::fromJson(p); });
        },
        std::move(done));
}

}  // namespace korvalt
