#include "app/views/hub_settings_sheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/services/account/api_config.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/account/lk_autosave_prefs.h"
#include "app/services/account/lk_autosave_queue.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_http_transport.h"
#include "app/tests/support/fake_lk_server.h"
#include "app/tests/views/stack_fixture.h"
#include "app/views/hub_analytics_filter_bar.h"
#include "base/atomic_file_writer.h"

namespace korvalt {
namespace {

std::string shipped(const std::string& name) {
    return *readFileBytes(std::filesystem::path(KORVALT_SOURCE_DIR) / "assets" / "scenarios" /
                          name);
}

// The sheet over the shipped text tables, with the run's transport talking to the stand-in
// server, and callbacks that record what the hub was asked.
class HubSettingsSheetTest : public StackFixture {
  protected:
    HubSettingsSheetTest() : server_(KORVALT_TESTDATA_DIR "/lk_server") {
        manager_.setProxy(QNetworkProxy::NoProxy);
        EXPECT_TRUE(server_.start());
        EXPECT_TRUE(ApiConfig::saveBaseUrl(fake_.preferences, server_.baseUrl()));
        for (const char* name : {"strings_en.json", "strings_ru.json"}) {
            fake_.assets.put(std::string("assets/scenarios/") + name, shipped(name));
        }
        values_.copy =
            ScenarioCopy::load(HelpLang::en, services_.assets, services_.scenarioCopyCache);
        values_.lang = HelpLang::en;
        callbacks_.onLangChanged = [this](HelpLang lang,
                                          std::function<void(std::optional<std::string>)> done) {
            langCalls_.push_back(lang);
            pendingLang_ = std::move(done);
        };
        callbacks_.onCatalogModeChanged = [this](HubCatalogMode m) { modes_.push_back(m); };
        callbacks_.onFilterChanged = [this](const HubAnalyticsFilterState& f) {
            filters_.push_back(f);
        };
        callbacks_.onOpenSessionLog = [this] { record("log"); };
        callbacks_.onOpenAssignments = [this] { record("assign"); };
        callbacks_.onOpenSprintHomework = [this] { record("sprint"); };
        callbacks_.onQuit = [this] { record("quit"); };
        callbacks_.onOpenLink = [this](const std::string& key) { record("link " + key); };
    }

    void record(const std::string& what) { calls_.push_back({what, sheet() != nullptr}); }

    void open() {
        showHubSettingsSheet(*home_, services_, values_, callbacks_, [this] { ++closed_; });
        ui_test::settle();
        ASSERT_NE(sheet(), nullptr);
    }
    QWidget* sheet() const {
        auto* route = stack_.overlays().top();
        if (route == nullptr || route->isClosing()) {
            return nullptr;
        }
        return ui_test::findByName<QWidget>(route, QStringLiteral("hubSettingsSheet"));
    }
    template <class T = QPushButton>
    T* find(const QString& name) const {
        return ui_test::findByName<T>(sheet(), name);
    }
    void click(const QString& name) {
        QAbstractButton* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        ui_test::settle();
        ui_test::settle();
    }

