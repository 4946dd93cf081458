/*
 * Holds the state behind a map-catalogue list: one region's entries, a search over them, and a
 * single download at a time. Loading a region fills the entries and a parallel list of lower-cased
 * search texts; filtering turns these into a list of indices, from which rows are built on
 * request. Answers from the client can arrive late, so its callbacks first check that the model
 * still exists, and a region's answer also checks that it belongs to the latest request. Listeners
 * are told after the state they will read is complete.
 */
#include "app/view_models/skarbo_browser_model.h"

#include "app/texts/ui_copy.h"
#include "base/errors.h"
#include "base/text.h"

namespace korvalt {

namespace {

// Keeps each label's and type's text apart, so a query never matches across two of them.
constexpr char kFieldBreak = '\n';

}  // namespace

// The client is kept by reference and must outlive the model. No request starts here; loading is
// already true, so the body shows no "no maps" text before the first loadRegion.
SkarboBrowserModel::SkarboBrowserModel(SkarboClient& client, bool russian,
                                       std::function<void()> changed)
    : client_(client), russian_(russian), changed_(std::move(changed)) {}

// Callbacks hold alive_ weakly and stop once it has expired, which happens when the member is
// destroyed with the model. Testing for expiry does not keep the model alive, so callbacks and
// destruction must not overlap on different threads.
SkarboBrowserModel::~SkarboBrowserModel() {
    *alive_ = false;
}

void SkarboBrowserModel::emitChanged() {
    if (changed_) {
        changed_();
    }
}

// An index out of range throws here, whereas loadRegion ignores it.
std::string SkarboBrowserModel::regionLabel(std::size_t index) const {
    const SkarboRegion& region = skarboRegions().at(index);
    return russian_ ? region.labelRu : region.labelEn;
}

void SkarboBrowserModel::loadRegion(std::size_t index) {
    if (index >= skarboRegions().size()) {
        return;
    }
    region_ = index;
    // Each request gets its own number. If region 2 is asked for as 1 and region 5 as 2, a late
    // answer for region 2 finds 1 != 2 and is dropped.
    const std::uint64_t generation = ++generation_;
    loading_ = true;
    error_.reset();
    // The old entries, search texts and indices go together, since the indices point into both
    // lists. The query is kept and applies to the new region.
    entries_.clear();
    searchTexts_.clear();
    visible_.clear();
    emitChanged();
    std::weak_ptr<bool> alive = alive_;
    client_.fetchRegion(skarboRegions()[index], [this, alive, generation](
                                                    Result<std::vector<SkarboMapEntry>> fetched) {
        // A slower answer for a region left since must not replace the one shown now.
        if (alive.expired() || generation != generation_) {
            return;
        }
        loading_ = false;
        // The size error is tested first because it has its own wording. Either error leaves the
        // lists empty, as they were cleared when the request began.
        if (const auto tooLarge = fetched.errorAs<SizeBoundError>()) {
            // Told in the sheet's language, like a map image too large.
            error_ = UiCopy::of(russian_ ? HelpLang::ru : HelpLang::en)
                         .sizeRefusal(UiCopy::SizeRefusedStep::receiveAnswer, *tooLarge);
        } else if (!fetched.ok()) {
            error_ = fetched.errorText();
        } else {
            entries_ = std::move(fetched).value();
            searchTexts_.reserve(entries_.size());
            // Text i must belong to entry i, because refilter uses one index for both lists.
            for (const SkarboMapEntry& entry : entries_) {
                std::string text = toLowerUtf8(entry.label());
                for (const std::string& type : entry.types) {
                    text += kFieldBreak;
                    text += toLowerUtf8(type);
                }
                searchTexts_.push_back(std::move(text));
            }
        }
        // The indices must be rebuilt before listeners run, or they would see an empty list beside
        // loaded entries.
        refilter();
        emitChanged();
    });
}

void SkarboBrowserModel::setQuery(std::string_view text) {
    std::string query = toLowerUtf8(trimBlanks(text));
    // Compared after trimming and lower-casing, so going from "park" to " Park " neither filters
    // again nor notifies.
    if (query == query_) {
        return;
    }
    query_ = std::move(query);
    refilter();
    emitChanged();
}

void SkarboBrowserModel::refilter() {
    visible_.clear();
    // A line break inside the query could match across two fields, so such a query shows no rows.
    if (query_.find(kFieldBreak) != std::string::npos) {
        return;
    }
    visible_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (query_.empty() || searchTexts_[i].find(query_) != std::string::npos) {
            visible_.push_back(i);
        }
    }
}

