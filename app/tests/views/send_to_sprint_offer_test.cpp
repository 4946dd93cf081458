/*
 * Walks the offer to count a saved .kvt towards the active sprint, from the question to the final
 * message. The requests go out in a fixed order: the sprint list, the slots after a Yes, then the
 * session and the progress after a slot is chosen. Replies are queued before deliver(), which
 * serves them and lets the dialogs appear. The done callback must run once however the offer ends,
 * whether by a sent session, a No or a refused list.
 */
#include "app/views/send_to_sprint_offer.h"

#include <QLabel>
#include <QPushButton>

#include "app/services/account/auth_session_store.h"
#include "app/services/fake_app_services.h"
#include "app/tests/views/stack_fixture.h"

namespace korvalt {
namespace {

class SendToSprintOfferViewTest : public StackFixture {
  protected:
    SendToSprintOfferViewTest() {
        // Signs the user in before the offer is made, so that each test starts with a saved auth
        // session.
        EXPECT_TRUE(AuthSessionStore(fake_.preferences, fake_.secrets)
                        .save("device", "user-1", "refresh", "token"));
    }

    FakeHttpTransport& http() { return http_; }
    void deliver() {
        http().deliverAll();
        ui_test::settle();
    }
    QPushButton* button(const char* name) const {
        return ui_test::findByName<QPushButton>(&stack_, QLatin1String(name));
    }

    FakeAppServices fake_;
    AppServices services_ = fake_.services();
    FakeHttpTransport http_;
    // Refers to http_ and the fakes, so it is declared after them. Tests that pass it keep their
    // requests readable after the offer has ended.
    ApiClient client_{http_, fake_.preferences, fake_.secrets, fake_.random};
    int done_ = 0;
};

TEST_F(SendToSprintOfferViewTest, TheQuestionLeadsToTheSlotChoiceAndTheMessage) {
    http().enqueueJson(200, R"({"items":[{"id":"sp-2","status":"active","goalText":"Карта"}]})");
    maybeOfferSendToSprint(*home_, services_, std::vector<std::string>{"CP01"},
                           "/home/u/Documents/korvalt_2026-03-05T07-08-09.kvt", &client_,
                           [this] { ++done_; });
    deliver();
    auto* title = ui_test::findByName<QLabel>(&stack_, QStringLiteral("dialogTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Отправить в спринт"));
    EXPECT_EQ(button("cancelButton")->text(), QStringLiteral("Нет"));
    EXPECT_EQ(button("okButton")->text(), QStringLiteral("Да"));
    ui_test::screenshot(&stack_, "send_to_sprint_question");

    // The later date comes first in the reply, yet choice0 must be slot a of 2026-01-02: the offer
    // sorts by date. The overdue flag becomes a suffix of the text.
    http().enqueueJson(200, R"({"slots":[
        {"id":"b","effectiveDate":"2026-01-03","task_text":"Memory"},
        {"id":"a","effectiveDate":"2026-01-02","task_text":"Map reading","overdue":true}]})");
    QTest::mouseClick(button("okButton"), Qt::LeftButton);
    // Lets the click take effect first, so that the slot request exists when deliver() serves it.
    ui_test::settle();
    deliver();
    auto* first = button("choice0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), QStringLiteral("2026-01-02 · Map reading (overdue)"));
    EXPECT_EQ(button("choice1")->text(), QStringLiteral("2026-01-03 · Memory"));
    ui_test::screenshot(&stack_, "send_to_sprint_slot_choice");

    // Both replies are queued together, because the progress request follows the accepted session
    // with no further click.
    http().enqueueJson(201, R"({"sessionId":"ss-1"})");
    http().enqueueJson(200, R"({"slotProgress":{"done":1,"total":4},"streaks":{"daily":2}})");
    QTest::mouseClick(button("choice1"), Qt::LeftButton);
    ui_test::settle();
    deliver();
    EXPECT_EQ(done_, 1);
    // Index 2 is the session, after the sprint list at 0 and the slots at 1.
    const Json sent = Json::parse(http().requests().at(2).body);
    EXPECT_EQ(sent["slotId"], "b");
    // Only the file name is sent; the folders of the path stay on this computer.
    EXPECT_EQ(sent["kvtOrSessionRef"], "korvalt_2026-03-05T07-08-09.kvt");
    auto* bar = ui_test::findByName<MessageBar>(&stack_, QStringLiteral("messageBar"));
    // The progress of 1 out of 4 reads "1/4", while of the streaks only the name appears and not
    // its count of 2.
    EXPECT_EQ(bar->message(), QStringLiteral("Слот b · 1/4 · streaks daily"));
    ui_test::screenshot(&stack_, "send_to_sprint_message");
}

TEST_F(SendToSprintOfferViewTest, NoAsksNothingMore) {
    // This sprint has no goalText, so the question names it by its id, sp-2.
    http().enqueueJson(200, R"({"items":[{"id":"sp-2","status":"active"}]})");
    maybeOfferSendToSprint(*home_, services_, std::nullopt, "x.kvt", &client_, [this] { ++done_; });
    deliver();
    EXPECT_EQ(ui_test::findByName<QLabel>(&stack_, QStringLiteral("dialogMessage"))->text(),
              QStringLiteral("Активный спринт: sp-2.\nЗасчитать эту сессию (.kvt) в homework?"));
    QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
    ui_test::settle();
    deliver();
    EXPECT_EQ(done_, 1);
    // The sprint list is the single request: after a No neither slots nor a session may be asked
    // for.
    EXPECT_EQ(http().requests().size(), 1u);
}

TEST_F(SendToSprintOfferViewTest, WithoutAClientItsOwnTransportGoesWhenTheOfferEnds) {
    // With no client passed, the offer makes a transport of its own through the services, and it
    // has to be gone again once done has been called.
    maybeOfferSendToSprint(*home_, services_, std::nullopt, "x.kvt", nullptr, [this] { ++done_; });
    ASSERT_EQ(fake_.screenTransports.size(), 1u);
    // Nothing scripted: the sprint list is refused, and the offer stops without a word.
    fake_.screenTransports.back()->deliverAll();
    ui_test::settle();
    EXPECT_EQ(done_, 1);
    EXPECT_TRUE(fake_.screenTransports.empty());
    EXPECT_EQ(ui_test::findByName<QLabel>(&stack_, QStringLiteral("dialogTitle")), nullptr);
}

}  // namespace
}  // namespace korvalt
