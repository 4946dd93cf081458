#include "app/view_models/send_to_sprint_offer.h"

#include <gtest/gtest.h>

#include "app/services/account/auth_session_store.h"
#include "base/iso8601.h"

namespace korvalt {
namespace {

// Answers the offer's questions from a script and records what it asked and said.
class ScriptedPrompts final : public SprintOfferPrompts {
  public:
    bool shown() const override { return shownNow; }
    void ask(const std::string& title, const std::string& text, const std::string& noLabel,
             const std::string& yesLabel, std::function<void(bool)> answered) override {
        asked.push_back(title + "|" + text + "|" + noLabel + "|" + yesLabel);
        answered(answerYes);
    }
    void choose(const std::string& title, const std::vector<std::string>& options,
                std::function<void(std::optional<std::size_t>)> chosen) override {
        choiceTitle = title;
        offered = options;
        chosen(pick);
    }
    void showMessage(const std::string& text) override { messages.push_back(text); }

    bool shownNow = true;
    bool answerYes = true;
    std::optional<std::size_t> pick = 0;
    std::vector<std::string> asked;
    std::string choiceTitle;
    std::vector<std::string> offered;
    std::vector<std::string> messages;
};

const char* const kActive = R"({"items":[{"id":"sp-2","status":"active","goalText":"Карта"}]})";
const char* const kReference = "/home/u/Documents/korvalt_2026-03-05T07-08-09.kvt";

class SendToSprintOfferTest : public ::testing::Test {
  protected:
    SendToSprintOfferTest()
        : clock_(parseIsoInstant("2026-03-05T22:30:00Z", FixedOffsetZone(std::chrono::seconds(0))),
                 std::make_shared<FixedOffsetZone>(std::chrono::hours(3))) {
        EXPECT_TRUE(
            AuthSessionStore(prefs_, secrets_).save("device", "user-1", "refresh", "token"));
    }

    // Runs the offer to its end over the scripted answers.
    void run(std::optional<std::vector<std::string>> cubes = std::nullopt) {
        runSendToSprintOffer(client_, prefs_, secrets_, clock_, prompts_,
                             {std::move(cubes), kReference}, [this] { ++done_; });
        http_.deliverAll();
        EXPECT_EQ(done_, 1);
    }

    // The body of the request that reported the session.
    Json ingested() const {
        for (const HttpRequest& r : http_.requests()) {
            if (r.url.size() >= 9 && r.url.compare(r.url.size() - 9, 9, "/sessions") == 0) {
                return Json::parse(r.body);
            }
        }
        ADD_FAILURE() << "no session reported";
        return Json();
    }

    void scriptUpToScore(const std::string& progress, const std::string& score) {
        http_.enqueueJson(200, kActive);
        http_.enqueueJson(200, progress);
        http_.enqueueJson(201, R"({"sessionId":"ss-1"})");
        http_.enqueueJson(200, score);
    }

    MemoryPreferencesStore prefs_;
    MemorySecretStore secrets_;
    FixedRandomSource random_{4};
    FakeHttpTransport http_;
    ApiClient client_{http_, prefs_, secrets_, random_};
    FakeClock clock_;
    std::shared_ptr<ScriptedPrompts> prompts_ = std::make_shared<ScriptedPrompts>();
    int done_ = 0;
};

TEST_F(SendToSprintOfferTest, StopsWithoutALoginOrWhenTheAnswerIsNo) {
    ASSERT_TRUE(AuthSessionStore(prefs_, secrets_).clear());
    run();
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_TRUE(prompts_->asked.empty());

    ASSERT_TRUE(AuthSessionStore(prefs_, secrets_).save("device", "user-1", "refresh", "token"));
    prompts_->answerYes = false;
    http_.enqueueJson(200, kActive);
    done_ = 0;
    run();
    ASSERT_EQ(http_.requests().size(), 1u);
    EXPECT_NE(http_.requests()[0].url.find("/me/sprints"), std::string::npos);
    EXPECT_EQ(prompts_->asked,
              std::vector<std::string>{"Отправить в спринт|Активный спринт: Карта.\nЗасчитать эту "
                                       "сессию (.kvt) в homework?|Нет|Да"});
    EXPECT_TRUE(prompts_->messages.empty());
}

TEST_F(SendToSprintOfferTest, OffersPendingSlotsOverdueThenTodayThenByDate) {
    // Local time is 2026-03-06 01:30 at UTC+3.
    scriptUpToScore(R"({"slots":[
        {"id":"tomorrow","status":"pending","effectiveDate":"2026-03-07","task_text":"Later"},
        {"id":"finished","status":"done","effectiveDate":"2026-03-01"},
        {"id":"today","effectiveDate":"2026-03-06","task_text":"Now"},
        "not a slot",
        {"id":"late","status":"pending","effectiveDate":"2026-03-05","overdue":true}]})",
                    R"({"slotProgress":{"done":2,"total":3},"streaks":{"a":1,"b":2,"c":3,"d":4,
                        "e":5}})");
    prompts_->pick = 1;
    run(std::vector<std::string>{"CP01", "CP02"});
    EXPECT_EQ(prompts_->choiceTitle, "Слот homework");
    EXPECT_EQ(prompts_->offered,
              (std::vector<std::string>{"2026-03-05 · late (overdue)", "2026-03-06 · Now",
                                        "2026-03-07 · Later"}));
    const Json body = ingested();
    EXPECT_EQ(body["slotId"], "today");
    EXPECT_EQ(body["kvtOrSessionRef"], "korvalt_2026-03-05T07-08-09.kvt");
    EXPECT_EQ(body["cubeIds"], Json::array({"CP01", "CP02"}));
    EXPECT_EQ(prompts_->messages, std::vector<std::string>{"Слот today · 2/3 · streaks a,b,c"});
}

