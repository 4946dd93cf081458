#include "app/view_models/compare_participants_model.h"

#include <algorithm>
#include <cmath>

namespace korvalt {

namespace {

long roundedPercent(double value) {
    return std::isfinite(value) ? std::lround(std::clamp(value, -1e9, 1e9)) : 100;
}

}  // namespace

CompareParticipantsModel::CompareParticipantsModel(bool russian,
                                                   std::vector<CompareParticipant> participants,
                                                   InsertionOrderedSet<std::string> shownIds,
                                                   double handicapPct)
    : russian_(russian),
      participants_(std::move(participants)),
      selected_(std::move(shownIds)),
      handicap_(std::isfinite(handicapPct) ? handicapPct : 100.0),
      equalize_(handicap_ < 99.5) {}

std::string CompareParticipantsModel::title() const {
    return russian_ ? "Сравнить в Play" : "Compare in Play";
}

std::string CompareParticipantsModel::titleHint() const {
    return russian_ ? "GPS — трек участника; иначе бег по сплитам по прямым"
                    : "GPS = athlete track; otherwise straight legs by splits";
}

std::string CompareParticipantsModel::switchLabel() const {
    return russian_ ? "Уровнять скорость" : "Equalize speed";
}

std::string CompareParticipantsModel::switchHint() const {
    return russian_ ? "Handicap % (100 = выкл.)" : "Handicap % (100 = off)";
}

std::string CompareParticipantsModel::clearLabel() const {
    return russian_ ? "Сбросить" : "Clear";
}

std::string CompareParticipantsModel::showLabel() const {
    return russian_ ? "Показать" : "Show";
}

void CompareParticipantsModel::setEqualize(bool on) {
    if (on) {
        if (handicap_ >= 99.5) {
            handicap_ = 80;
        }
    } else {
        handicap_ = 100;
    }
    equalize_ = on;
}

std::string CompareParticipantsModel::valueText() const {
    return std::to_string(roundedPercent(handicap_)) + "%";
}

int CompareParticipantsModel::sliderPosition() const {
    return static_cast<int>(std::clamp<long>(roundedPercent(handicap_), kSliderMin, kSliderMax));
}

void CompareParticipantsModel::setSliderPosition(int position) {
    handicap_ = std::clamp(position, kSliderMin, kSliderMax);
}

std::vector<CompareParticipantRow> CompareParticipantsModel::rows() const {
    std::vector<CompareParticipantRow> out;
    out.reserve(participants_.size());
    for (const CompareParticipant& p : participants_) {
        CompareParticipantRow row;
        row.id = p.id;
        row.text = (p.groupPlace ? std::to_string(*p.groupPlace) : std::string("–")) + ". " +
                   p.athleteName;
        row.hasTrack = p.trackPoints.size() >= 2;
        row.checked = selected_.contains(p.id);
        out.push_back(std::move(row));
    }
    return out;
}

void CompareParticipantsModel::setChecked(const std::string& id, bool checked) {
    if (checked) {
        selected_.insert(id);
    } else {
        selected_.erase(id);
    }
}

ComparePickResult CompareParticipantsModel::cleared() {
    return ComparePickResult{{}, 100};
}

ComparePickResult CompareParticipantsModel::shown() const {
    return ComparePickResult{selected_, equalize_ ? handicap_ : 100.0};
}

}  // namespace korvalt
