#include "app/view_models/busy_cover_model.h"

#include <gtest/gtest.h>

namespace korvalt {
namespace {

// A long task is several covered works one after another, each started from the answer of the
// one before: the cover keeps the name of the task across them and loses it with the last.
TEST(BusyCoverModelTest, TheNameHoldsUnderOneCoverAndGoesWithIt) {
    BusyCoverModel model(BusyWork::saving);
    EXPECT_FALSE(model.covered());

    model.started(BusyWork::openingSession);
    // The answer of the read starts the copy of the lists, unnamed, before the read ends.
    model.started(BusyWork::unnamed);
    model.finished();
    EXPECT_TRUE(model.covered());
    EXPECT_EQ(model.work(), BusyWork::openingSession);
    model.finished();
    EXPECT_FALSE(model.covered());
    EXPECT_EQ(model.work(), BusyWork::unnamed);

    // Unnamed work that raises the cover is what the screen says its covered work is.
    model.started(BusyWork::unnamed);
    EXPECT_EQ(model.work(), BusyWork::saving);
    // Named work under it is the next stage of the task.
    model.started(BusyWork::importingPackage);
    EXPECT_EQ(model.work(), BusyWork::importingPackage);
    model.finished();
    model.finished();
    // An end heard twice does not take down a cover raised later.
    model.finished();
    model.started(BusyWork::unnamed);
    EXPECT_TRUE(model.covered());

    BusyCoverModel hub;
    hub.started(BusyWork::unnamed);
    EXPECT_EQ(hub.work(), BusyWork::unnamed);
}

TEST(BusyCoverModelTest, StepsCountFromTheFirstAnnouncedAndNeverGoBack) {
    BusyCoverModel model(BusyWork::saving);
    model.stepBegins(3);
    EXPECT_FALSE(model.steps()) << "a step with no work covered";

    model.started(BusyWork::importingPackage);
    EXPECT_FALSE(model.steps()) << "no end is known before the first step";
    model.stepBegins(3);
    EXPECT_EQ(model.steps(), (BusySteps{0, 4}));
    model.stepBegins(2);
    EXPECT_EQ(model.steps(), (BusySteps{1, 4}));
    // More work than known turns up: the bar waits rather than moving back.
    model.stepBegins(10);
    EXPECT_EQ(model.steps(), (BusySteps{1, 4}));
    model.stepBegins(1);
    EXPECT_EQ(model.steps(), (BusySteps{2, 4}));
    model.stepBegins(0);
    EXPECT_EQ(model.steps(), (BusySteps{3, 4}));
    // A save queued behind the last is one more last step.
    model.stepBegins(0);
    EXPECT_EQ(model.steps(), (BusySteps{4, 5}));
    model.stepBegins(-2);
    EXPECT_EQ(model.steps(), (BusySteps{5, 6}));

    // Another named stage counts its own steps.
    model.started(BusyWork::openingSession);
    EXPECT_FALSE(model.steps());
    // The read ends, its answer having started the copy: the read was the first step.
    model.started(BusyWork::unnamed);
    model.finished();
    model.stepBegins(2);
    EXPECT_EQ(model.steps(), (BusySteps{1, 4}));

    while (model.covered()) {
        model.finished();
    }
    model.started(BusyWork::unnamed);
    EXPECT_FALSE(model.steps()) << "steps of a cover that went down";
}

TEST(BusyCoverModelTest, EveryWorkHasItsTextInBothLanguagesAndInTheHubsTable) {
    const struct {
        BusyWork work;
        const char* en;
        const char* ru;
        const char* key;
    } cases[] = {
        {BusyWork::importingPackage, "Importing the package…", "Импорт пакета…",
         "hub.busy.importing"},
        {BusyWork::importingActivity, "Importing the activity…", "Импорт активности…",
         "hub.busy.importingActivity"},
        {BusyWork::openingSession, "Opening the session…", "Открытие сессии…", "hub.busy.opening"},
        {BusyWork::saving, "Saving…", "Сохранение…", "hub.busy.saving"},
        {BusyWork::readingSavedSession, "Reading the saved session…", "Чтение сохранённой сессии…",
         "hub.busy.readingSaved"},
        {BusyWork::exporting, "Exporting…", "Экспорт…", "hub.busy.exporting"},
        {BusyWork::unnamed, "Working…", "Выполняется…", "hub.busy.working"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(busyCoverText(c.work, UiCopy::of(HelpLang::en)), c.en);
        EXPECT_EQ(busyCoverText(c.work, UiCopy::of(HelpLang::ru)), c.ru);
        EXPECT_EQ(busyCoverTextKey(c.work), c.key);
    }
}

}  // namespace
}  // namespace korvalt
