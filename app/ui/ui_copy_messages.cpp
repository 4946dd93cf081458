#include <cmath>
#include <initializer_list>

#include "services/number_text.h"
#include "ui/ui_copy.h"

// The formatting operations of UiCopy: messages with values in them.

namespace korvalt {

namespace {

std::string_view trustName(GpsTrustLevel level) {
    switch (level) {
        case GpsTrustLevel::ok:
            return "Ok";
        case GpsTrustLevel::weak:
            return "Weak";
        case GpsTrustLevel::bad:
            return "Bad";
        case GpsTrustLevel::lost:
            return "Lost";
    }
    return "Lost";
}

std::string concat(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) {
        out += piece;
    }
    return out;
}

}  // namespace

std::string UiCopy::gpsDesktopTrackClosed(bool startFinishFromTrack,
                                          std::int64_t droppedControls) const {
    std::string out(pick("Desktop: GPS track closed; finish = last point. ",
                         "На десктопе GPS-трек закрыт: финиш = последняя точка. "));
    if (droppedControls >= 1) {
        out += concat(
            {pick("KPs without split time dropped (", "КП без времени от старта отброшены ("),
             std::to_string(droppedControls), "). "});
    }
    if (startFinishFromTrack) {
        out += pick("S/F GPS taken from first and last track points. ",
                    "GPS S/F взяты из первой и последней точек трека. ");
    }
    return out;
}

std::string UiCopy::metricImportDone(std::int64_t channelCount, std::string_view formatName,
                                     std::int64_t pointCount) const {
    if (lang_ == HelpLang::ru) {
        return concat({"Импорт ", formatName, ": ", std::to_string(pointCount), " точек, каналов ",
                       std::to_string(channelCount)});
    }
    return concat({"Imported ", formatName, ": ", std::to_string(pointCount), " pts, ",
                   std::to_string(channelCount), " channels"});
}

std::string UiCopy::georefOutliersExcludedStatus(std::int64_t count) const {
    if (lang_ == HelpLang::ru) {
        return concat({"Исключено выбросов: ", std::to_string(count)});
    }
    return concat({std::to_string(count), " outlier(s) excluded"});
}

std::string UiCopy::georefExpandedStatus(std::optional<std::string_view> detail) const {
    std::string out(pick("Georef expanded", "Привязка расширена"));
    if (detail) {
        out += concat({" (", *detail, ")"});
    }
    return out;
}

std::string UiCopy::georefUpgradedStatus(std::optional<std::string_view> detail) const {
    std::string out(
        pick("Georef upgraded (replaced weak anchor", "Привязка улучшена (замена слабого якоря"));
    if (detail) {
        out += concat({": ", *detail});
    }
    out += ")";
    return out;
}

std::string UiCopy::gpsAnchorTrackFallbackApplied(std::string_view anchorLabel, GpsTrustLevel level,
                                                  std::optional<double> accuracyM,
                                                  std::int64_t ageSec) const {
    std::string out =
        concat({anchorLabel,
                pick(": Lost GPS → nearest track point (", ": Lost GPS → ближайшая точка трека ("),
                trustName(level)});
    // A non-finite accuracy is no reading at all; "±NaN m" would tell the user nothing.
    if (accuracyM && std::isfinite(*accuracyM)) {
        out += concat({" (±", formatFixed(*accuracyM, 0), pick(" m)", " м)")});
    }
    if (ageSec >= 1) {
        out +=
            concat({pick(", track ", ", трек "), std::to_string(ageSec), pick("s ago", "s назад")});
    }
    out += ")";
    return out;
}

std::string UiCopy::gpsAnchorLost(std::int64_t ageSec) const {
    std::string out(pick("No fresh GPS", "Нет свежего GPS"));
    if (ageSec >= 1) {
        out += concat({" (", std::to_string(ageSec), "s)"});
    }
    return out;
}

std::string UiCopy::statusControlN(std::int64_t controlNumber) const {
    return concat({pick("Control ", "КП "), std::to_string(controlNumber)});
}

std::string UiCopy::compassCalibrateHoldProgress(std::int64_t secondsLeft) const {
    if (secondsLeft <= 0) {
        return std::string(pick("Done…", "Готово…"));
    }
    if (lang_ == HelpLang::ru) {
        return concat({"Ещё ", std::to_string(secondsLeft), "s…"});
    }
    return concat({std::to_string(secondsLeft), "s left…"});
}

std::string UiCopy::compassCalibrateMagAcc(std::string_view accuracyText) const {
    return concat({pick("Magnetometer accuracy: ", "Точность магнитометра: "), accuracyText});
}

std::string UiCopy::metricImportSummary(std::string_view formatName,
                                        std::int64_t pointCount) const {
    return concat(
        {formatName, " · ", std::to_string(pointCount),
         pick(" points. Choose channels to keep.", " точек. Выберите каналы для сохранения.")});
}

std::string UiCopy::protocolImportDone(std::string_view protocolName) const {
    return concat({pick("Protocol ", "Протокол "), protocolName,
                   pick(": KP codes and times from start. Your track will be visible to this "
                        "competition’s participants.",
                        ": коды КП и время от старта. Трек будет виден участникам этого "
                        "соревнования.")});
}

}  // namespace korvalt
