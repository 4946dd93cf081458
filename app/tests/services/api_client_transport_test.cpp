/*
 * Checks what the client's operations have in common: base address, login token, headers,
 * deadlines, size caps, error texts, charsets and path encoding. Each test sets the stored
 * preferences or secrets, queues an answer or a transport error, runs an operation and inspects
 * the result and the recorded request. The stores are read anew for each call, so a test can
 * change the address or remove the token between two calls on the same client. Faults found before
 * sending leave the transport's request list empty, and they too are delivered through the
 * callback.
 */
#include <gtest/gtest.h>

#include "app/services/account/api_exception.h"
#include "app/services/failure_text.h"
#include "app/tests/services/api_client_fixture.h"

namespace korvalt::testing {
namespace {

using ApiClientCallTest = ApiClientFixture;

TEST_F(ApiClientCallTest, BaseAddressIsTrimmedOfBlanksAndTrailingSlashesAndBlankUsesDefault) {
    prefs.setString("api_base_url", "  http://127.0.0.1:9///  ");
    transport.enqueueJson(200, R"({"items": []})");
    ASSERT_TRUE(call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); }));
    EXPECT_EQ(sent().method, "GET");
    EXPECT_EQ(sent().url, "http://127.0.0.1:9/lk/kvt");

    // A value of blanks only is treated as not set, and the default address with port 8000 is
    // used. The change takes effect on the next call, without a new client.
    prefs.setString("api_base_url", "   ");
    transport.enqueueJson(200, R"({})");
    ASSERT_TRUE(call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); }));
    EXPECT_EQ(sent().url, "http://127.0.0.1:8000/lk/kvt");
}

TEST_F(ApiClientCallTest, WithoutTokenALoginCallFailsBeforeSendingAnything) {
    // The first round stores an empty token, the second stores none; both must count as not logged
    // in.
    for (const bool present : {true, false}) {
        secrets.remove("lk_access_token");
        if (present) {
            secrets.set("lk_access_token", "");
        }
        const auto r = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.errorText(), "ApiException(401): Not logged in");
        // This 401 is made by the client itself, so callers can treat a missing token like a
        // refusal by the server.
        EXPECT_EQ(r.errorAs<ApiException>()->statusCode(), 401);
        EXPECT_TRUE(transport.requests().empty());
    }
}

TEST_F(ApiClientCallTest, FailureBeforeSendingStillAnswersLaterNotInsideTheCall) {
    secrets.remove("lk_access_token");
    bool answered = false;
    // The callback must not run inside listKvt, or a caller would get its answer before its own
    // code after the call had run. It writes to a local variable, so deliverAll() has to come
    // before the test returns.
    client.listKvt([&](Result<std::vector<LkKvtItem>>) { answered = true; });
    EXPECT_FALSE(answered);
    transport.deliverAll();
    EXPECT_TRUE(answered);
}

TEST_F(ApiClientCallTest, MalformedBaseAddressFailsWithoutSending) {
    // In turn: no scheme, a scheme other than HTTP, no host, and a blank inside the host.
    for (const char* base : {"127.0.0.1:8000", "ftp://host", "http://", "http://a b"}) {
        prefs.setString("api_base_url", base);
        const auto r = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
        ASSERT_FALSE(r.ok()) << base;
        EXPECT_TRUE(r.errorAs<FormatError>()) << base;
    }
    // Checked once after the loop: none of the four addresses led to a request.
    EXPECT_TRUE(transport.requests().empty());
}

