/*
 * Checks the rules of the screen stack: who is shown, who hears events, whose messages and sheets
 * count and which language is current. Screens are created with new and handed to the stack, and a
 * popped one lives on until the event loop deletes it, so settle() marks the point after which its
 * pointer is dead. Message times run on the fixture's timers_, which the tests advance by hand.
 * The shown language and its hook are global, so the test that sets the hook also clears it.
 */
#include "app/views/screen_stack.h"

#include <QLabel>
#include <QPushButton>

#include "app/services/shown_language.h"
#include "app/tests/views/stack_fixture.h"
#include "app/views/dialogs.h"
#include "app/views/field_toolbar_sheet.h"

namespace korvalt {
namespace {

using std::chrono::milliseconds;

class ScreenStackTest : public StackFixture {
  protected:
    // The counter is raised by the callback given to the stack, so it shows how often the stack
    // reported this screen as popped. Without a counter the callback does nothing.
    Screen* push(const QString& name, int* popped = nullptr) {
        auto* screen = new Screen;
        screen->setObjectName(name);
        stack_.push(screen, [popped] {
            if (popped != nullptr) {
                ++*popped;
            }
        });
        ui_test::settle();
        return screen;
    }

    // Adds an entry only when the sheet completes; an empty vector therefore means that the
    // callback was never called, not that the sheet closed without a result.
    void openSheet(Screen& screen, std::vector<std::optional<int>>& results) {
        showFieldToolbarSheet<int>(
            screen, [](const SheetCloser<int>&) { return new QLabel(QStringLiteral("sheet")); }, {},
            [&results](std::optional<int> r) { results.push_back(r); });
        ui_test::settle();
    }

