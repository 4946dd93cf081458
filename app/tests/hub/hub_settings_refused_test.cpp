// The hub's settings and progress when the preferences refuse a change at once (the settings file
// read-only, its disk read-only or full): one message per action, naming the cause in the hub's
// language; the hub goes on with what the user chose for the rest of the run, and a new start
// reads what the store kept.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/hub/hub_controller.h"
#include "app/scenario/scenario_prefs.h"
#include "app/services/local_session_store.h"
#include "app/tests/hub/hub_fixture.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "base/seams/file_dialogs.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using hubtest::HubFixture;
using hubtest::RecordingHubPorts;

// One change the hub makes to the preferences.
struct HubWrite {
    const char* name;
    // Makes the change at a started hub that speaks `lang`.
    std::function<void(HubController&, HelpLang lang)> act;
    // What the hub shows of the setting, or opens the field screen with.
    std::function<std::string(const HubController&, const RecordingHubPorts&)> shown;
    // What it shows once the change is made, and at a new start that read the store, for a hub
    // that started in `lang`.
    std::function<std::string(HelpLang lang)> chosen;
    std::function<std::string(HelpLang lang)> kept;
    // The message speaks the language chosen, not the one the hub spoke.
    bool toldInTheNewLanguage = false;
};

HelpLang otherLang(HelpLang lang) {
    return lang == HelpLang::ru ? HelpLang::en : HelpLang::ru;
}

std::string filterShown(const HubAnalyticsFilterState& f) {
    std::string out(enumName(f.mode));
    for (const std::string& q : f.qualities) {
        out += " " + q;
    }
    return out + (f.markedOnly ? " marked" : "");
}

const std::vector<HubWrite>& hubWrites() {
    static const std::vector<HubWrite> writes{
        {"CatalogMode",
         [](HubController& c, HelpLang) { c.setCatalogMode(HubCatalogMode::cubeBrowser); },
         [](const HubController& c, const RecordingHubPorts&) {
             return std::string(enumName(c.catalogMode()));
         },
         [](HelpLang) { return std::string("cubeBrowser"); },
         [](HelpLang) { return std::string("chain"); }},
        {"Filter",
         [](HubController& c, HelpLang) {
             c.setFilter(c.filter().copyWith({.qualities = InsertionOrderedSet<std::string>{"P"},
                                              .mode = HubAnalyticsListMode::filter,
                                              .markedOnly = true}));
         },
         [](const HubController& c, const RecordingHubPorts&) { return filterShown(c.filter()); },
         [](HelpLang) { return std::string("filter P marked"); },
         [](HelpLang) { return std::string("highlight"); }},
        {"Language", [](HubController& c, HelpLang lang) { c.setLang(otherLang(lang)); },
         [](const HubController& c, const RecordingHubPorts&) {
             return std::string(helpLangCode(c.lang()));
         },
         [](HelpLang lang) { return std::string(helpLangCode(otherLang(lang))); },
         [](HelpLang lang) { return std::string(helpLangCode(lang)); }, true},
        {"NewScenario",
         [](HubController& c, HelpLang) {
             c.startScenario(*c.registry()->scenario("S04"), HubEntryMode::mapPlan);
         },
         // The run opened, else the progress the hub continues.
         [](const HubController& c, const RecordingHubPorts& ports) {
             if (!ports.opened.empty()) {
                 const FieldLaunch& launch = ports.opened.back().launch;
                 return "opened " + launch.scenarioId + " on " +
                        (launch.initialProgress ? launch.initialProgress->scenarioId : "none");
             }
             return "continues " + (c.progress() ? c.progress()->scenarioId : "none");
         },
         [](HelpLang) { return std::string("opened S04 on S04"); },
         [](HelpLang) { return std::string("continues S01"); }},
    };
    return writes;
}

// The message, whole: in English the store's words, in Russian the cause by its number.
std::string toldFor(int code, HelpLang lang) {
    if (lang == HelpLang::en) {
        return code == 0
                   ? "Not saved: the settings file takes no changes"
                   : std::string("Not saved: Cannot write the settings: ") + std::strerror(code);
    }
    switch (code) {
        case EACCES:
            return "Не сохранено: нет прав на запись в папку программы";
        case EROFS:
            return "Не сохранено: диск доступен только для чтения";
        case ENOSPC:
            return "Не сохранено: на диске нет места";
        default:
            return "Не сохранено: файл настроек не принимает изменения";
    }
}

// A started hub over the shipped catalogue and texts, whose store holds the progress of S01.
class RefusingHub : public ::testing::Test {
  protected:
    RefusingHub() {
        f_.useShippedAssets();
        ScenarioPrefs(f_.fake.preferences).saveProgress(ScenarioProgress::fresh("S01"));
    }

    // The store refuses every change with `code`; 0: without a cause it can name.
    void refuse(int code) {
        if (code == 0) {
            f_.fake.preferences.setFailWrites(true);
        } else {
            f_.fake.preferences.refuseWritesWith(code);
        }
    }

    HubController& newStart() {
        f_.dropController();
        f_.ports.opened.clear();
        HubController& c = f_.controller();
        c.start();
        return c;
    }

    std::optional<std::string> storedProgressId() {
        const auto p = ScenarioPrefs(f_.fake.preferences).loadProgress();
        return p ? std::optional(p->scenarioId) : std::nullopt;
    }

    HubFixture f_;
};

using RefusalCase = std::tuple<HubWrite, int, HelpLang>;