TEST_F(ApiClientCallTest, HeadersByKindOfCall) {
    transport.enqueueJson(200, R"({"items": []})");
    call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    // The whole set is compared, so an unexpected header fails too. A call without a body names no
    // content type.
    EXPECT_EQ(sent().headers,
              (HttpHeaders{{"Authorization", "Bearer tok"}, {"Accept", "application/json"}}));

    transport.enqueueJson(200, R"({})");
    call<Json>([&](auto done) { client.rescheduleSprintSlot("s", "l", "2026-01-02", done); });
    EXPECT_EQ(sent().headers, (HttpHeaders{{"Authorization", "Bearer tok"},
                                           {"Accept", "application/json"},
                                           {"Content-Type", "application/json"}}));

    secrets.remove("lk_access_token");  // the catalogue and the login need no login
    transport.enqueueJson(200, R"({"categories": []})");
    ASSERT_TRUE(
        call<std::vector<IsomCategoryInfo>>([&](auto done) { client.listIsomCategories(done); }));
    EXPECT_EQ(sent().headers, (HttpHeaders{{"Accept", "application/json"}}));

    // An empty body is a valid answer here, although other operations parse theirs as JSON.
    transport.enqueueJson(202, "");
    ASSERT_TRUE(call<std::optional<std::string>>(
        [&](auto done) { client.requestEmailCode("a@b.c", done); }));
    EXPECT_EQ(sent().headers,
              (HttpHeaders{{"Content-Type", "application/json"}, {"Accept", "application/json"}}));

    // The picture comes back byte for byte. The byte 0x89 would reveal any text decoding: read as
    // Latin-1 and written as UTF-8 it would turn into two bytes.
    transport.enqueue(HttpResponse{200, "OK", {{"Content-Type", "image/png"}}, "\x89PNG"});
    const auto png = call<std::string>([&](auto done) { client.symbolImage("101", done); });
    EXPECT_EQ(png.value(), "\x89PNG");
    // The picture request carries neither a token nor an Accept header; the token was removed
    // above and the call still succeeds.
    EXPECT_TRUE(sent().headers.empty());
    EXPECT_EQ(sent().url, "http://lk.test/isom/symbols/101/image");
}

// Status 500 with each body gives the message in the right column.
TEST_F(ApiClientCallTest, ErrorMessageTable) {
    struct Case {
        const char* body;
        const char* message;
    };
    // The rows fix an order of preference: message inside detail, then code, then detail as text,
    // then error, then the raw body, then the reason phrase. A null detail is passed over, which
    // lets "e" through. A detail object with neither message nor code is printed whole without
    // quotes, and a message that is a number is turned into text. A JSON array has no such keys,
    // so its body is shown as it came.
    const Case cases[] = {
        {R"({"detail":{"code":"c"}})", "c"},
        {R"({"detail":{"message":"m","code":"c"}})", "m"},
        {R"({"detail":"t"})", "t"},
        {R"({"detail":{"x":1,"y":[1,2]}})", "{x: 1, y: [1, 2]}"},
        {R"({"detail":null,"error":"e"})", "e"},
        {R"({"error":"e"})", "e"},
        {R"({"detail":{"message":2.5}})", "2.5"},
        {R"(["detail"])", R"(["detail"])"},
        {"<html>", "<html>"},
        {"", "Internal Server Error"},
    };
    for (const auto& c : cases) {
        // The reason phrase goes with each row, but only the empty body in the last one makes it
        // the message.
        transport.enqueueJson(500, c.body, "Internal Server Error");
        const auto r = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
        const auto e = r.errorAs<ApiException>();
        // Stops the test here if the error is of another type, because the lines below dereference
        // it.
        ASSERT_TRUE(e) << c.body;
        EXPECT_EQ(e->message(), c.message) << c.body;
        EXPECT_EQ(e->statusCode(), 500);
    }
}

