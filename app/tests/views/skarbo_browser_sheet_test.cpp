#include "app/views/skarbo_browser_sheet.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>

#include "app/services/qt/qt_http_transport.h"
#include "app/tests/support/fake_lk_server.h"
#include "app/tests/views/stack_fixture.h"
#include "app/view_models/skarbo_browser_model.h"

namespace korvalt {
namespace {

using SkarboReply = FakeLkServer::Reply;

constexpr int kTrailingRole = Qt::UserRole + 2;

// The catalogue site on 127.0.0.1: the parks script and a few map images.
class SkarboBrowserSheetTest : public StackFixture {
  protected:
    SkarboBrowserSheetTest() {
        manager_.setProxy(QNetworkProxy::NoProxy);
        EXPECT_TRUE(server_.start());
        client_ = std::make_unique<SkarboClient>(transport_, server_.baseUrl());
        server_.addRoute("GET", "/js/maps-parks.js", [](const auto&, const auto&) {
            return SkarboReply::text(200, R"(var maps = [
  {name: "Sosnovka", year: 2019, url: 'img/s.jpg', link: 'img/s_hq.jpg', type: ["sprint", "park"]},
  {name: "Сосновка север", url: 'img/n.jpg', type: ["sprint", "park"]},
  {name: "Udelny PARK", url: 'img/u.jpg'},
  {name: "Forest lake with a very long name that does not fit the row", url: 'img/f.jpg',
   link: 'img/f.png', type: ["forest", "middle", "long"]}
];)",
                                     "application/javascript");
        });
        server_.addRoute("GET", "/img/{file}", [](const auto&, const auto& params) {
            if (params.at("file") == "f.png") {
                return SkarboReply::text(200, "PNG-BYTES", "image/png");
            }
            return SkarboReply::text(404, "no such map");
        });
    }

    void open() {
        showSkarboBrowserSheet(*client_, *home_, false, launcher_,
                               [this](std::optional<SkarboDownload> d) { results_.push_back(d); });
        ui_test::settle();
        ASSERT_NE(sheet(), nullptr);
    }

    QWidget* sheet() const {
        return ui_test::findByName<QWidget>(&stack_, QStringLiteral("skarboBrowser"));
    }
    QListView* list() const {
        return ui_test::findByName<QListView>(sheet(), QStringLiteral("skarboList"));
    }
    // Waits until the body shows what it has: the list or a text.
    bool bodyIs(int page) {
        return QTest::qWaitFor([&] {
            auto* body =
                list() != nullptr ? qobject_cast<QStackedWidget*>(list()->parentWidget()) : nullptr;
            return body != nullptr && body->currentIndex() == page;
        });
    }
    std::vector<QString> titles() const {
        std::vector<QString> out;
        auto* rows = list()->model();
        for (int i = 0; i < rows->rowCount(); ++i) {
            out.push_back(rows->index(i, 0).data().toString());
        }
        return out;
    }
    void clickRow(int row) {
        const QRect box = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, box.center());
        ui_test::settle();
    }
    QString toast() const {
        auto* bar = ui_test::findByName<MessageBar>(&stack_, QStringLiteral("messageBar"));
        return bar != nullptr ? bar->message() : QString();
    }

    QNetworkAccessManager manager_;
    FakeLkServer server_{KORVALT_TESTDATA_DIR "/lk_server"};
    QtHttpTransport transport_{&manager_};
    std::unique_ptr<SkarboClient> client_;
    FakeUrlLauncher launcher_;
    std::vector<std::optional<SkarboDownload>> results_;
};