std::string refusalCaseName(const RefusalCase& row) {
    const int code = std::get<1>(row);
    return std::string(std::get<0>(row).name) + "_" +
           (code == EACCES   ? "EACCES"
            : code == EROFS  ? "EROFS"
            : code == ENOSPC ? "ENOSPC"
                             : "NoCause") +
           "_" + std::string(helpLangCode(std::get<2>(row)));
}

void PrintTo(const RefusalCase& row, std::ostream* os) {
    *os << refusalCaseName(row);
}

class HubSettingsRefusedTest : public RefusingHub,
                               public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(HubSettingsRefusedTest, IsToldOnceAndTheNewStartReadsWhatWasKept) {
    const auto& [write, code, lang] = GetParam();
    ASSERT_TRUE(ScenarioPrefs(f_.fake.preferences).saveHelpLangCode(helpLangCode(lang)));
    HubController& c = newStart();
    ASSERT_TRUE(c.ready()) << c.initError().value_or("");
    ASSERT_EQ(c.lang(), lang);

    refuse(code);
    write.act(c, lang);
    const HelpLang toldIn = write.toldInTheNewLanguage ? otherLang(lang) : lang;
    EXPECT_EQ(f_.ports.failures, std::vector<std::string>{toldFor(code, toldIn)});
    EXPECT_TRUE(f_.ports.toasts.empty()) << f_.ports.toasts.front();
    // The hub goes on with the choice.
    EXPECT_EQ(write.shown(c, f_.ports), write.chosen(lang));

    // The disk has not recovered: the next start reads what the store kept, and tells nothing.
    const std::size_t told = f_.ports.failures.size();
    const HubController& next = newStart();
    EXPECT_EQ(write.shown(next, f_.ports), write.kept(lang));
    EXPECT_EQ(f_.ports.failures.size(), told);
}

// Quit saves the progress the hub shows. Refused while the store holds that same progress, nothing
// is lost and the window closes; refused while it holds another (another run of the program wrote
// its own meanwhile), the user hears it before the window goes, and a second Quit closes it.
TEST_F(RefusingHub, QuitRefusedIsToldOnlyWhenTheNextStartWouldContinueAnotherProgress) {
    HubController& c = newStart();
    refuse(EROFS);
    c.quitApp();
    EXPECT_EQ(f_.ports.closeRequests, 1);
    EXPECT_TRUE(f_.ports.failures.empty()) << f_.ports.failures.front();

    HubController& again = newStart();
    f_.fake.preferences.refuseWritesWith(0);
    ASSERT_TRUE(ScenarioPrefs(f_.fake.preferences).saveProgress(ScenarioProgress::fresh("S04")));
    refuse(EROFS);
    again.quitApp();
    EXPECT_EQ(f_.ports.closeRequests, 1) << "the window went with the progress shown lost";
    EXPECT_EQ(f_.ports.failures, std::vector<std::string>{"Not saved: Cannot write the settings: " +
                                                          std::string(std::strerror(EROFS))});
    again.quitApp();
    EXPECT_EQ(f_.ports.closeRequests, 2);
    EXPECT_EQ(f_.ports.failures.size(), 1u);
    EXPECT_EQ(storedProgressId(), "S04");
}

// A package imported at the hub while the store refuses: its files are switched in, and its
// progress, which the preferences did not take, waits beside them for the next start. The hub
// shows and continues the package's progress, as that start will; nothing is told, as nothing is
// lost, and once the store takes changes the next start hands the progress over.
TEST_F(RefusingHub, APackageImportedWhileTheStoreRefusesShowsItsOwnProgress) {
    HubController& c = newStart();
    Json json = Json::parse(readFileBytes(std::filesystem::path(KORVALT_TESTDATA_DIR) / "kvt" /
                                          "session_snapshot_full.json")
                                .value_or("null"));
    json["scenario"]["id"] = "S04";
    json["scenario"]["progress"]["scenarioId"] = "S04";
    const std::string package =
        KvtExchange::pack(std::string("IMAGE"), KvtSnapshot::fromJson(json));
    refuse(EACCES);
    c.importKvtFromHub();
    f_.fake.fileDialogs.answerPick(FilePick::picked({"/x/s04.kvt", "s04.kvt", package}));
    ASSERT_EQ(f_.ports.toasts, std::vector<std::string>{"Imported .kvt \u00B7 S04"});
    EXPECT_TRUE(f_.ports.failures.empty()) << f_.ports.failures.front();
    EXPECT_EQ(storedProgressId(), "S01");
    ASSERT_TRUE(c.progress());
    EXPECT_EQ(c.progress()->scenarioId, "S04");
    c.continueScenario();
    ASSERT_EQ(f_.ports.opened.size(), 1u);
    EXPECT_EQ(f_.ports.opened[0].launch.scenarioId, "S04");

    EXPECT_EQ(newStart().progress()->scenarioId, "S04") << "the store still refusing";
    f_.fake.preferences.refuseWritesWith(0);
    EXPECT_EQ(newStart().progress()->scenarioId, "S04");
    EXPECT_EQ(storedProgressId(), "S04");
    EXPECT_EQ(LocalSessionStore(f_.fake.folders).loadSetProgress().state,
              LocalSessionStore::SetProgressState::none);
}

INSTANTIATE_TEST_SUITE_P(Writes, HubSettingsRefusedTest,
                         ::testing::Combine(::testing::ValuesIn(hubWrites()),
                                            ::testing::Values(EACCES, EROFS, ENOSPC, 0),
                                            ::testing::Values(HelpLang::en, HelpLang::ru)),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return refusalCaseName(info.param);
                         });

}  // namespace
}  // namespace korvalt