TEST_F(ApiClientCallTest, DetailIsKeptOnlyByDetailedOperations) {
    const char* body = R"({"detail":{"code":"sprint_closed","slot":"s1"}})";
    transport.enqueueJson(500, body);
    const auto sprint = call<Json>([&](auto done) { client.sprintProgress("S1", done); });
    const auto detailed = sprint.errorAs<ApiException>();
    ASSERT_TRUE(detailed);
    // What is kept is the object under "detail", not the whole body around it.
    EXPECT_EQ(detailed->detail(), Json::parse(R"({"code":"sprint_closed","slot":"s1"})"));
    EXPECT_EQ(detailed->message(), "sprint_closed");

    transport.enqueueJson(500, body);
    const auto plain = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    ASSERT_TRUE(plain.errorAs<ApiException>());
    // The same body gives the same message here, but this operation drops the structured detail,
    // so a caller that needs the slot cannot get it from a list call.
    EXPECT_FALSE(plain.errorAs<ApiException>()->detail().has_value());
    EXPECT_EQ(plain.errorText(), "ApiException(500): sprint_closed");
}

TEST_F(ApiClientCallTest, TimeOutBecomesApiExceptionZeroNamingTheDeadline) {
    // No HTTP status exists when no answer came, so the code is 0. The text is built from the
    // call's own deadline: 30 seconds reads "30 s", five minutes "5 min".
    transport.enqueue(HttpTransportError(HttpTransportError::Kind::timeout, "timed out"));
    auto r = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    EXPECT_EQ(sent().deadline, std::chrono::seconds(30));
    EXPECT_EQ(r.errorText(), "ApiException(0): No answer from server within 30 s");

    transport.enqueue(HttpTransportError(HttpTransportError::Kind::timeout, "timed out"));
    const auto bytes = call<std::string>([&](auto done) { client.downloadKvt("p", done); });
    EXPECT_EQ(sent().deadline, std::chrono::minutes(5));
    EXPECT_EQ(bytes.errorText(), "ApiException(0): No answer from server within 5 min");

    // Only some transport errors are translated. A network failure keeps its type and text, so it
    // must be looked for as HttpTransportError and not as ApiException.
    transport.enqueue(HttpTransportError(HttpTransportError::Kind::network, "Connection refused"));
    r = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
    ASSERT_TRUE(r.errorAs<HttpTransportError>());
    EXPECT_EQ(r.errorText(), "Connection refused");
}

TEST_F(ApiClientCallTest, EveryCallCapsItsAnswerAndAnAnswerOverTheCapNamesIt) {
    // JSON answers, a package at what the package reader can use, a picture at the map
    // image's bound.
    const struct {
        const char* what;
        // Returns only the error text, which lets operations with different result types stand in
        // one table.
        std::function<std::string()> run;
        std::size_t cap;
        const char* limit;
    } cases[] = {
        {"listKvt",
         [&] {
             return call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); })
                 .errorText();
         },
         std::size_t{16} << 20, "16 MB"},
        {"downloadKvt",
         [&] {
             return call<std::string>([&](auto done) { client.downloadKvt("p", done); })
                 .errorText();
         },
         KvtExchange::kMaxPackageBytes, "321 MB"},
        {"symbolImage",
         [&] {
             return call<std::string>([&](auto done) { client.symbolImage("101", done); })
                 .errorText();
         },
         KvtExchange::kMaxImageBytes, "256 MB"},
    };
    // The limit text is the cap in units of 1024: 16 << 20 is 16,777,216 bytes and is told as "16
    // MB".
    for (const auto& c : cases) {
        transport.enqueue(HttpTransportError(HttpTransportError::Kind::tooLarge, "too large"));
        EXPECT_EQ(c.run(),
                  std::string("ApiException(0): Answer from server larger than ") + c.limit)
            << c.what;
        // The cap travels with the request, so the transport knows the bound while it receives the
        // body; the client then names that same cap in the message.
        EXPECT_EQ(sent().maxBodyBytes, c.cap) << c.what;
    }
}