TEST_F(SkarboBrowserSheetTest, ListsTheParksAndFiltersAsTheUserTypes) {
    open();
    EXPECT_NE(ui_test::findByName<QWidget>(sheet(), QStringLiteral("skarboProgress")), nullptr);
    ASSERT_TRUE(bodyIs(2));
    ui_test::settle();
    EXPECT_EQ(sheet()->findChildren<QPushButton*>(QRegularExpression("^region_")).size(), 11);
    EXPECT_TRUE(
        ui_test::findByName<QPushButton>(sheet(), QStringLiteral("region_parks"))->isChecked());
    ASSERT_EQ(titles().size(), 4u);
    EXPECT_EQ(list()->model()->index(0, 0).data(Qt::UserRole + 1).toString(),
              QStringLiteral("sprint, park · HQ"));
    ui_test::screenshot(&stack_, "skarbo_browser_list");

    auto* search = ui_test::findByName<QLineEdit>(sheet(), QStringLiteral("skarboSearch"));
    QTest::keyClicks(search, QStringLiteral("park"));
    EXPECT_EQ(titles(), (std::vector<QString>{QStringLiteral("Sosnovka (2019)"),
                                              QStringLiteral("Сосновка север"),
                                              QStringLiteral("Udelny PARK")}));
    search->clear();
    QTest::keyClicks(search, QStringLiteral("zzz"));
    ASSERT_TRUE(bodyIs(1));
    EXPECT_EQ(ui_test::findByName<QLabel>(sheet(), QStringLiteral("skarboBodyText"))->text(),
              QStringLiteral("No maps in this region"));
    ui_test::screenshot(&stack_, "skarbo_browser_no_match");
    search->clear();
    EXPECT_EQ(titles().size(), 4u);

    QTest::mouseClick(ui_test::findByName<QPushButton>(sheet(), QStringLiteral("skarboSite")),
                      Qt::LeftButton);
    EXPECT_EQ(launcher_.opened(), std::vector<std::string>{server_.baseUrl() + "/"});
}

TEST_F(SkarboBrowserSheetTest, ARefusedScriptShowsTheCatalogError) {
    open();
    ASSERT_TRUE(bodyIs(2));
    QTest::mouseClick(ui_test::findByName<QPushButton>(sheet(), QStringLiteral("region_city")),
                      Qt::LeftButton);
    ASSERT_TRUE(bodyIs(1));
    EXPECT_TRUE(
        ui_test::findByName<QPushButton>(sheet(), QStringLiteral("region_city"))->isChecked());
    EXPECT_EQ(ui_test::findByName<QLabel>(sheet(), QStringLiteral("skarboBodyText"))->text(),
              QStringLiteral("Catalog error: Catalog HTTP 404 for maps-city.js"));
    ui_test::screenshot(&stack_, "skarbo_browser_error");
}

TEST_F(SkarboBrowserSheetTest, ADownloadHoldsEveryRowUntilItFails) {
    SkarboReply late = SkarboReply::text(404, "no such map");
    late.delay = std::chrono::milliseconds(300);
    server_.inject("GET", "/img/{file}", late);
    open();
    ASSERT_TRUE(bodyIs(2));
    ui_test::settle();
    clickRow(0);
    auto* rows = list()->model();
    for (int i = 0; i < rows->rowCount(); ++i) {
        EXPECT_FALSE(rows->flags(rows->index(i, 0)) & Qt::ItemIsEnabled) << i;
    }
    EXPECT_EQ(rows->index(0, 0).data(kTrailingRole).toInt(), int(SkarboBrowserRow::Trailing::busy));
    EXPECT_NE(rows->index(3, 0).data(kTrailingRole).toInt(), int(SkarboBrowserRow::Trailing::busy));
    ui_test::screenshot(&stack_, "skarbo_browser_downloading");
    clickRow(3);  // held: nothing more is asked for

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bool(rows->flags(rows->index(0, 0)) & Qt::ItemIsEnabled); }));
    ui_test::settle();
    for (int i = 0; i < rows->rowCount(); ++i) {
        EXPECT_TRUE(rows->flags(rows->index(i, 0)) & Qt::ItemIsEnabled) << i;
    }
    EXPECT_EQ(toast(), QStringLiteral("Download: Download failed: Download HTTP 404"));
    EXPECT_TRUE(results_.empty());
    int imageRequests = 0;
    for (const auto& r : server_.requests()) {
        imageRequests += r.rawPath.rfind("/img/", 0) == 0;
    }
    EXPECT_EQ(imageRequests, 2);  // the link, then the url, of the first row only
    ui_test::screenshot(&stack_, "skarbo_browser_download_failed");

    server_.clearInjection("GET", "/img/{file}");
    clickRow(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results_.empty(); }));
    ASSERT_TRUE(results_[0].has_value());
    EXPECT_EQ(results_[0]->bytes, "PNG-BYTES");
    EXPECT_EQ(results_[0]->fileName, "f.png");
    ui_test::settle();
    EXPECT_EQ(sheet(), nullptr);
}

}  // namespace
}  // namespace korvalt