    FakeAppServices fake_;
    QNetworkAccessManager manager_;
    QtHttpTransport runHttp_{&manager_};
    FakeLkServer server_;
    AppServices services_ = [this] {
        const AppServices f = fake_.services();
        return AppServices{f.preferences,
                           f.secrets,
                           f.folders,
                           f.clock,
                           f.random,
                           f.assignmentContext,
                           f.assets,
                           f.fileDialogs,
                           f.images,
                           f.share,
                           f.urlLauncher,
                           f.timers,
                           f.backgroundWork,
                           runHttp_,
                           f.makeHttpTransport,
                           f.scenarioRegistryCache,
                           f.scenarioCopyCache,
                           f.sessionLogStore};
    }();
    HubSettingsValues values_;
    HubSettingsCallbacks callbacks_;
    std::vector<HelpLang> langCalls_;
    std::function<void(std::optional<std::string>)> pendingLang_;
    std::vector<HubCatalogMode> modes_;
    std::vector<HubAnalyticsFilterState> filters_;
    // What was called, and whether the sheet was still open then.
    std::vector<std::pair<std::string, bool>> calls_;
    int closed_ = 0;
};

TEST_F(HubSettingsSheetTest, LanguageChangeWaitsForTheHubAndRedrawsInRussian) {
    open();
    click("langEn");
    EXPECT_TRUE(langCalls_.empty());
    ui_test::screenshot(&stack_, "hub_settings_sheet_en");

    click("langRu");
    ASSERT_EQ(langCalls_, std::vector<HelpLang>{HelpLang::ru});
    EXPECT_FALSE(find("langRu")->isEnabled());
    EXPECT_FALSE(find("langEn")->isEnabled());
    EXPECT_TRUE(find("catalogChain")->isEnabled());
    // Until the hub has switched, the old texts stay.
    EXPECT_EQ(find<QLabel>("settingsTitle")->text().toStdString(), (*values_.copy)["hub.settings"]);

    pendingLang_(std::nullopt);
    ui_test::settle();
    const auto ru = ScenarioCopy::load(HelpLang::ru, services_.assets, services_.scenarioCopyCache);
    EXPECT_TRUE(find("langRu")->isEnabled());
    EXPECT_TRUE(find("langRu")->isChecked());
    EXPECT_EQ(find<QLabel>("settingsTitle")->text().toStdString(), (*ru)["hub.settings"]);
    EXPECT_EQ(find("rowQuit")->text().toStdString(), (*ru)["hub.quit"]);
    EXPECT_EQ(find("link_hub.link.lk")->text().toStdString(), (*ru)["hub.link.lk"]);
    EXPECT_EQ(find("catalogChain")->text().toStdString(), (*ru)["hub.catalog.chain"]);
    ui_test::screenshot(&stack_, "hub_settings_sheet_ru");
}

TEST_F(HubSettingsSheetTest, AFailedLanguageChangeFreesTheSelectorAndKeepsEnglish) {
    open();
    click("langRu");
    pendingLang_(std::string("Language not changed: broken"));
    ui_test::settle();
    EXPECT_TRUE(find("langRu")->isEnabled());
    EXPECT_TRUE(find("langEn")->isChecked());
    EXPECT_FALSE(find("langRu")->isChecked());
    EXPECT_EQ(find<QLabel>("settingsTitle")->text().toStdString(), (*values_.copy)["hub.settings"]);
}

TEST_F(HubSettingsSheetTest, CatalogueModeCallsOnlyOnAChange) {
    open();
    click("catalogChain");
    EXPECT_TRUE(modes_.empty());
    EXPECT_TRUE(find("catalogChain")->isChecked());
    click("catalogCubes");
    EXPECT_EQ(modes_, std::vector<HubCatalogMode>{HubCatalogMode::cubeBrowser});
    EXPECT_TRUE(find("catalogCubes")->isChecked());
    EXPECT_FALSE(find("catalogChain")->isChecked());
}

TEST_F(HubSettingsSheetTest, AutosaveSwitchStoresAndFlushesTheQueueOnceOnOn) {
    server_.addToken("at-1", "user-1");
    ASSERT_TRUE(AuthSessionStore(fake_.preferences, fake_.secrets)
                    .save("device", "user-1", "rt-1", "at-1"));
    LkAutosaveQueue(fake_.folders, fake_.clock, fake_.random)
        .enqueue("PK", std::string("S01"), std::nullopt, "S01_a.kvt", std::string("S01"));
    ASSERT_TRUE(LkAutosavePrefs::setEnabled(fake_.preferences, true));
    open();
    // The stored value shows from the first frame.
    EXPECT_TRUE(find<QCheckBox>("lkAutosaveSwitch")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("lkAutosaveSwitch")->isEnabled());

    auto uploads = [this] {
        return std::count_if(
            server_.requests().begin(), server_.requests().end(),
            [](const auto& r) { return r.method == "POST" && r.rawPath == "/lk/kvt"; });
    };
    click("lkAutosaveSwitch");
    EXPECT_FALSE(LkAutosavePrefs::isEnabled(fake_.preferences));
    QTest::qWait(200);
    EXPECT_EQ(uploads(), 0);

    click("lkAutosaveSwitch");
    EXPECT_TRUE(LkAutosavePrefs::isEnabled(fake_.preferences));
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploads() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return LkAutosaveQueue(fake_.folders, fake_.clock, fake_.random).pendingCount() == 0;
        },
        5000));
    QTest::qWait(100);
    EXPECT_EQ(uploads(), 1);
}

