#include "app/views/course_params_editor_sheet.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/tests/views/stack_fixture.h"
#include "app/views/course_params_time_field.h"

namespace korvalt {
namespace {

using std::chrono::minutes;

// The editor in a window of the field screen's smallest landscape size.
class CourseParamsEditorSheetTest : public StackFixture {
  protected:
    CourseParamsEditorSheetTest() {
        stack_.resize(900, 600);
        ui_test::settle();
        params_->startClock = std::chrono::hours(10);
        params_->slots = {{31, minutes(5), 20.0}, {32, minutes(12), 20.0}};
        params_->finishAt = minutes(30);
    }

    void open(int controls = 2) {
        CourseParamsEditorInputs in;
        in.controlCount = controls;
        in.hasStart = true;
        in.hasFinish = true;
        in.courseLengthKm = 4.5;
        in.fetch = [this](ParseProtocolRequest r, ResultCallback<ProtocolParseAnswer> done) {
            requests_.push_back(std::move(r));
            pending_.push_back(std::move(done));
        };
        in.onDistance = [this](std::optional<double> km) { distances_.push_back(km); };
        showCourseParamsEditorSheet(*home_, std::move(in), params_,
                                    [this](bool applied) { results_.push_back(applied); });
        ui_test::settle();
    }

    template <class T>
    T* find(const QString& name) {
        T* found = ui_test::findByName<T>(&stack_.overlays(), name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Runs the after-frame tasks (the editor closes one frame after its button).
    void nextFrame() {
        timers_.runFrame();
        ui_test::settle();
    }

    std::shared_ptr<CourseParamsState> params_ = std::make_shared<CourseParamsState>();
    std::vector<ParseProtocolRequest> requests_;
    std::vector<ResultCallback<ProtocolParseAnswer>> pending_;
    std::vector<std::optional<double>> distances_;
    std::vector<bool> results_;
};

TEST_F(CourseParamsEditorSheetTest, TypedDigitsOverwriteTheMaskFromTheCaret) {
    open();
    ui_test::screenshot(&stack_, "course_params_editor");
    auto* control = find<CourseParamsTimeField>(QStringLiteral("time1"));
    control->setText(QStringLiteral("00:00:00"));
    control->setCursorPosition(0);
    QTest::keyClicks(control, QStringLiteral("123"));
    EXPECT_EQ(control->text(), QStringLiteral("12:30:00"));
    EXPECT_EQ(control->cursorPosition(), 4);

    auto* start = find<CourseParamsTimeField>(QStringLiteral("time0"));
    start->setText(QStringLiteral("00:00:00"));
    start->setCursorPosition(0);
    QTest::keyClicks(start, QStringLiteral("9"));
    EXPECT_EQ(start->text(), QStringLiteral("23:00:00"));

    auto* finish = find<CourseParamsTimeField>(QStringLiteral("time3"));
    finish->setText(QStringLiteral("12:3"));
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(finish, &focusIn);
    EXPECT_EQ(finish->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(finish->cursorPosition(), 0);
}

// The time fields as a user edits them, keys sent to the real field: what is typed stays as
// typed, also when a frame passes between the keys, and the editing keys work as in any field.
TEST_F(CourseParamsEditorSheetTest, TimeFieldsKeepWhatIsTypedAndEditLikeATextField) {
    params_->startClock.reset();
    open();
    auto* start = find<CourseParamsTimeField>(QStringLiteral("time0"));
    ASSERT_EQ(start->text(), QStringLiteral("00:00:00"));
    QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
    ASSERT_TRUE(start->hasFocus());
    QTest::keyClick(start, Qt::Key_0);
    nextFrame();
    QTest::keyClicks(start, QStringLiteral("9:00:00"));
    EXPECT_EQ(start->text().toStdString(), "09:00:00");

    auto* second = find<CourseParamsTimeField>(QStringLiteral("time2"));
    ASSERT_EQ(second->text(), QStringLiteral("00:12:00"));
    second->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("00:20:00"));
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    struct Step {
        const char* what;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        const char* text;
        int cursor;
    };
    const Step steps[] = {
        {"End, Backspace", {{Qt::Key_End, {}}, {Qt::Key_Backspace, {}}}, "00:12:00", 7},
        {"Backspace up to the colon stops there",
         {{Qt::Key_Backspace, {}}, {Qt::Key_Backspace, {}}},
         "00:12:00",
         6},
        {"Home, Delete", {{Qt::Key_Home, {}}, {Qt::Key_Delete, {}}}, "00:12:00", 1},
        {"Delete over the colon", {{Qt::Key_Delete, {}}, {Qt::Key_Delete, {}}}, "00:02:00", 4},
        {"the minutes selected and typed over",
         {{Qt::Key_Left, {}},
          {Qt::Key_Right, shift},
          {Qt::Key_Right, shift},
          {Qt::Key_4, {}},
          {Qt::Key_5, {}}},
         "00:45:00",
         6},
        {"all selected and deleted", {{Qt::Key_A, ctrl}, {Qt::Key_Delete, {}}}, "00:00:00", 0},
        {"pasted over everything", {{Qt::Key_A, ctrl}, {Qt::Key_V, ctrl}}, "00:20:00", 8},
    };
    for (const Step& step : steps) {
        for (const auto& [key, modifiers] : step.keys) {
            QTest::keyClick(second, key, modifiers);
        }
        EXPECT_EQ(second->text().toStdString(), step.text) << step.what;
        EXPECT_EQ(second->cursorPosition(), step.cursor) << step.what;
    }

    find<QPushButton>(QStringLiteral("applyButton"))->click();
    nextFrame();
    EXPECT_EQ(results_, std::vector<bool>{true});
    EXPECT_EQ(params_->startClock, std::optional<Duration>(std::chrono::hours(9)));
    EXPECT_EQ(params_->slots[1].at, std::optional<Duration>(minutes(20)));
    // Opened again, the editor shows the clock as it was typed.
    open();
    EXPECT_EQ(find<CourseParamsTimeField>(QStringLiteral("time0"))->text().toStdString(),
              "09:00:00");
}

// Backspace in a time field as a user presses it: right after a colon it changes nothing, so a
// slip never clears a digit of the field before the colon; after a digit it zeroes that digit.
TEST_F(CourseParamsEditorSheetTest, BackspaceRightAfterAColonChangesNothing) {
    open();
    auto* control = find<CourseParamsTimeField>(QStringLiteral("time1"));
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    ASSERT_TRUE(control->hasFocus());
    QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(control, QStringLiteral("123456"));
    ASSERT_EQ(control->text(), QStringLiteral("12:34:56"));
    struct Press {
        const char* what;
        int caret;
        const char* text;
        int cursor;
    };
    const Press presses[] = {
        {"after the minutes' colon", 6, "12:34:56", 6},
        {"after the hours' colon", 3, "12:34:56", 3},
        {"after the second hour digit", 2, "10:34:56", 1},
    };
    for (const Press& press : presses) {
        control->setCursorPosition(press.caret);
        QTest::keyClick(control, Qt::Key_Backspace);
        EXPECT_EQ(control->text().toStdString(), press.text) << press.what;
        EXPECT_EQ(control->cursorPosition(), press.cursor) << press.what;
    }
}

// The protocol fields are named by labels above them, which stay in sight while their text is
// typed (a placeholder would vanish with the first key).
TEST_F(CourseParamsEditorSheetTest, TheProtocolFieldsKeepTheirLabelsWhileTyping) {
    open();
    const struct {
        const char* name;
        const char* label;
        const char* typed;
    } fields[] = {
        {"protocolUrl", "URL", "https://example.org/splits"},
        {"protocolAthlete", "Surname, name", "Ivanova Anna"},
        {"protocolGroup", "Group (optional)", "W21"},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        auto* field = find<QLineEdit>(QString::fromLatin1(f.name));
        auto* label = find<QLabel>(QString::fromLatin1(f.name) + QStringLiteral("Label"));
        ASSERT_NE(field, nullptr);
        ASSERT_NE(label, nullptr);
        QTest::keyClicks(field, QString::fromLatin1(f.typed));
        EXPECT_EQ(field->text().toStdString(), f.typed);
        EXPECT_EQ(label->text().toStdString(), f.label);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->buddy(), field);
        const QRect labelBox(label->mapTo(&stack_, QPoint(0, 0)), label->size());
        const QRect fieldBox(field->mapTo(&stack_, QPoint(0, 0)), field->size());
        EXPECT_LE(labelBox.bottom(), fieldBox.top());
        EXPECT_LE(fieldBox.top() - labelBox.bottom(), 16);
        EXPECT_EQ(labelBox.left(), fieldBox.left());
        EXPECT_GE(labelBox.width(), label->sizeHint().width());
    }
    ui_test::screenshot(&stack_, "course_params_editor_labelled_fields");
}

TEST_F(CourseParamsEditorSheetTest, ARefusedApplyShowsItsMessageAndStaysOpen) {
    open();
    auto* second = find<CourseParamsTimeField>(QStringLiteral("time2"));
    second->setCursorPosition(0);
    QTest::keyClicks(second, QStringLiteral("0005"));  // 00:12:00 becomes 00:05:00
    EXPECT_EQ(second->text(), QStringLiteral("00:05:00"));
    find<QPushButton>(QStringLiteral("applyButton"))->click();
    nextFrame();
    EXPECT_EQ(stack_.messages().message(), QStringLiteral("Must be > 00:05:00 (min +1s)"));
    EXPECT_TRUE(results_.empty());
    EXPECT_EQ(stack_.overlays().count(), 1);
    // The refused times stay written: the user's entry is not thrown away.
    EXPECT_EQ(params_->slots[1].at, minutes(5));
    ui_test::screenshot(&stack_, "course_params_editor_refused");

    clickAt(QPoint(450, 590));  // the barrier does not close it
    EXPECT_EQ(stack_.overlays().count(), 1);
    find<QPushButton>(QStringLiteral("cancelButton"))->click();
    nextFrame();
    EXPECT_EQ(results_, std::vector<bool>{false});
    EXPECT_EQ(params_->slots[1].at, minutes(5));
    EXPECT_TRUE(distances_.empty());
}

TEST_F(CourseParamsEditorSheetTest, ApplyWritesTheTableAndEveryTypedLengthGoesOutAtOnce) {
    open();
    auto* distance = find<QLineEdit>(QStringLiteral("distanceField"));
    EXPECT_EQ(distance->text(), QStringLiteral("4.500"));
    distance->selectAll();
    QTest::keyClicks(distance, QStringLiteral("6,2"));
    // One answer per key: "6", "6," (read as 6) and "6,2".
    EXPECT_EQ(distances_, (std::vector<std::optional<double>>{6.0, 6.0, 6.2}));
    auto* number = find<QLineEdit>(QStringLiteral("number1"));
    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("45"));
    find<QPushButton>(QStringLiteral("applyButton"))->click();
    find<QPushButton>(QStringLiteral("applyButton"))->click();  // a second click before closing
    nextFrame();
    EXPECT_EQ(results_, std::vector<bool>{true});
    EXPECT_EQ(distances_.size(), 3u);  // Apply hands over no length of its own
    EXPECT_EQ(params_->slots[0].number, 45);
    EXPECT_EQ(stack_.overlays().count(), 0);
}

TEST_F(CourseParamsEditorSheetTest, AnImportDisablesThePaneUntilItsAnswerFillsTheRows) {
    open();
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("protocolAthlete")), QStringLiteral("Ivanova"));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("protocolGroup")), QStringLiteral("M21"));
    auto* button = find<QPushButton>(QStringLiteral("importButton"));
    button->click();
    button->click();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(find<QComboBox>(QStringLiteral("parserChoice"))->isEnabled());

    ProtocolParseAnswer answer;
    answer.result.groupId = "M21 <b>elite</b>";
    answer.result.controls = {{1, 41, minutes(6)}, {2, 42, minutes(14)}};
    answer.result.finishAt = minutes(33);
    pending_.front()(Result<ProtocolParseAnswer>::success(answer));
    ui_test::settle();
    EXPECT_TRUE(button->isEnabled());
    auto* status = find<QLabel>(QStringLiteral("protocolStatus"));
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Protocol M21 <b>elite</b>: KP codes")));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("number1"))->text(), QStringLiteral("41"));
    EXPECT_EQ(find<CourseParamsTimeField>(QStringLiteral("time2"))->text(),
              QStringLiteral("00:14:00"));
    ui_test::screenshot(&stack_, "course_params_editor_imported");

    find<QPushButton>(QStringLiteral("cancelButton"))->click();
    nextFrame();
    EXPECT_EQ(results_, std::vector<bool>{false});
    EXPECT_EQ(params_->slots[0].number, 41);  // Cancel keeps the import
    EXPECT_EQ(params_->finishAt, minutes(33));
}

