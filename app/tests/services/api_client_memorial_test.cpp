/*
 * Checks how ApiClient sends memorial places and protocol requests and how it turns the answers
 * into values or typed errors. Each exchange queues an answer, runs the operation through call()
 * and inspects the result together with the last request. Failures fall into separate kinds: a
 * body of the wrong shape gives TypeError, a refused argument gives ArgumentError before anything
 * is sent, and a server error gives ApiException unless its status and body match a more specific
 * one. Callers can tell these apart by type, so the tests check the type as well as the text in
 * the cases where it matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/tests/services/api_client_fixture.h"

namespace korvalt::testing {
namespace {

using MemorialApiTest = ApiClientFixture;
using ProtocolApiTest = ApiClientFixture;

// Keeps the parts in the order sent, so comparing the result also fixes the order of the form.
// File names are dropped and need their own check.
std::vector<std::pair<std::string, std::string>> fields(const HttpRequest& r) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : r.parts) {
        out.emplace_back(p.name, p.body);
    }
    return out;
}

// The coordinates suit the number format checks: 59.0 is whole, and 30.125 is 30 + 1/8, which a
// double holds exactly.
UpsertMemorialRequest oak() {
    UpsertMemorialRequest r;
    r.id = "m1";
    r.name = "Old Oak";
    r.lat = 59.0;
    r.lon = 30.125;
    return r;
}

TEST_F(MemorialApiTest, ListReadsTheItemsAsPlaces) {
    // The first item has only id and coordinates, which is enough: the other fields may be absent.
    transport.enqueueJson(200, R"({"items": [{"id": "a", "lat": 1, "lon": 2},
                                             {"id": "b", "name": "Gate", "lat": 3, "lon": 4,
                                              "accuracyM": 5, "hasPhoto": true}]})");
    const auto r = call<std::vector<MemorialPlaceDto>>([&](auto d) { client.listMemorials(d); });
    ASSERT_TRUE(r.ok()) << r.errorText();
    ASSERT_EQ(r.value().size(), 2u);
    EXPECT_EQ(r.value()[1].name, "Gate");
    EXPECT_TRUE(r.value()[1].hasPhoto);
    EXPECT_EQ(sent().method, "GET");
    EXPECT_EQ(sent().url, "http://lk.test/memorials");
    EXPECT_EQ(findHttpHeader(sent().headers, "Authorization"), "Bearer tok");

    // A latitude given as text is not converted; one such item makes the whole list fail.
    transport.enqueueJson(200, R"({"items": [{"id": "a", "lat": "1", "lon": 2}]})");
    EXPECT_TRUE((call<std::vector<MemorialPlaceDto>>([&](auto d) {
                     client.listMemorials(d);
                 }).errorAs<TypeError>()));
}

TEST_F(MemorialApiTest, UpsertSendsTheFormWithShortestNumbersAndThePhotoOnlyWithBytes) {
    transport.enqueueJson(201, R"({"id": "m1", "name": "Old Oak", "lat": 59, "lon": 30.125})");
    UpsertMemorialRequest first = oak();
    // The photo is set but has no bytes, so no photo part may appear among the five fields below.
    first.photo = std::string();
    const auto r = call<MemorialPlaceDto>([&](auto d) { client.upsertMemorial(first, d); });
    ASSERT_TRUE(r.ok()) << r.errorText();
    EXPECT_EQ(r.value().id, "m1");
    EXPECT_EQ(sent().url, "http://lk.test/memorials");
    // The upload asks for a deadline of five minutes.
    EXPECT_EQ(sent().deadline, std::chrono::minutes(5));
    // The whole latitude keeps its decimal point and goes out as 59.0, and the overwrite flag is
    // sent even when it is false.
    EXPECT_EQ(fields(sent()),
              (std::vector<std::pair<std::string, std::string>>{{"name", "Old Oak"},
                                                                {"lat", "59.0"},
                                                                {"lon", "30.125"},
                                                                {"id", "m1"},
                                                                {"overwriteIfOverlap", "false"}}));

    transport.enqueueJson(200, R"({"id": "m1", "lat": 59, "lon": 30.125})");
    UpsertMemorialRequest second = oak();
    second.accuracyM = 4.5;
    // The length is given because these are bytes, not text: two escaped ones and the four letters
    // make 6. The second escape ends at the j, which is not a hex digit.
    second.photo = std::string("\xFF\xD8jpeg", 6);
    second.overwriteIfOverlap = true;
    ASSERT_TRUE(call<MemorialPlaceDto>([&](auto d) { client.upsertMemorial(second, d); }).ok());
    const auto& parts = sent().parts;
    // The accuracy and the photo add two parts to the earlier five. The accuracy goes between lon
    // and id, which moves the overwrite flag to index 5, and the photo comes last.
    ASSERT_EQ(parts.size(), 7u);
    EXPECT_EQ(parts[3].name, "accuracyM");
    EXPECT_EQ(parts[3].body, "4.5");
    EXPECT_EQ(parts[5].body, "true");
    EXPECT_EQ(parts[6].name, "photo");
    EXPECT_EQ(parts[6].fileName, "photo.jpg");
    EXPECT_EQ(parts[6].body, *second.photo);
}

TEST_F(MemorialApiTest, AConflictIsAnOverlapWithThePlaceWhenTheBodyNamesIt) {
    // Status 409 is enough to make the error an overlap. The body only decides whether the place
    // is known: with a missing, unreadable or wrongly typed place, such as the numeric id 5, the
    // text says null and the error type stays the same.
    const struct {
        const char* body;
        const char* text;
    } cases[] = {
        {R"({"detail": {"code": "memorial_overlap", "overlap": {"id": "old", "lat": 1, "lon": 2}}})",
         "MemorialOverlapException(old)"},
        {"", "MemorialOverlapException(null)"},
        {"<html>conflict</html>", "MemorialOverlapException(null)"},
        {R"({"detail": "memorial_overlap"})", "MemorialOverlapException(null)"},
        {R"({"detail": {"overlap": {"id": 5, "lat": 1, "lon": 2}}})",
         "MemorialOverlapException(null)"},
    };
    for (const auto& c : cases) {
        transport.enqueueJson(409, c.body);
        const auto r = call<MemorialPlaceDto>([&](auto d) { client.upsertMemorial(oak(), d); });
        ASSERT_TRUE(r.errorAs<MemorialOverlapException>()) << c.body << ": " << r.errorText();
        EXPECT_EQ(r.errorText(), c.text) << c.body;
    }
    // Another error status on the same call stays an ordinary ApiException.
    transport.enqueueJson(400, R"({"detail": "bad lat"})");
    EXPECT_EQ(call<MemorialPlaceDto>([&](auto d) { client.upsertMemorial(oak(), d); }).errorText(),
              "ApiException(400): bad lat");
}

// No answer is queued, since no request may go out. The refusal must still arrive through the
// callback, or call() would report that the operation never answered.
TEST_F(MemorialApiTest, ANonFinitePositionIsRefusedBeforeSending) {
    UpsertMemorialRequest bad = oak();
    bad.lat = std::nan("");
    const auto r = call<MemorialPlaceDto>([&](auto d) { client.upsertMemorial(bad, d); });
    EXPECT_TRUE(r.errorAs<ArgumentError>()) << r.errorText();
    EXPECT_TRUE(transport.requests().empty());
}

TEST_F(ProtocolApiTest, SendsTheRequestAndReadsTheResult) {
    transport.enqueueJson(200, R"({"competition": {"id": "c7"},
        "result": {"parserId": "sfr", "groupId": "M21", "athleteName": "Ivanov",
                   "finishAtSec": 1800, "controls": [{"order": 1, "code": 31, "fromStartSec": 300}]}})");
    // The group is passed as an empty string and is left out of the request body below, whereas
    // W21 in the next request is sent.
    const auto r = call<ProtocolParseAnswer>([&](auto d) {
        client.parseProtocol({"sfr", "https://example.org/p.html", "Ivanov", std::string()}, d);
    });
    ASSERT_TRUE(r.ok()) << r.errorText();
    EXPECT_EQ(r.value().competitionId, "c7");
    EXPECT_EQ(r.value().result.groupId, "M21");
    ASSERT_EQ(r.value().result.controls.size(), 1u);
    EXPECT_EQ(sent().method, "POST");
    EXPECT_EQ(sent().url, "http://lk.test/me/protocols/parse");
    EXPECT_EQ(sent().body,
              R"({"parserId":"sfr","url":"https://example.org/p.html","athleteName":"Ivanov"})");

    // The competition is optional in an answer, but the result is not: the third answer has only a
    // competition and fails with TypeError.
    transport.enqueueJson(200, R"({"result": {"parserId": "sfr", "groupId": "W21",
                                              "athleteName": "Petrova"}})");
    const auto noCompetition = call<ProtocolParseAnswer>([&](auto d) {
        client.parseProtocol({"sfr", "u", "Petrova", std::string("W21")}, d);
    });
    ASSERT_TRUE(noCompetition.ok()) << noCompetition.errorText();
    EXPECT_EQ(noCompetition.value().competitionId, std::nullopt);
    EXPECT_EQ(sentJson()["groupId"], "W21");

    transport.enqueueJson(200, R"({"competition": {"id": "c7"}})");
    EXPECT_TRUE((call<ProtocolParseAnswer>([&](auto d) {
                     client.parseProtocol({"sfr", "u", "x", std::nullopt}, d);
                 }).errorAs<TypeError>()));
}

TEST_F(ProtocolApiTest, AParseFailureBecomesItsKind) {
    // A parse failure needs both status 422 and the code protocol_parse_failed. An unknown or
    // missing kind then counts as fetchFailed, and details, if present, follow the kind in the
    // text. With another code or with status 500 the error is an ApiException, whose text is the
    // message or, without one, the code.
    const struct {
        int status;
        const char* body;
        std::optional<ProtocolParseFail> kind;
        const char* text;
    } cases[] = {
        {422,
         R"({"detail": {"code": "protocol_parse_failed", "kind": "groupNotFound", "details": "M21"}})",
         ProtocolParseFail::groupNotFound, "ProtocolParseException(groupNotFound: M21)"},
        {422, R"({"detail": {"code": "protocol_parse_failed", "kind": "other"}})",
         ProtocolParseFail::fetchFailed, "ProtocolParseException(fetchFailed)"},
        {422, R"({"detail": {"code": "protocol_parse_failed"}})", ProtocolParseFail::fetchFailed,
         "ProtocolParseException(fetchFailed)"},
        {422, R"({"detail": {"code": "validation", "message": "url required"}})", std::nullopt,
         "ApiException(422): url required"},
        {500, R"({"detail": {"code": "protocol_parse_failed", "kind": "groupNotFound"}})",
         std::nullopt, "ApiException(500): protocol_parse_failed"},
    };
    for (const auto& c : cases) {
        transport.enqueueJson(c.status, c.body);
        const auto r = call<ProtocolParseAnswer>([&](auto d) {
            client.parseProtocol({"sfr", "u", "x", std::nullopt}, d);
        });
        EXPECT_EQ(r.errorText(), c.text) << c.body;
        const auto e = r.errorAs<ProtocolParseException>();
        // An empty kind in the table means that no ProtocolParseException is expected, so presence
        // is compared before the kinds are.
        EXPECT_EQ(e.has_value(), c.kind.has_value()) << c.body;
        if (e && c.kind) {
            EXPECT_EQ(e->kind(), *c.kind);
        }
        if (!c.kind) {
            EXPECT_TRUE(r.errorAs<ApiException>()) << c.body;
        }
    }
    // A kind that is not text cannot be read.
    transport.enqueueJson(422, R"({"detail": {"code": "protocol_parse_failed", "kind": 5}})");
    // Unlike an unknown word, a number here is a malformed answer, so it gives TypeError and does
    // not fall back to fetchFailed.
    EXPECT_TRUE((call<ProtocolParseAnswer>([&](auto d) {
                     client.parseProtocol({"sfr", "u", "x", std::nullopt}, d);
                 }).errorAs<TypeError>()));
}

}  // namespace
}  // namespace korvalt::testing