// An answer over its bound stays an ApiException with its English text for the logs, and carries
// its part and bound, so that a screen tells it in its own language: a package download and any
// other answer each in their own words, a bound under a megabyte in kilobytes. Other failures keep
// their own text.
TEST_F(ApiClientCallTest, AnAnswerOverItsBoundIsToldInTheScreensLanguage) {
    // A second client with small bounds on the fixture's transport and stores, so the same queue
    // serves it. The bounds are 16,384 bytes for JSON and 65,536 for a package, both below a
    // megabyte and so told in kilobytes.
    ApiClient small(transport, prefs, secrets, random, {},
                    {.json = std::size_t{16} << 10, .package = std::size_t{64} << 10});
    using Step = UiCopy::SizeRefusedStep;
    const UiCopy en = UiCopy::of(HelpLang::en);
    const UiCopy ru = UiCopy::of(HelpLang::ru);

    transport.enqueue(HttpTransportError(HttpTransportError::Kind::tooLarge, "too large"));
    const auto package = call<std::string>([&](auto done) { small.downloadKvt("p", done); });
    EXPECT_EQ(package.errorText(), "ApiException(0): Answer from server larger than 64 KB");
    const auto refused = package.errorAs<ApiException>();
    // Both must hold before the lines below read the part and the bound.
    ASSERT_TRUE(refused && refused->tooLarge());
    EXPECT_EQ(refused->statusCode(), 0);
    // The part is what separates a package download from any other answer; the wording is chosen
    // from it and not from the English text.
    EXPECT_EQ(refused->tooLarge()->part(), kApiPackageAnswerPart);
    EXPECT_EQ(refused->tooLarge()->bound(), std::uint64_t{64} << 10);
    EXPECT_EQ(failureText(package, ru, Step::downloadPackage),
              "Скачивание отклонено: пакет занимает больше 64 КБ — больше, чем можно скачать.");
    EXPECT_EQ(failureText(package, en, Step::downloadPackage),
              "Download refused: the package takes more than the 64 KB a package download may "
              "take.");

    transport.enqueue(HttpTransportError(HttpTransportError::Kind::tooLarge, "too large"));
    const auto listed = call<std::vector<LkKvtItem>>([&](auto done) { small.listKvt(done); });
    EXPECT_EQ(listed.errorText(), "ApiException(0): Answer from server larger than 16 KB");
    // The step a caller names is for a size refusal of its own; the answer tells what it was.
    EXPECT_EQ(failureText(listed, ru, Step::downloadPackage),
              "Ответ отклонён: ответ сервера занимает больше 16 КБ — больше, чем можно принять.");

    // A package that downloaded but is too large to restore, and failures with no size in them.
    const Result<int> entry =
        Result<int>::failure(SizeBoundError("session.json in .kvt exceeds 64 MB", "session.json",
                                            std::nullopt, std::uint64_t{64} << 20));
    // Here the error names a part of the package, session.json, and the step decides that the
    // sentence speaks of an import. 64 << 20 bytes reads as 64 MB.
    EXPECT_EQ(failureText(entry, ru, Step::importPackage),
              "Импорт отклонён: сессия в пакете занимает больше 64 МБ — больше, чем вмещает "
              "пакет.");
    transport.enqueueJson(503, R"({"detail":"down"})");
    const auto down = call<std::string>([&](auto done) { small.downloadKvt("p", done); });
    // Without a size in the error, the text comes back unchanged, whatever language is asked for.
    EXPECT_EQ(failureText(down, ru, Step::downloadPackage), down.errorText());
    // A result that succeeded gives an empty text, so the function can be called without checking
    // first.
    EXPECT_EQ(failureText(Result<int>::success(1), ru, Step::downloadPackage), "");
}

