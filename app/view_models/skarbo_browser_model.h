#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/map_catalog/skarbo_client.h"

namespace korvalt {

// One list row of the map-catalogue browser.
struct SkarboBrowserRow {
    enum class Trailing { busy, download, image };
    std::string title;
    std::string subtitle;
    Trailing trailing = Trailing::image;
};

// The state of the map-catalogue browser: the current region and its maps, the search over
// them and the download of one. Every answer comes later; `changed` runs after each change of
// state. Only the answer for the region shown now is taken, and nothing after the model is
// gone.
class SkarboBrowserModel {
  public:
    SkarboBrowserModel(SkarboClient& client, bool russian, std::function<void()> changed);
    ~SkarboBrowserModel();
    SkarboBrowserModel(const SkarboBrowserModel&) = delete;
    SkarboBrowserModel& operator=(const SkarboBrowserModel&) = delete;

    // Makes region `index` of skarboRegions() the current one and fetches its maps.
    void loadRegion(std::size_t index);
    std::size_t regionIndex() const { return region_; }
    std::string regionLabel(std::size_t index) const;

    bool loading() const { return loading_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::vector<SkarboMapEntry>& entries() const { return entries_; }

    // Trimmed and lower-cased (Cyrillic too); an entry stays when its label or one of its
    // types contains it.
    void setQuery(std::string_view text);
    // Indices into entries() of the rows shown, in the order found.
    const std::vector<std::size_t>& visible() const { return visible_; }
    SkarboBrowserRow row(std::size_t visibleIndex) const;
    // What the body shows instead of the list: the error, or that nothing matches; none while
    // loading or when there are rows.
    std::optional<std::string> bodyText() const;

    // Region key, "|", label, "|", link (else url): the row being downloaded.
    static std::string entryKey(const SkarboMapEntry& entry);
    bool downloading() const { return busyKey_.has_value(); }
    const std::optional<std::string>& busyKey() const { return busyKey_; }
    // Downloads the entry of visible row `visibleIndex`; `done` gets the image, `failed` the
    // message to show ("Download: ..."). Nothing while another download runs.
    void pick(std::size_t visibleIndex, std::function<void(SkarboDownload)> done,
              std::function<void(std::string)> failed);

    // Texts, Russian or English.
    std::string title() const { return "skarbo"; }
    std::string siteLabel() const;
    std::string closeTip() const;
    std::string note() const;
    std::string searchHint() const;
    std::string couldNotOpen(std::string_view address) const;
    std::string homeUri() const { return client_.homeUri(); }

  private:
    void refilter();
    void emitChanged();

    SkarboClient& client_;
    bool russian_;
    std::function<void()> changed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::size_t region_ = 0;
    std::uint64_t generation_ = 0;
    bool loading_ = true;
    std::optional<std::string> error_;
    std::vector<SkarboMapEntry> entries_;
    // Lower-cased once per region, so a keystroke only compares.
    std::vector<std::string> searchTexts_;
    std::vector<std::size_t> visible_;
    std::string query_;
    std::optional<std::string> busyKey_;
};

}  // namespace korvalt
