/*
 * Checks the help texts looked up by stage and language. A few literal texts tie known stages to
 * known rows, and two sweeps over the enum values then look for empty, untranslated or repeated
 * rows, so a newly added stage is covered without touching the sweeps.
 */
#include "app/texts/stage_help.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace korvalt {
namespace {

// Lines the texts up for a loop; the title must stay at index 0, where the Play exception below
// expects it. The views own nothing, so the texts must outlive the help object passed in.
std::array<std::string_view, 5> fields(const StageHelp& help) {
    return {help.title, help.now, help.youCan, help.next, help.back};
}

// The literals catch what the sweeps cannot: with the English and Russian tables swapped, every
// comparison between languages would still pass.
TEST(StageHelpTest, GivesTheStageTextsOfTheLanguage) {
    EXPECT_EQ(stageHelp(FieldStage::play, HelpLang::ru).title, "Play");
    EXPECT_EQ(stageHelp(FieldStage::map, HelpLang::ru).title, "Карта");
    EXPECT_EQ(stageHelp(FieldStage::map, HelpLang::en).title, "Map");
    EXPECT_EQ(stageHelp(FieldStage::mode, HelpLang::en).back,
              "This is the first stage — no previous chip.");
    EXPECT_EQ(stageHelp(FieldStage::mode, HelpLang::ru).back,
              "Это первый этап — предыдущего чипа нет.");
    EXPECT_EQ(stageHelp(FieldStage::track, HelpLang::ru).title, "Трек");
    EXPECT_EQ(stageHelp(FieldStage::params, HelpLang::en).next,
              "Play when map + S/F + Length exist.");
    EXPECT_EQ(stageHelp(FieldStage::play, HelpLang::en).next, "This is the last stage.");
}

TEST(StageHelpTest, EveryStageHasFiveTextsTranslatedButPlay) {
    for (FieldStage stage : enumValues<FieldStage>()) {
        SCOPED_TRACE(enumName(stage));
        const auto en = fields(stageHelp(stage, HelpLang::en));
        const auto ru = fields(stageHelp(stage, HelpLang::ru));
        for (std::size_t i = 0; i < en.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(en[i].empty());
            EXPECT_FALSE(ru[i].empty());
            // The Play stage keeps its name in Russian; every other text is translated, so a
            // row copied into the wrong table shows up here.
            if (stage == FieldStage::play && i == 0) {
                EXPECT_EQ(ru[i], en[i]);
            } else {
                EXPECT_NE(ru[i], en[i]);
            }
        }
    }
}

TEST(StageHelpTest, StagesDoNotShareTexts) {
    // A row pasted under the wrong stage would give two stages the same help.
    for (HelpLang lang : {HelpLang::en, HelpLang::ru}) {
        for (FieldStage a : enumValues<FieldStage>()) {
            for (FieldStage b : enumValues<FieldStage>()) {
                if (a != b) {
                    // Only the `now` text is compared, so stages remain free to share wording in
                    // the other four.
                    EXPECT_NE(stageHelp(a, lang).now, stageHelp(b, lang).now)
                        << enumName(a) << " / " << enumName(b);
                }
            }
        }
    }
}

}  // namespace
}  // namespace korvalt