TEST_F(SendToSprintOfferTest, OneSlotIsTakenWithoutAskingAndNoneSendsNoSlot) {
    scriptUpToScore(R"({"slots":[{"id":"s1","status":"pending"}]})", R"({})");
    run();
    EXPECT_TRUE(prompts_->offered.empty());
    EXPECT_EQ(ingested()["slotId"], "s1");
    EXPECT_FALSE(ingested().contains("cubeIds"));
    EXPECT_EQ(prompts_->messages, std::vector<std::string>{"Слот s1 · —/—"});

    http_ = FakeHttpTransport();
    prompts_->messages.clear();
    done_ = 0;
    scriptUpToScore(R"({"slots":[{"id":"s1","status":"done"}]})", R"({"streaks":{}})");
    run();
    EXPECT_FALSE(ingested().contains("slotId"));
    EXPECT_EQ(prompts_->messages, std::vector<std::string>{"Сессия в спринт"});
}

TEST_F(SendToSprintOfferTest, FailuresStopSilentlyOrEndInTheSprintMessage) {
    // No active sprint: nothing asked.
    http_.enqueueJson(200, R"({"items":[{"id":"sp-0","status":"completed"}]})");
    run();
    EXPECT_TRUE(prompts_->asked.empty());

    // The progress fails: sent without a slot. The report fails: said so.
    http_ = FakeHttpTransport();
    done_ = 0;
    http_.enqueueJson(200, kActive);
    http_.enqueueJson(503, R"({"detail":"busy"})");
    http_.enqueueJson(500, R"({"detail":"ingest broke"})");
    run();
    EXPECT_FALSE(ingested().contains("slotId"));
    EXPECT_EQ(prompts_->messages,
              std::vector<std::string>{"Спринт: ApiException(500): ingest broke"});

    // The screen went while the question was open: nothing more is sent.
    http_ = FakeHttpTransport();
    done_ = 0;
    prompts_->messages.clear();
    http_.enqueueJson(200, kActive);
    auto leaving = std::make_shared<ScriptedPrompts>();
    leaving->answerYes = true;
    prompts_ = leaving;
    runSendToSprintOffer(client_, prefs_, secrets_, clock_, prompts_, {std::nullopt, kReference},
                         [this] { ++done_; });
    leaving->shownNow = false;
    http_.deliverAll();
    EXPECT_EQ(done_, 1);
    EXPECT_EQ(http_.requests().size(), 1u);
}

TEST(SprintSessionReference, KeepsOnlyTheFileName) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/home/u/Documents/korvalt_2026-03-05T07-08-09.kvt", "korvalt_2026-03-05T07-08-09.kvt"},
        {"C:\\Users\\u\\x.kvt", "x.kvt"},
        {"x.kvt", "x.kvt"},
        {"pkg-42", "pkg-42"}};
    for (const auto& c : cases) {
        EXPECT_EQ(sprintSessionReference(c.in), c.out);
    }
}

}  // namespace
}  // namespace korvalt
