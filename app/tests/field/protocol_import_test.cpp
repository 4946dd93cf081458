/*
 * Runs the screen's protocol import over a scripted transport and checks what is refused before
 * sending, what the request holds and how the answers come back. A test starts from a course
 * placed on the screen, queues the server's answer and then calls fetch, which starts the import,
 * delivers what is queued and returns the result; kindOf reduces a failure to its kind. The answer
 * has to be queued before the import that uses it. The placed course decides both whether a
 * request goes out and whether the number of controls in the answer fits.
 */
#include <gtest/gtest.h>

#include "app/services/account/auth_session_store.h"
#include "app/tests/field/course_fixture.h"

namespace korvalt::field_test {
namespace {

// The editor's protocol import through the screen's real server client on a scripted transport.
class ProtocolImportTest : public CourseFixture {
  protected:
    ProtocolImportTest() {
        AuthSessionStore(fake.preferences, fake.secrets).save("dev-1", "a@b.c", "r1", "t1");
        // back() needs at least one transport, so one must exist by the time the base fixture's
        // constructor is done.
        server = fake.screenTransports.back();
    }

    // The defaults are untidy on purpose of the checks below: the address has no scheme and the
    // name has spaces around it.
    static ParseProtocolRequest request(std::string url = "example.org/p",
                                        std::string athlete = " Ivan Petrov ") {
        return {.parserId = "MosMeridian",
                .url = std::move(url),
                .athleteName = std::move(athlete),
                .groupId = "M21"};
    }
    // The answer of one import, after the server's answers are delivered.
    Result<ProtocolParseAnswer> fetch(ParseProtocolRequest r) {
        std::optional<Result<ProtocolParseAnswer>> out;
        // The callback writes to a local of this function, so the answer has to arrive before the
        // return. If none does, the expectation fails and a failure reading "none" is returned
        // instead of an empty optional being read.
        c->fetchAndParseProtocol(std::move(r),
                                 [&](Result<ProtocolParseAnswer> answer) { out = answer; });
        server->deliverAll();
        EXPECT_TRUE(out.has_value());
        return out.value_or(Result<ProtocolParseAnswer>::failure(std::runtime_error("none")));
    }
    static std::optional<ProtocolParseFail> kindOf(const Result<ProtocolParseAnswer>& r) {
        const auto e = r.errorAs<ProtocolParseException>();
        return e ? std::optional(e->kind()) : std::nullopt;
    }
    // Control i gets code 30 + i and time 60 * i, so two controls are 31 at 60 s and 32 at 120 s.
    // A null competition leaves that field out.
    static std::string resultJson(int controls, const char* competition = "comp-7") {
        Json list = Json::array();
        for (int i = 1; i <= controls; ++i) {
            list.push_back({{"order", i}, {"code", 30 + i}, {"fromStartSec", 60 * i}});
        }
        Json body = {{"result",
                      {{"parserId", "MosMeridian"},
                       {"groupId", "M21"},
                       {"athleteName", "Ivan Petrov"},
                       {"controls", list}}}};
        if (competition) {
            body["competition"] = {{"id", competition}};
        }
        return body.dump();
    }

    FakeHttpTransport* server = nullptr;
};

TEST_F(ProtocolImportTest, TheCourseAndTheAddressAreCheckedBeforeTheServerIsAsked) {
    // Blank athlete: refused before the course is even looked at.
    EXPECT_EQ(kindOf(fetch(request("example.org/p", "   "))), ProtocolParseFail::athleteRequired);
    EXPECT_EQ(kindOf(fetch(request())), ProtocolParseFail::missingStartFinish);
    placeCourse(0);
    EXPECT_EQ(kindOf(fetch(request())), ProtocolParseFail::emptyCourse);
    // With one control the course passes, which leaves the address as the reason for refusal.
    at(300, 100);
    c->onControl();
    for (const char* url : {"", "  ", "1ttp://x", "exa mple.org/p"}) {
        const auto answer = fetch(request(url));
        EXPECT_EQ(kindOf(answer), ProtocolParseFail::fetchFailed) << url;
        EXPECT_FALSE(answer.errorAs<ProtocolParseException>()->details()) << url;
    }
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(ProtocolImportTest, TheRequestAndTheServersAnswers) {
    placeCourse(3);
    server->enqueueJson(500, R"({"detail":"boom"})");
    auto answer = fetch(request());
    ASSERT_EQ(server->requests().size(), 1u);
    const Json sent = Json::parse(server->lastRequest().body);
    // The missing scheme is filled in as https, while the name goes out with its spaces; an
    // address that brings http keeps it, as the last request of this test shows.
    EXPECT_EQ(sent["url"], "https://example.org/p");
    EXPECT_EQ(sent["athleteName"], " Ivan Petrov ");
    EXPECT_EQ(sent["groupId"], "M21");
    EXPECT_EQ(kindOf(answer), ProtocolParseFail::fetchFailed);
    EXPECT_EQ(answer.errorAs<ProtocolParseException>()->details(), "ApiException(500): boom");

    // The server's own parse failure passes through.
    server->enqueueJson(422,
                        R"({"detail":{"code":"protocol_parse_failed","kind":"athleteNotFound"}})");
    EXPECT_EQ(kindOf(fetch(request())), ProtocolParseFail::athleteNotFound);

    server->enqueueJson(200, resultJson(2));
    EXPECT_EQ(kindOf(fetch(request())), ProtocolParseFail::kpCountMismatch);
    // The refused answer carried comp-7 too, so the id must be stored only after the control count
    // has been accepted.
    EXPECT_FALSE(c->session().course.competitionId);

    server->enqueueJson(200, resultJson(3));
    answer = fetch(request("http://example.org/p"));
    ASSERT_TRUE(answer.ok()) << answer.errorText();
    EXPECT_EQ(answer.value().result.controls.size(), 3u);
    EXPECT_EQ(c->session().course.competitionId, "comp-7");
    EXPECT_EQ(Json::parse(server->lastRequest().body)["url"], "http://example.org/p");
}

TEST_F(ProtocolImportTest, AnAnswerAfterDisposeReachesNobody) {
    placeCourse(1);
    server->enqueueJson(200, resultJson(1));
    bool answered = false;
    c->fetchAndParseProtocol(request(), [&](Result<ProtocolParseAnswer>) { answered = true; });
    // Disposed between the request and its delivery, so the answer finds the screen gone: neither
    // the callback nor the session may change.
    c->dispose();
    server->deliverAll();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(c->session().course.competitionId);
}

}  // namespace
}  // namespace korvalt::field_test
