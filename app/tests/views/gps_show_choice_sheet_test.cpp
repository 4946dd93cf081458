#include "app/views/gps_show_choice_sheet.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include "app/tests/views/stack_fixture.h"

namespace korvalt {
namespace {

class GpsShowChoiceSheetTest : public StackFixture {
  protected:
    void open(GpsShowChoiceFlags flags, std::vector<MetricChannelId> channels,
              HelpLang lang = HelpLang::en) {
        showGpsShowChoiceSheet(
            flags, *home_, UiCopy::of(lang), std::move(channels),
            [this](std::optional<GpsShowSelection> picked) { results_.push_back(picked); });
        ui_test::settle();
    }

    QWidget* sheet() const {
        return ui_test::findByName<QWidget>(&stack_, QStringLiteral("gpsShowChoiceSheet"));
    }

    // The texts of the sheet's rows and headings, top to bottom; headings marked "# ".
    std::vector<std::string> lines() const {
        std::vector<std::pair<int, std::string>> found;
        for (QWidget* w : sheet()->findChildren<QWidget*>()) {
            if (w->objectName().startsWith(QStringLiteral("showChoiceRow"))) {
                found.emplace_back(w->y(), static_cast<QAbstractButton*>(w)->text().toStdString());
            } else if (w->objectName() == QStringLiteral("showChoiceHeading")) {
                found.emplace_back(w->y(), "# " + static_cast<QLabel*>(w)->text().toStdString());
            }
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& [y, text] : found) {
            out.push_back(text);
        }
        return out;
    }

    QAbstractButton* row(const std::string& text) const {
        for (auto* b : sheet()->findChildren<QAbstractButton*>()) {
            if (b->text().toStdString() == text) {
                return b;
            }
        }
        return nullptr;
    }

    std::vector<std::optional<GpsShowSelection>> results_;
};

TEST_F(GpsShowChoiceSheetTest, NothingOfferedLeavesTheTitleAndCancel) {
    open({}, {});
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(lines().empty());
    auto* title = ui_test::findByName<QLabel>(sheet(), QStringLiteral("sheetTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Show — what to display"));
    auto* cancel = ui_test::findByName<QPushButton>(sheet(), QStringLiteral("cancelButton"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    ui_test::screenshot(&stack_, "gps_show_choice_sheet_empty");

    cancel->click();
    ui_test::settle();
    EXPECT_EQ(results_, (std::vector<std::optional<GpsShowSelection>>{std::nullopt}));
    EXPECT_EQ(stack_.overlays().count(), 0);
}

TEST_F(GpsShowChoiceSheetTest, EveryRowInItsPlaceAndAClickChoosesIt) {
    open({true, true, true, true, true, true}, {MetricChannelId::hr, MetricChannelId::speed});
    const auto& hr = MetricChannelCatalog::of(MetricChannelId::hr);
    const auto& speed = MetricChannelCatalog::of(MetricChannelId::speed);
    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                  "Track on map", "Distance vs time", "Magnetic vs map north", "# Map georef",
                  "Anchors / transform (T changes)", "Controls / finish (split times)",
                  "Landmark hunt: accuracy / miss", "# Imported metrics",
                  std::string(hr.labelEn) + " (" + std::string(hr.unitLabelEn) + ")",
                  std::string(speed.labelEn) + " (" + std::string(speed.unitLabelEn) + ")"}));
    // The whole list fits under the bar without scrolling, inside the panel.
    EXPECT_LE(sheet()->height(), panelRect().height());
    ui_test::screenshot(&stack_, "gps_show_choice_sheet");

    QAbstractButton* distance = row("Distance vs time");
    ASSERT_NE(distance, nullptr);
    QTest::mouseClick(distance, Qt::LeftButton, {}, QPoint(40, distance->height() / 2));
    ui_test::settle();
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0], GpsShowSelection(GpsShowDistance{}));
    EXPECT_EQ(stack_.overlays().count(), 0);

    open({}, {MetricChannelId::hr});
    QTest::mouseClick(row(std::string(hr.labelEn) + " (" + std::string(hr.unitLabelEn) + ")"),
                      Qt::LeftButton);
    ui_test::settle();
    ASSERT_EQ(results_.size(), 2u);
    EXPECT_EQ(results_[1], GpsShowSelection(GpsShowMetric{MetricChannelId::hr}));
}

TEST_F(GpsShowChoiceSheetTest, RussianRowsAndABarrierClickChooseNothing) {
    open({true, true, false, false, true, true}, {}, HelpLang::ru);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Трек на карте", "Движение по дистанции",
                                                 "Отклонения магнитного севера", "# Привязка карты",
                                                 "Охота: точность / промах"}));
    ui_test::screenshot(&stack_, "gps_show_choice_sheet_ru");
    clickAt(QPoint(200, 760));
    EXPECT_EQ(results_, (std::vector<std::optional<GpsShowSelection>>{std::nullopt}));
    EXPECT_EQ(stack_.overlays().count(), 0);
}

}  // namespace
}  // namespace korvalt
