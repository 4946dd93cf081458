#pragma once

#include <string>
#include <vector>

#include "base/insertion_ordered_set.h"
#include "core/models/compare_participant.h"

namespace korvalt {

// What the compare sheet closes with: the participants to show beside the athlete's own track
// and the speed handicap in percent (100: off).
struct ComparePickResult {
    InsertionOrderedSet<std::string> participantIds;
    double handicapPct = 100;
    bool operator==(const ComparePickResult&) const = default;
};

// One offered participant.
struct CompareParticipantRow {
    std::string id;
    // "3. Ivanova Anna", "–. Name" without a group place.
    std::string text;
    // Drawn from a GPS track (2 points or more), else straight legs by splits.
    bool hasTrack = false;
    bool checked = false;
};

// The compare sheet without a window.
class CompareParticipantsModel {
  public:
    static constexpr int kSliderMin = 50;
    static constexpr int kSliderMax = 120;

    // The switch starts on when the handicap is below 99.5; a handicap that is not a finite
    // number counts as off (100).
    CompareParticipantsModel(bool russian, std::vector<CompareParticipant> participants,
                             InsertionOrderedSet<std::string> shownIds, double handicapPct);

    bool russian() const { return russian_; }
    std::string title() const;
    std::string titleHint() const;
    std::string switchLabel() const;
    std::string switchHint() const;
    std::string clearLabel() const;
    std::string showLabel() const;

    bool equalize() const { return equalize_; }
    // On: a value of 99.5 or more becomes 80. Off: the value becomes 100.
    void setEqualize(bool on);
    double handicapPct() const { return handicap_; }
    // The value rounded to a whole number, then "%".
    std::string valueText() const;
    // The slider's position: the value rounded and clamped to 50..120.
    int sliderPosition() const;
    void setSliderPosition(int position);

    std::vector<CompareParticipantRow> rows() const;
    void setChecked(const std::string& id, bool checked);

    // "Clear": nothing shown, handicap off.
    static ComparePickResult cleared();
    // "Show": the checked participants and the handicap while the switch is on, else 100.
    ComparePickResult shown() const;

  private:
    bool russian_;
    std::vector<CompareParticipant> participants_;
    InsertionOrderedSet<std::string> selected_;
    double handicap_;
    bool equalize_;
};

}  // namespace korvalt
