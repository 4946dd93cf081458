#include "app/views/param_sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/tests/views/stack_fixture.h"

namespace korvalt {
namespace {

struct MapChoice {
    QString name;
    int mode = 0;
    bool operator==(const MapChoice&) const = default;
};

// The caller's side of a parameter sheet: the values live here, the body shows them.
class ParamSheetTest : public StackFixture {
  protected:
    void open(bool dismissible = true, bool resultGivesNothing = false) {
        ParamSheet<MapChoice> sheet{
            .title = QStringLiteral("Map & course"),
            .body = [this](const SheetRebuild& rebuild) { return body(rebuild); },
            .okLabel = QStringLiteral("OK"),
            .cancelLabel = QStringLiteral("Cancel"),
            .result = [this, resultGivesNothing]() -> std::optional<MapChoice> {
                if (resultGivesNothing) {
                    return std::nullopt;
                }
                return MapChoice{name_, mode_};
            },
            .isDismissible = dismissible,
        };
        showParamSheet<MapChoice>(*home_, std::move(sheet), [this](std::optional<MapChoice> r) {
            results_.push_back(std::move(r));
        });
        ui_test::settle();
    }

    QWidget* body(const SheetRebuild& rebuild) {
        ++builds_;
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLineEdit(name_, body);
        name->setObjectName(QStringLiteral("nameField"));
        // Stores what is typed without a rebuild, as decimal and text fields do.
        QObject::connect(name, &QLineEdit::textEdited, body,
                         [this](const QString& text) { name_ = text; });
        layout->addWidget(name);
        for (int i = 0; i < 3; ++i) {
            auto* radio = new QRadioButton(QStringLiteral("Mode %1").arg(i), body);
            radio->setObjectName(QStringLiteral("mode%1").arg(i));
            radio->setChecked(mode_ == i);
            QObject::connect(radio, &QRadioButton::clicked, body,
                             [this, rebuild, i] { rebuild([this, i] { mode_ = i; }); });
            layout->addWidget(radio);
        }
        auto* state = new QLabel(QStringLiteral("Mode %1 chosen").arg(mode_), body);
        state->setObjectName(QStringLiteral("modeState"));
        layout->addWidget(state);
        return body;
    }

    template <class T>
    T* find(const QString& name) {
        T* found = ui_test::findByName<T>(&stack_.overlays(), name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    QString name_ = QStringLiteral("Forest");
    int mode_ = 0;
    int builds_ = 0;
    std::vector<std::optional<MapChoice>> results_;
};

TEST_F(ParamSheetTest, CancelAndOkShareTheRowEquallyTwelveApart) {
    open();
    QPushButton* cancel = find<QPushButton>(QStringLiteral("cancelButton"));
    QPushButton* ok = find<QPushButton>(QStringLiteral("okButton"));
    ASSERT_TRUE(cancel && ok);
    const QRect c = cancel->geometry();
    const QRect o = ok->geometry();
    EXPECT_LT(c.right(), o.left());  // Cancel on the left
    EXPECT_NEAR(c.width(), o.width(), 1);
    EXPECT_EQ(o.left() - c.right() - 1, 12);
    EXPECT_EQ(c.left(), 16);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("sheetTitle"))->text(), QStringLiteral("Map & course"));
    EXPECT_EQ(panelRect().top(), 88);
    EXPECT_TRUE(ui_test::matchesGolden(picture(), "param_sheet", {8, 0.002}));
    ui_test::screenshot(&stack_, "param_sheet");
}

TEST_F(ParamSheetTest, TypedTextAndARebuiltChoiceReachTheResult) {
    open();
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("nameField")), QStringLiteral(" sprint"));
    EXPECT_EQ(builds_, 1);  // typing stores without a rebuild

    find<QRadioButton>(QStringLiteral("mode2"))->click();
    ui_test::settle();
    EXPECT_EQ(builds_, 2);
    EXPECT_EQ(find<QLabel>(QStringLiteral("modeState"))->text(), QStringLiteral("Mode 2 chosen"));
    EXPECT_TRUE(find<QRadioButton>(QStringLiteral("mode2"))->isChecked());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("nameField"))->text(),
              QStringLiteral("Forest sprint"));

    find<QPushButton>(QStringLiteral("okButton"))->click();
    ui_test::settle();
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0], (MapChoice{QStringLiteral("Forest sprint"), 2}));
    EXPECT_EQ(stack_.overlays().count(), 0);
}

TEST_F(ParamSheetTest, NothingFromTheResultBuilderClosesLikeCancel) {
    open(true, true);
    find<QPushButton>(QStringLiteral("okButton"))->click();
    ui_test::settle();
    open();
    find<QPushButton>(QStringLiteral("cancelButton"))->click();
    ui_test::settle();
    EXPECT_EQ(results_, (std::vector<std::optional<MapChoice>>{std::nullopt, std::nullopt}));
}

TEST_F(ParamSheetTest, ANonDismissibleSheetIgnoresTheBarrier) {
    open(false);
    clickAt(QPoint(192, 780));
    EXPECT_TRUE(results_.empty());
    EXPECT_EQ(stack_.overlays().count(), 1);
    open(true);
    clickAt(QPoint(192, 780));
    EXPECT_EQ(results_, (std::vector<std::optional<MapChoice>>{std::nullopt}));
    EXPECT_EQ(stack_.overlays().count(), 1);  // the first one stays
}

}  // namespace
}  // namespace korvalt