    MessageBar& bar() { return stack_.messages(); }
};

TEST_F(ScreenStackTest, OnlyTheTopShowsAndAPoppedScreenIsDoneWith) {
    int poppedA = 0;
    int poppedB = 0;
    Screen* a = push(QStringLiteral("A"), &poppedA);
    Screen* b = push(QStringLiteral("B"), &poppedB);
    EXPECT_EQ(stack_.top(), b);
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(a->isMounted());  // beneath, but still on the stack

    int resumed = 0;
    // Taken while b is on the stack and called after it is gone, as a late reply would be. The
    // wrapper must then drop the call, and the guard must read false.
    auto continuation = b->guarded([&resumed] { ++resumed; });
    const ScreenGuard guard = b->guard();
    b->pop();
    ui_test::settle();
    continuation();  // a wait that ends after the pop
    EXPECT_EQ(resumed, 0);
    EXPECT_FALSE(guard);
    EXPECT_EQ(poppedB, 1);
    EXPECT_EQ(poppedA, 0);
    EXPECT_EQ(stack_.top(), a);
    EXPECT_TRUE(a->isVisible());

    // Only A is left above the home, so the first pop removes it and the other two must do
    // nothing: the home is never popped, and A's callback runs once.
    stack_.pop();
    stack_.pop();
    stack_.pop();
    EXPECT_EQ(poppedA, 1);
    EXPECT_EQ(stack_.count(), 1);
    EXPECT_EQ(stack_.top(), home_);
    EXPECT_TRUE(home_->isMounted());
}

TEST_F(ScreenStackTest, OnlyTheTopScreenHearsTheLifecycle) {
    Screen* a = push(QStringLiteral("A"));
    std::vector<ScreenLifecycle> homeHeard;
    std::vector<ScreenLifecycle> aHeard;
    QObject::connect(home_, &Screen::lifecycleChanged,
                     [&](ScreenLifecycle s) { homeHeard.push_back(s); });
    QObject::connect(a, &Screen::lifecycleChanged, [&](ScreenLifecycle s) { aHeard.push_back(s); });
    // Sent while A covers the home, so A alone may record it.
    stack_.deliver(ScreenLifecycle::hidden);
    EXPECT_EQ(aHeard, std::vector<ScreenLifecycle>{ScreenLifecycle::hidden});
    EXPECT_TRUE(homeHeard.empty());
}

TEST_F(ScreenStackTest, ANewMessageReplacesTheOldAndGoesAfterFourSeconds) {
    home_->toast(QStringLiteral("one"));
    // On a common clock "one" starts at 0 and "two" at 3000 ms. The next step reaches 6900, past
    // the end of "one" at 4000 but before that of "two" at 7000; the last step, to 7100, clears
    // the bar.
    timers_.advance(milliseconds(3000));
    home_->toast(QStringLiteral("two"));
    EXPECT_EQ(bar().message(), QStringLiteral("two"));
    timers_.advance(milliseconds(3900));  // the first message's time is over; "two" stays
    EXPECT_EQ(bar().message(), QStringLiteral("two"));
    timers_.advance(milliseconds(200));
    EXPECT_EQ(bar().message(), QString());
    EXPECT_FALSE(bar().isVisible());
}

// A failure is not lost behind the messages that follow it at once: they show under it until
// its time is over, and only a newer failure takes its place.
TEST_F(ScreenStackTest, AFailureStaysAboveTheMessagesThatFollowIt) {
    home_->toast(QStringLiteral("Importing"));
    // A failure takes the place of a plain message already showing; only messages that come after
    // it are put below it.
    home_->toastFailure(QStringLiteral("Import: broken"));
    EXPECT_EQ(bar().message(), QStringLiteral("Import: broken"));
    home_->toast(QStringLiteral("Import did not load a map"));
    EXPECT_EQ(bar().message(), QStringLiteral("Import: broken\nImport did not load a map"));
    timers_.advance(milliseconds(3000));
    // The later message replaces the one under the failure instead of adding a third line. It
    // starts at 3000 ms, so when the failure ends at 4000 it still has 3000 ms left and stays
    // alone.
    home_->toast(QStringLiteral("Session restored"));
    EXPECT_EQ(bar().message(), QStringLiteral("Import: broken\nSession restored"));
    timers_.advance(milliseconds(1000));  // the failure's time is over
    EXPECT_EQ(bar().message(), QStringLiteral("Session restored"));
    // A new failure clears the bar of both the older failure and the plain message, which is why
    // "Second" stands alone.
    home_->toastFailure(QStringLiteral("First"));
    home_->toastFailure(QStringLiteral("Second"));
    EXPECT_EQ(bar().message(), QStringLiteral("Second"));
    timers_.advance(milliseconds(4000));
    EXPECT_EQ(bar().message(), QString());
}

TEST_F(ScreenStackTest, AShortMessageStaysOnOneLine) {
    home_->toast(QStringLiteral("OK \u00b7 N=3"));
    ui_test::settle();
    // The height that one line needs serves as the reference. The bar then grows to two lines and
    // gets the short text again, because a bar that kept its larger height would only be caught on
    // the way back.
    const int oneLine = bar().heightForWidth(560);
    home_->toast(QStringLiteral("OK \u00b7 N=3\nNext"));
    ui_test::settle();
    const int twoLines = bar().height();
    home_->toast(QStringLiteral("OK \u00b7 N=3"));
    ui_test::settle();
    EXPECT_EQ(bar().height(), oneLine);
    EXPECT_GT(twoLines, oneLine);
    EXPECT_LT(bar().width(), 560);
}

TEST_F(ScreenStackTest, MessagesShowLiterallyAboveAnOpenSheet) {
    std::vector<std::optional<int>> results;
    openSheet(*home_, results);
    home_->toast(QStringLiteral("<b>x</b> & more"));
    ui_test::settle();
    EXPECT_EQ(bar().textFormat(), Qt::PlainText);
    EXPECT_EQ(bar().message(), QStringLiteral("<b>x</b> & more"));
    const QImage image = picture();
    // Four pixels in from the left edge at half height, to hit the bar's background and not its
    // text.
    const QPoint inBar = bar().geometry().topLeft() + QPoint(4, bar().height() / 2);
    EXPECT_TRUE(near(image.pixelColor(inBar), 0x32, 0x36, 0x32, 0));  // not darkened by the barrier
    ui_test::screenshot(&stack_, "message_bar_over_sheet");
}

TEST_F(ScreenStackTest, APoppedScreenNeitherToastsNorCompletesItsSheet) {
    Screen* a = push(QStringLiteral("A"));
    std::vector<std::optional<int>> results;
    openSheet(*a, results);
    EXPECT_EQ(stack_.overlays().count(), 1);

    // Popping a screen takes its open sheet along and its callback stays silent: not even
    // std::nullopt arrives, unlike when a sheet is dismissed.
    stack_.pop();
    ui_test::settle();
    EXPECT_EQ(stack_.overlays().count(), 0);
    EXPECT_FALSE(stack_.overlays().isVisible());
    EXPECT_TRUE(results.empty());

    auto* late = push(QStringLiteral("late"));
    // No settle() follows this pop, because the next line still uses the pointer.
    stack_.pop();
    late->toast(QStringLiteral("too late"));  // still alive until the loop deletes it
    EXPECT_EQ(bar().message(), QString());
}

TEST_F(ScreenStackTest, DialogsAnswerOnceAndEscapeCancels) {
    std::vector<bool> answers;
    showConfirmDialog(*home_, QStringLiteral("Delete the track?"),
                      QStringLiteral("The current GPS track will be removed."),
                      QStringLiteral("Delete"), QStringLiteral("Keep"),
                      [&](bool yes) { answers.push_back(yes); });
    ui_test::settle();
    ui_test::screenshot(&stack_, "confirm_dialog");
    ui_test::findByName<QPushButton>(&stack_.overlays(), "okButton")->click();
    ui_test::settle();
    showConfirmDialog(*home_, QStringLiteral("Again?"), QStringLiteral("x"), QStringLiteral("Yes"),
                      QStringLiteral("No"), [&](bool yes) { answers.push_back(yes); });
    ui_test::settle();
    // The key goes to the topmost overlay, which is the second dialog. It has to count as a No, so
    // the answers are one true and one false.
    QTest::keyClick(stack_.overlays().top(), Qt::Key_Escape);
    ui_test::settle();
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

// A screen that speaks the language it is given, and says so when it changes.
class SpeakingScreen : public Screen {
  public:
    explicit SpeakingScreen(HelpLang lang) : lang_(lang) {}
    HelpLang language() const override { return lang_; }
    // Stores the language before announcing it, since whoever hears the signal reads language().
    // It announces even an unchanged language, which lets the test check that repeats do not reach
    // the hook.
    void speak(HelpLang lang) {
        lang_ = lang;
        languageChanged();
    }

  private:
    HelpLang lang_;
};

// The shown language is the top screen's: it follows a push, a pop and a change of the top
// screen's language, never one of a screen beneath; each change reaches the hook once.
TEST_F(ScreenStackTest, TheShownLanguageIsTheTopScreens) {
    setShownLanguage(HelpLang::en);
    std::vector<std::string_view> heard;
    // Setting the hook calls it at once with the current language, which accounts for the first
    // "en" in the list at the end.
    setShownLanguageHook([&heard](HelpLang lang) { heard.push_back(helpLangCode(lang)); });
    const auto shown = [] { return helpLangCode(shownLanguage()); };
    auto* hub = new SpeakingScreen(HelpLang::ru);
    stack_.push(hub);
    EXPECT_EQ(shown(), "ru");
    auto* field = new SpeakingScreen(HelpLang::en);
    stack_.push(field);
    EXPECT_EQ(shown(), "en");
    hub->speak(HelpLang::ru);  // beneath: not shown
    EXPECT_EQ(shown(), "en");
    field->speak(HelpLang::ru);
    // The repeat changes nothing, so the list at the end has one "ru" for these two calls.
    field->speak(HelpLang::ru);
    EXPECT_EQ(shown(), "ru");
    field->speak(HelpLang::en);
    field->pop();
    ui_test::settle();
    EXPECT_EQ(shown(), "ru");
    hub->pop();
    ui_test::settle();
    EXPECT_EQ(shown(), "en");  // the home's, which speaks no language of its own
    // The hook refers to the local vector and would outlive it, so it is removed before the test
    // returns.
    setShownLanguageHook({});
    EXPECT_EQ(heard, (std::vector<std::string_view>{"en", "ru", "en", "ru", "en", "ru", "en"}));
}

}  // namespace
}  // namespace korvalt
