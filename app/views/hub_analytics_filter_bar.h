#pragma once

#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/scenario/hub_analytics_filter_state.h"

class QComboBox;
class QPushButton;

namespace korvalt {

// The editor of the hub's scenario filter: quality chips, audience and list-mode drop-downs, the
// difficulty and terrain limits and the marked-only chip. It keeps no filter of its own beyond
// the one it shows: each change is reported as a new value, and the owner shows it back with
// `setFilter`.
class HubAnalyticsFilterBar : public QWidget {
  public:
    static constexpr QRgb kAccent = 0xFF2F6F4E;
    using Label = std::function<std::string(const std::string& key)>;
    using Changed = std::function<void(const HubAnalyticsFilterState&)>;

    HubAnalyticsFilterBar(HubAnalyticsFilterState filter, Label label,
                          std::set<std::string> markedIds, Changed onChanged,
                          QWidget* parent = nullptr);

    const HubAnalyticsFilterState& filter() const { return filter_; }
    void setFilter(const HubAnalyticsFilterState& filter);

  private:
    void rebuild();
    // Shows `filter_` on the controls already built, without reporting anything.
    void sync();
    void report(const HubAnalyticsFilterState& next);

    HubAnalyticsFilterState filter_;
    Label label_;
    std::set<std::string> markedIds_;
    Changed onChanged_;
    bool building_ = false;
    std::vector<std::pair<std::string, QPushButton*>> qualityChips_;
    QComboBox* audience_ = nullptr;
    QComboBox* mode_ = nullptr;
    QPushButton* any_ = nullptr;
    std::vector<std::pair<int, QPushButton*>> difficultyChips_;
    std::vector<std::pair<int, QPushButton*>> terrainChips_;
    QPushButton* marked_ = nullptr;
};

}  // namespace korvalt
