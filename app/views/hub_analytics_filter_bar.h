#pragma once

#include <QWidget>

#include <functional>
#include <set>
#include <string>

#include "app/scenario/hub_analytics_filter_state.h"

class QComboBox;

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
    void report(const HubAnalyticsFilterState& next);

    HubAnalyticsFilterState filter_;
    Label label_;
    std::set<std::string> markedIds_;
    Changed onChanged_;
    bool building_ = false;
};

}  // namespace korvalt
