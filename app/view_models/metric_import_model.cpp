#include "app/view_models/metric_import_model.h"

#include <cctype>

namespace korvalt {

namespace {

std::string capitals(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

MetricImportModel::MetricImportModel(UiCopy copy, const ImportedActivity& activity)
    : copy_(copy),
      format_(activity.format),
      pointCount_(activity.samples.size()),
      present_(activity.channels) {
    for (const MetricChannelDef& def : MetricChannelCatalog::rows()) {
        if (present_.contains(def.id)) {
            selected_.insert(def.id);
        }
    }
}

std::string MetricImportModel::title() const {
    return std::string(copy_.metricImportTitle());
}

std::string MetricImportModel::summary() const {
    return copy_.metricImportSummary(capitals(enumName(format_)),
                                     static_cast<std::int64_t>(pointCount_));
}

std::vector<MetricImportGroup> MetricImportModel::groups() const {
    const HelpLang lang = copy_.lang();
    const auto group = [&](MetricImportPolicy policy, std::string_view heading) {
        MetricImportGroup out{policy, std::string(heading), {}};
        for (const MetricChannelDef& def : MetricChannelCatalog::withPolicy(policy)) {
            if (!present_.contains(def.id)) {
                continue;
            }
            MetricImportRow row;
            row.id = def.id;
            row.title =
                std::string(def.label(lang)) + " (" + std::string(def.unitLabel(lang)) + ")";
            row.subtitle = std::string(def.description(lang));
            row.locked = policy != MetricImportPolicy::userOptional;
            row.checked = selected_.contains(def.id);
            out.rows.push_back(std::move(row));
        }
        return out;
    };
    std::vector<MetricImportGroup> out;
    for (MetricImportGroup g :
         {group(MetricImportPolicy::alwaysIfPresent, copy_.metricImportAlways()),
          group(MetricImportPolicy::userOptional, copy_.metricImportOptional()),
          group(MetricImportPolicy::fileHint, copy_.metricImportHints())}) {
        if (!g.rows.empty()) {
            out.push_back(std::move(g));
        }
    }
    return out;
}

std::optional<std::string> MetricImportModel::emptyLine() const {
    if (!groups().empty()) {
        return std::nullopt;
    }
    return std::string(copy_.metricImportEmpty());
}

void MetricImportModel::setChecked(MetricChannelId id, bool checked) {
    if (!present_.contains(id) ||
        MetricChannelCatalog::of(id).policy != MetricImportPolicy::userOptional) {
        return;
    }
    if (checked) {
        selected_.insert(id);
    } else {
        selected_.erase(id);
    }
}

MetricChannelSet MetricImportModel::result() const {
    MetricChannelSet out;
    for (const MetricChannelDef& def : MetricChannelCatalog::rows()) {
        if (selected_.contains(def.id)) {
            out.insert(def.id);
        }
    }
    return out;
}

}  // namespace korvalt