// The autosave reads its switch from the store when a run ends: a flip the store refuses goes
// back to the stored value, starts no upload and is told in the sheet's language.
TEST_F(HubSettingsSheetTest, AnAutosaveFlipTheStoreRefusesGoesBackAndIsTold) {
    server_.addToken("at-1", "user-1");
    ASSERT_TRUE(AuthSessionStore(fake_.preferences, fake_.secrets)
                    .save("device", "user-1", "rt-1", "at-1"));
    LkAutosaveQueue(fake_.folders, fake_.clock, fake_.random)
        .enqueue("PK", std::string("S01"), std::nullopt, "S01_a.kvt", std::string("S01"));
    const struct {
        HelpLang lang;
        const char* told;
    } rows[] = {{HelpLang::en, "Not saved: Cannot write the settings: "},
                {HelpLang::ru, "Не сохранено: диск доступен только для чтения"}};
    for (const auto& row : rows) {
        values_.lang = row.lang;
        values_.copy = ScenarioCopy::load(row.lang, services_.assets, services_.scenarioCopyCache);
        fake_.preferences.refuseWritesWith(EROFS);
        open();
        ASSERT_FALSE(find<QCheckBox>("lkAutosaveSwitch")->isChecked());
        click("lkAutosaveSwitch");
        const QString told =
            QString::fromUtf8(row.told) +
            (row.lang == HelpLang::en ? QString::fromUtf8(std::strerror(EROFS)) : QString());
        EXPECT_EQ(stack_.messages().message().toStdString(), told.toStdString());
        EXPECT_FALSE(find<QCheckBox>("lkAutosaveSwitch")->isChecked())
            << "the switch shows what the store did not take";
        EXPECT_FALSE(LkAutosavePrefs::isEnabled(fake_.preferences));
        QTest::qWait(200);
        EXPECT_TRUE(std::none_of(server_.requests().begin(), server_.requests().end(),
                                 [](const auto& r) { return r.method == "POST"; }))
            << "an upload started with the switch refused";
        click("settingsClose");
        stack_.messages().dismiss();
    }
}

TEST_F(HubSettingsSheetTest, NoAnalyticsNoFilterBar) {
    open();
    EXPECT_EQ(find<QWidget>("hubFilterBar"), nullptr);
}

TEST_F(HubSettingsSheetTest, FilterBarReportsEachChangeAndShowsIt) {
    values_.analytics = ScenarioAnalyticsCatalog{};
    values_.filter.minQualityScore = 2;
    open();
    ASSERT_NE(find<QWidget>("hubFilterBar"), nullptr);
    EXPECT_TRUE(find("limitAny")->isChecked());
    EXPECT_EQ(find("markedOnly"), nullptr);
    click("difficulty3");
    ASSERT_EQ(filters_.size(), 1u);
    EXPECT_EQ(filters_[0].maxDifficulty, std::optional<int>(3));
    EXPECT_EQ(filters_[0].minQualityScore, std::optional<int>(2));
    EXPECT_TRUE(find("difficulty3")->isChecked());
    EXPECT_FALSE(find("limitAny")->isChecked());
    click("quality_V");
    ASSERT_EQ(filters_.size(), 2u);
    EXPECT_TRUE(filters_[1].qualities.contains("V"));
    EXPECT_EQ(filters_[1].maxDifficulty, std::optional<int>(3));
    ui_test::screenshot(&stack_, "hub_settings_sheet_filter");
}

TEST_F(HubSettingsSheetTest, LinkRowsStayOpenTheOtherRowsCloseFirst) {
    open();
    // All nine pages have their row, in order, whether the texts give them an address or not
    // (the shipped ones give only the personal account one): the hub answers the others.
    const std::pair<const char*, const char*> links[] = {
        {"hub.link.lk", "hub.link.lk.url"},           {"hub.link.market", "hub.link.market.url"},
        {"hub.link.board", "hub.link.board.url"},     {"hub.link.help", "hub.link.help.url"},
        {"hub.link.faq", "hub.link.faq.url"},         {"hub.footer.site", "hub.link.site.url"},
        {"hub.link.offer", "hub.link.offer.url"},     {"hub.link.terms", "hub.link.terms.url"},
        {"hub.link.privacy", "hub.link.privacy.url"},
    };
    int lastTop = -1;
    for (const auto& [label, address] : links) {
        SCOPED_TRACE(label);
        const QString name = QStringLiteral("link_") + QLatin1String(label);
        QPushButton* row = find(name);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isVisible());
        EXPECT_EQ(row->text().toStdString(), (*values_.copy)[label]);
        EXPECT_GT(row->y(), lastTop);
        lastTop = row->y();
        calls_.clear();
        click(name);
        ASSERT_EQ(calls_.size(), 1u);
        EXPECT_EQ(calls_[0], std::make_pair("link " + std::string(address), true));
    }
    EXPECT_EQ(closed_, 0);
    ui_test::screenshot(&stack_, "hub_settings_sheet_links");
    for (const char* row : {"rowSessionLog", "rowAssignments", "rowSprint", "rowQuit"}) {
        calls_.clear();
        if (sheet() == nullptr) {
            open();
        }
        click(row);
        ASSERT_EQ(calls_.size(), 1u) << row;
        EXPECT_FALSE(calls_[0].second) << row << " called with the sheet still open";
        ui_test::settle();
    }
    EXPECT_EQ(closed_, 4);
}

}  // namespace
}  // namespace korvalt