TEST_F(CourseParamsEditorSheetTest, AnAnswerAfterTheEditorClosedChangesNothing) {
    open();
    find<QPushButton>(QStringLiteral("importButton"))->click();
    find<QPushButton>(QStringLiteral("cancelButton"))->click();
    nextFrame();
    ProtocolParseAnswer answer;
    answer.result.controls = {{1, 41, minutes(6)}, {2, 42, minutes(14)}};
    pending_.front()(Result<ProtocolParseAnswer>::success(answer));
    ui_test::settle();
    EXPECT_EQ(params_->slots[0].number, 31);
    EXPECT_EQ(results_, std::vector<bool>{false});
}

// Tab into an unset field: the caret stands at the hours with nothing selected, so a key that
// moves or deletes acts on the first digit (a field left all selected would take Right then 7 as
// "00:00:07" and Delete then 7 as "70:00:00").
TEST_F(CourseParamsEditorSheetTest, TabIntoAnUnsetFieldPutsTheCaretAtTheHours) {
    params_->slots[0].at.reset();
    params_->finishAt.reset();
    open();
    auto* start = find<CourseParamsTimeField>(QStringLiteral("time0"));
    QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
    ASSERT_TRUE(start->hasFocus());
    const auto tabTo = [](CourseParamsTimeField* field) {
        for (int tab = 0; tab < 20 && QApplication::focusWidget() != field; ++tab) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return QApplication::focusWidget() == field;
    };
    const struct {
        const char* field;
        Qt::Key key;
    } cases[] = {{"time1", Qt::Key_Right}, {"time3", Qt::Key_Delete}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        auto* field = find<CourseParamsTimeField>(QString::fromLatin1(c.field));
        ASSERT_EQ(field->text(), QStringLiteral("00:00:00"));
        ASSERT_TRUE(tabTo(field));
        EXPECT_FALSE(field->hasSelectedText()) << field->selectedText().toStdString();
        EXPECT_EQ(field->cursorPosition(), 0);
        QTest::keyClick(field, c.key);
        QTest::keyClick(field, Qt::Key_7);
        EXPECT_EQ(field->text().toStdString(), "07:00:00");
    }
}

TEST_F(CourseParamsEditorSheetTest, ACourseWithoutControlsHasOnlyStartAndFinish) {
    params_->slots.clear();
    open(0);
    EXPECT_NE(ui_test::findByName<QLineEdit>(&stack_.overlays(), QStringLiteral("time0")), nullptr);
    EXPECT_NE(ui_test::findByName<QLineEdit>(&stack_.overlays(), QStringLiteral("time1")), nullptr);
    EXPECT_EQ(ui_test::findByName<QLineEdit>(&stack_.overlays(), QStringLiteral("time2")), nullptr);
    EXPECT_EQ(ui_test::findByName<QLineEdit>(&stack_.overlays(), QStringLiteral("number1")),
              nullptr);
}

}  // namespace
}  // namespace korvalt
