#include "app/view_models/skarbo_browser_model.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace korvalt {
namespace {

HttpOutcome answer(int status, std::string body = {}) {
    return HttpResponse{status, "", {}, std::move(body)};
}

// Maps of every kind of row: types and a link, types only, neither; Cyrillic and Latin names.
const char* const kParks = R"(var maps = [
  {name: "Sosnovka", year: 2019, url: 'a.jpg', link: 'a_hq.jpg', type: ["sprint", "park"]},
  {name: "Сосновка север", url: 'b.jpg', type: ["sprint", "park"]},
  {name: "Udelny PARK", url: 'c.jpg'},
  {name: "Forest lake", url: 'd.jpg', link: 'd.png', type: ["forest"]}
];)";

std::vector<std::string> titles(const SkarboBrowserModel& model) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < model.visible().size(); ++i) {
        out.push_back(model.row(i).title);
    }
    return out;
}

// Answers each request only when told, in any order.
class HeldTransport final : public HttpTransport {
  public:
    void send(HttpRequest request, HttpCallback done) override {
        requests.push_back(std::move(request));
        callbacks.push_back(std::move(done));
    }
    void post(std::function<void()> task) override { task(); }
    void answer(std::size_t index, HttpOutcome outcome) { callbacks.at(index)(std::move(outcome)); }

    std::vector<HttpRequest> requests;
    std::vector<HttpCallback> callbacks;
};

class SkarboBrowserModelTest : public ::testing::Test {
  protected:
    void openParks() {
        http_.enqueue(answer(200, kParks));
        model_.loadRegion(0);
        http_.deliverAll();
        ASSERT_FALSE(model_.loading());
        ASSERT_EQ(model_.error(), std::nullopt);
    }

    FakeHttpTransport http_;
    SkarboClient client_{http_, "https://maps.example"};
    int changes_ = 0;
    SkarboBrowserModel model_{client_, false, [this] { ++changes_; }};
};

TEST_F(SkarboBrowserModelTest, SearchKeepsLabelsAndTypesInAnyCase) {
    openParks();
    const std::vector<std::string> all{"Sosnovka (2019)", "Сосновка север", "Udelny PARK",
                                       "Forest lake"};
    EXPECT_EQ(titles(model_), all);
    const struct {
        const char* query;
        std::vector<std::string> shown;
    } cases[] = {
        {"park", {"Sosnovka (2019)", "Сосновка север", "Udelny PARK"}},
        {" PARK ", {"Sosnovka (2019)", "Сосновка север", "Udelny PARK"}},
        {"сосн", {"Сосновка север"}},
        {"СОСНОВКА", {"Сосновка север"}},
        {"2019", {"Sosnovka (2019)"}},
        {"forest", {"Forest lake"}},
        // Never across the end of one type and the start of the next.
        {"sprintpark", {}},
        {"", all},
    };
    for (const auto& c : cases) {
        model_.setQuery(c.query);
        EXPECT_EQ(titles(model_), c.shown) << "'" << c.query << "'";
    }
    model_.setQuery("zzz");
    EXPECT_EQ(model_.bodyText(), "No maps in this region");
}

TEST_F(SkarboBrowserModelTest, RowsNameTheirTypesAndQuality) {
    openParks();
    const std::vector<std::pair<std::string, SkarboBrowserRow::Trailing>> expected{
        {"sprint, park · HQ", SkarboBrowserRow::Trailing::download},
        {"sprint, park · preview", SkarboBrowserRow::Trailing::image},
        {"preview", SkarboBrowserRow::Trailing::image},
        {"forest · HQ", SkarboBrowserRow::Trailing::download}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(model_.row(i).subtitle, expected[i].first);
        EXPECT_EQ(model_.row(i).trailing, expected[i].second);
    }
    SkarboBrowserModel russian(client_, true, nullptr);
    http_.enqueue(answer(200, kParks));
    russian.loadRegion(0);
    http_.deliverAll();
    EXPECT_EQ(russian.row(2).subtitle, "превью");
    EXPECT_EQ(SkarboBrowserModel::entryKey(model_.entries()[0]), "parks|Sosnovka (2019)|a_hq.jpg");
    EXPECT_EQ(SkarboBrowserModel::entryKey(model_.entries()[1]), "parks|Сосновка север|b.jpg");
    EXPECT_EQ(model_.note().rfind("Catalog maps.example · pick a map", 0), 0u);
}

TEST_F(SkarboBrowserModelTest, ARefusedScriptShowsTheCatalogError) {
    http_.enqueue(answer(404));
    model_.loadRegion(0);
    EXPECT_TRUE(model_.loading());
    EXPECT_EQ(model_.bodyText(), std::nullopt);
    http_.deliverAll();
    EXPECT_FALSE(model_.loading());
    EXPECT_EQ(model_.bodyText(), "Catalog error: Catalog HTTP 404 for maps-parks.js");
}