TEST_F(ApiClientCallTest, AnswersThatCannotBeReadAreReadingErrorsNotApiExceptions) {
    struct Case {
        HttpHeaders headers;
        std::string body;
    };
    // In turn: no JSON, an array where an object is needed, an unknown charset, a byte that cannot
    // occur in UTF-8, "items" that is no list, and an item with nothing but an id.
    const Case cases[] = {
        {{{"Content-Type", "application/json"}}, "not json"},
        {{{"Content-Type", "application/json"}}, "[1, 2]"},
        {{{"Content-Type", "application/json; charset=x-unknown"}}, "{}"},
        {{{"Content-Type", "application/json"}}, "{\"items\": \"\xFF\"}"},
        {{{"Content-Type", "application/json"}}, R"({"items": 5})"},
        {{{"Content-Type", "application/json"}}, R"({"items": [{"id": "a"}]})"},
    };
    for (const auto& c : cases) {
        transport.enqueue(HttpResponse{200, "OK", c.headers, c.body});
        const auto r = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
        ASSERT_FALSE(r.ok()) << c.body;
        // The server answered 200, so these are not ApiExceptions, but they still share the
        // KorvaltError base, and code that catches that base handles them.
        EXPECT_FALSE(r.errorAs<ApiException>()) << c.body;
        EXPECT_TRUE(r.errorAs<KorvaltError>()) << c.body << ": " << r.errorText();
    }
}

TEST_F(ApiClientCallTest, BodyIsDecodedByItsCharset) {
    // "Пакет" in windows-1251 and in UTF-8, and a Latin-1 "é" when no charset is named.
    struct Case {
        const char* contentType;
        std::string title;
        const char* expected;
    };
    // A charset may stand in quotes. Without one, JSON is read as UTF-8 but other text as Latin-1,
    // so the lone byte 0xE9 is a valid letter only in the last row.
    const Case cases[] = {
        {"application/json; charset=windows-1251", "\xCF\xE0\xEA\xE5\xF2", "Пакет"},
        {"application/json; charset=\"UTF-8\"", "Пакет", "Пакет"},
        {"application/json", "Пакет", "Пакет"},
        {"text/plain", "\xE9", "é"},
    };
    for (const auto& c : cases) {
        // The header name is in lower case here, so these rows also need the lookup to ignore
        // case. The title's bytes are put in undecoded, as a server using that charset would send
        // them.
        transport.enqueue(
            HttpResponse{200,
                         "OK",
                         {{"content-type", c.contentType}},
                         R"({"items":[{"id":"1","createdAt":"2026-01-01T00:00:00Z","title":")" +
                             c.title + "\"}]}"});
        const auto r = call<std::vector<LkKvtItem>>([&](auto done) { client.listKvt(done); });
        ASSERT_TRUE(r.ok()) << c.contentType << ": " << r.errorText();
        EXPECT_EQ(r.value().at(0).title, c.expected);
    }
}

TEST_F(ApiClientCallTest, VariablePathSegmentsArePercentEncoded) {
    transport.enqueue(HttpResponse{200, "OK", {}, "bytes"});
    // Left as they are, the slash would add a path segment and the question mark would start a
    // query. They become %2F and %3F, so the id remains one segment.
    call<std::string>([&](auto done) { client.downloadKvt("x/y?z", done); });
    EXPECT_EQ(sent().url, "http://lk.test/lk/kvt/x%2Fy%3Fz/download");

    transport.enqueueJson(201, "{}");
    call<Json>([&](auto done) { client.upsertMemorialTrack({"a/b", "T", Json::object()}, done); });
    EXPECT_EQ(sent().method, "PUT");
    EXPECT_EQ(sent().url, "http://lk.test/memorial-tracks/a%2Fb");

    // The blank becomes %20 and the # becomes %23; a bare # would begin a fragment, which is not
    // sent to the server.
    transport.enqueueJson(200, R"({"packageId": "p"})");
    call<std::string>([&](auto done) { client.copyAssignmentTaskToLk("a 1", "t#2", done); });
    EXPECT_EQ(sent().url, "http://lk.test/me/assignments/a%201/tasks/t%232/copy-to-lk");
    // The copy has nothing to say in its body, yet an empty JSON object is sent.
    EXPECT_EQ(sent().body, "{}");
}

}  // namespace
}  // namespace korvalt::testing