// Identifies a row by content, because its visible index changes with each search. Entries with
// equal keys would all show as busy.
std::string SkarboBrowserModel::entryKey(const SkarboMapEntry& entry) {
    return entry.regionKey + "|" + entry.label() + "|" +
           entry.link.value_or(entry.url.value_or(""));
}

SkarboBrowserRow SkarboBrowserModel::row(std::size_t visibleIndex) const {
    const SkarboMapEntry& entry = entries_.at(visible_.at(visibleIndex));
    SkarboBrowserRow row;
    row.title = entry.label();
    for (const std::string& type : entry.types) {
        // Types "A" and "B" with a link give "A, B · HQ"; with no types the subtitle is just "HQ".
        row.subtitle += (row.subtitle.empty() ? "" : ", ") + type;
    }
    if (!row.subtitle.empty()) {
        row.subtitle += " · ";
    }
    row.subtitle += entry.link ? "HQ" : (russian_ ? "превью" : "preview");
    if (busyKey_ && *busyKey_ == entryKey(entry)) {
        row.trailing = SkarboBrowserRow::Trailing::busy;
    } else {
        row.trailing =
            entry.link ? SkarboBrowserRow::Trailing::download : SkarboBrowserRow::Trailing::image;
    }
    return row;
}

std::optional<std::string> SkarboBrowserModel::bodyText() const {
    if (loading_) {
        return std::nullopt;
    }
    if (error_) {
        return (russian_ ? "Ошибка каталога: " : "Catalog error: ") + *error_;
    }
    // A search without matches and a region without maps give the same text.
    if (visible_.empty()) {
        return russian_ ? "Нет карт в этом регионе" : "No maps in this region";
    }
    return std::nullopt;
}

void SkarboBrowserModel::pick(std::size_t visibleIndex, std::function<void(SkarboDownload)> done,
                              std::function<void(std::string)> failed) {
    // A call that is refused here runs neither callback.
    if (busyKey_ || visibleIndex >= visible_.size()) {
        return;
    }
    // A copy, because the listener called below or a later loadRegion may replace the entries
    // while the download is still needed.
    const SkarboMapEntry entry = entries_[visible_[visibleIndex]];
    busyKey_ = entryKey(entry);
    emitChanged();
    std::weak_ptr<bool> alive = alive_;
    // No generation test here: a download goes on when the user moves to another region.
    client_.downloadMap(entry, [this, alive, done = std::move(done),
                                failed = std::move(failed)](Result<SkarboDownload> downloaded) {
        if (alive.expired()) {
            return;
        }
        if (!downloaded.ok()) {
            // The row is released and listeners told before the failure callback runs, so that
            // callback may start a new pick.
            busyKey_.reset();
            emitChanged();
            if (!failed) {
                return;
            }
            if (const auto tooLarge = downloaded.errorAs<SizeBoundError>()) {
                failed(UiCopy::of(russian_ ? HelpLang::ru : HelpLang::en)
                           .sizeRefusal(UiCopy::SizeRefusedStep::downloadMap, *tooLarge));
                return;
            }
            failed((russian_ ? "Скачивание: " : "Download: ") + downloaded.errorText());
            return;
        }
        if (done) {
            done(std::move(downloaded).value());
        }
    });
}

std::string SkarboBrowserModel::siteLabel() const {
    return russian_ ? "Сайт" : "Site";
}

std::string SkarboBrowserModel::closeTip() const {
    return russian_ ? "Закрыть" : "Close";
}

std::string SkarboBrowserModel::note() const {
    std::string site = client_.origin();
    // Drops everything up to and including the three characters "://"; an origin without them is
    // shown whole.
    if (const std::size_t scheme = site.find("://"); scheme != std::string::npos) {
        site.erase(0, scheme + 3);
    }
    return russian_ ? "Каталог " + site +
                          " · выберите карту — она встанет в CP01. Некоммерческое "
                          "использование, если в описании на сайте не указано иное."
                    : "Catalog " + site +
                          " · pick a map to load into CP01. Non-commercial use unless the site "
                          "entry says otherwise.";
}

std::string SkarboBrowserModel::searchHint() const {
    return russian_ ? "Поиск по названию" : "Search by name";
}

std::string SkarboBrowserModel::couldNotOpen(std::string_view address) const {
    return (russian_ ? "Не удалось открыть " : "Could not open ") + std::string(address);
}

}  // namespace korvalt