// A region's catalogue over its bound is told in the sheet's language, the bound in the unit
// that shows it.
TEST(SkarboBrowserModelSizeTest, AnOversizedCatalogueIsRefusedInTheSheetsLanguage) {
    for (const bool russian : {false, true}) {
        FakeHttpTransport http;
        SkarboClient client{http, "https://maps.example"};
        SkarboBrowserModel model{client, russian, [] {}};
        http.enqueue(HttpTransportError(HttpTransportError::Kind::tooLarge, "too large"));
        model.loadRegion(0);
        http.deliverAll();
        EXPECT_EQ(model.bodyText(),
                  russian ? "Ошибка каталога: Ответ отклонён: ответ сервера занимает больше 16 МБ "
                            "— больше, чем можно принять."
                          : "Catalog error: Answer refused: the server's answer takes more than "
                            "the 16 MB an answer may take.");
    }
}

// A map image over the catalogue's bound is told in the sheet's language in megabytes; the
// transport stopped at the bound, so no size is known beyond it.
TEST(SkarboBrowserModelSizeTest, AnOversizedImageIsRefusedInTheSheetsLanguage) {
    const struct {
        bool russian;
        const char* expected;
    } cases[] = {
        {false,
         "Download refused: the map image takes more than the 256 MB a map download may take."},
        {true,
         "Скачивание отклонено: изображение карты занимает больше 256 МБ — больше, чем можно "
         "скачать."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.russian ? "ru" : "en");
        FakeHttpTransport http;
        SkarboClient client{http, "https://maps.example"};
        SkarboBrowserModel model{client, c.russian, [] {}};
        http.enqueue(answer(200, kParks));
        model.loadRegion(0);
        http.deliverAll();
        ASSERT_EQ(model.error(), std::nullopt);
        for (int i = 0; i < 2; ++i) {  // the link, then the url
            http.enqueue(HttpTransportError(HttpTransportError::Kind::tooLarge, "too large"));
        }
        std::vector<std::string> failures;
        model.pick(
            0, [](SkarboDownload) {}, [&](std::string m) { failures.push_back(m); });
        http.deliverAll();
        EXPECT_EQ(failures, std::vector<std::string>{c.expected});
        EXPECT_EQ(http.requests().back().maxBodyBytes, std::size_t{256} << 20);
        EXPECT_FALSE(model.downloading());
    }
}

TEST_F(SkarboBrowserModelTest, ADownloadBusiesItsRowAndAFailureFreesThemAll) {
    openParks();
    std::vector<std::string> failures;
    int done = 0;
    http_.enqueue(answer(404));
    http_.enqueue(answer(404));
    model_.pick(
        0, [&](SkarboDownload) { ++done; }, [&](std::string m) { failures.push_back(m); });
    EXPECT_EQ(model_.row(0).trailing, SkarboBrowserRow::Trailing::busy);
    EXPECT_EQ(model_.row(3).trailing, SkarboBrowserRow::Trailing::download);
    ASSERT_TRUE(model_.downloading());
    model_.pick(
        3, [&](SkarboDownload) { ++done; }, nullptr);  // ignored while busy
    http_.deliverAll();
    EXPECT_FALSE(model_.downloading());
    EXPECT_EQ(done, 0);
    EXPECT_EQ(failures, std::vector<std::string>{"Download: Download failed: Download HTTP 404"});
    EXPECT_EQ(http_.requests().size(), 3u);  // script, link, url

    http_.enqueue(answer(200, "IMAGE"));
    std::optional<SkarboDownload> got;
    model_.pick(
        3, [&](SkarboDownload d) { got = std::move(d); }, nullptr);
    http_.deliverAll();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, "IMAGE");
    EXPECT_EQ(got->fileName, "d.png");
}

TEST(SkarboBrowserRegions, OnlyTheCurrentRegionsAnswerIsTaken) {
    HeldTransport http;
    SkarboClient client(http, "https://maps.example");
    SkarboBrowserModel model(client, true, nullptr);
    EXPECT_EQ(model.regionLabel(3), "Москва");
    model.loadRegion(0);
    model.loadRegion(3);
    ASSERT_EQ(http.requests.size(), 2u);
    http.answer(1, answer(200, R"(maps = [{name: "Kremlin", url: 'k.jpg'}])"));
    EXPECT_FALSE(model.loading());
    http.answer(0, answer(200, kParks));
    EXPECT_EQ(model.regionIndex(), 3u);
    ASSERT_EQ(model.entries().size(), 1u);
    EXPECT_EQ(model.entries()[0].name, "Kremlin");

    // And a late failure of the older region leaves the current one alone.
    model.loadRegion(1);
    model.loadRegion(3);
    http.answer(3, answer(200, R"(maps = [{name: "Kremlin", url: 'k.jpg'}])"));
    http.answer(2, answer(500));
    EXPECT_EQ(model.error(), std::nullopt);
    EXPECT_EQ(model.entries().size(), 1u);
}

}  // namespace
}  // namespace korvalt
