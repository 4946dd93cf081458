/*
 * Builds the messages that carry values: counts, sizes, ages, names and failure kinds. Fixed
 * wording comes from `pick` where both languages put the values in the same places, and from a
 * separate branch on `lang_` where the sentence itself differs. The pieces are then joined by
 * `concat` into a string the caller owns, while `protocolFail` returns a view of a literal.
 * Optional parts are appended only when their value is present or large enough to tell. The
 * methods read nothing but the language and their arguments, so they can be called in any order.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "app/texts/number_text.h"
#include "app/texts/ui_copy.h"
#include "base/text.h"

// The formatting operations of UiCopy: messages with values in them.

namespace korvalt {

namespace {

// The level names are the same in both languages, so this needs no language and can stay outside
// the class.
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
    // A value outside the enumerators reads as the worst level, so an unknown level never looks
    // better than it is.
    return "Lost";
}

// The views may point into temporaries such as a `std::to_string` result: those live until the end
// of the calling expression, and the text is copied into `out` before that. Do not keep the list
// or its views beyond the call.
std::string concat(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) {
        out += piece;
    }
    return out;
}

}  // namespace

// Sentences are appended one after another, and each brings its own trailing space, so any of the
// optional ones can be left out without spoiling the spacing.
std::string UiCopy::gpsDesktopTrackClosed(bool startFinishFromTrack,
                                          std::int64_t droppedControls) const {
    std::string out(pick("Desktop: GPS track closed; finish = last point. ",
                         "На десктопе GPS-трек закрыт: финиш = последняя точка. "));
    // Zero or a negative count adds no sentence. For 2 the English text gains "KPs without split
    // time dropped (2). ".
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

// The channel count is the first argument but the last number in the text: 3 channels and 120
// points give "Imported X: 120 pts, 3 channels". Both counts have the same type, so swapped
// arguments would compile unnoticed.
std::string UiCopy::metricImportDone(std::int64_t channelCount, std::string_view formatName,
                                     std::int64_t pointCount) const {
    if (lang_ == HelpLang::ru) {
        return concat({"Импорт ", formatName, ": ", std::to_string(pointCount), " точек, каналов ",
                       std::to_string(channelCount)});
    }
    return concat({"Imported ", formatName, ": ", std::to_string(pointCount), " pts, ",
                   std::to_string(channelCount), " channels"});
}

namespace {

// 1234567 as "1 234 567": digits in groups of three, as both languages read a long count.
std::string groupedCount(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Works from the right so that an inserted separator never shifts the positions still to come:
    // 1234567 has 7 digits, so separators go in at 4 and then at 1. The index is signed because a
    // number under three digits starts below zero, and stopping at 0 keeps "123" free of a leading
    // separator.
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), " ");
    }
    return digits;
}

}  // namespace

// Both sizes go through `describeSize` in the same language, so they can be compared at a glance.
// The advice comes last as a sentence of its own, chosen by what the import brought.
std::string UiCopy::importOverSessionBytes(std::uint64_t bytes, std::uint64_t limit,
                                           OverSessionImport what) const {
    if (lang_ == HelpLang::ru) {
        return concat({"Импорт отклонён: сессия заняла бы ", describeSize(bytes, lang_),
                       ", а одна сессия вмещает не больше ", describeSize(limit, lang_), ". ",
                       overSessionAdvice(what)});
    }
    return concat({"Import refused: the session would take ", describeSize(bytes, lang_),
                   ", and one session holds at most ", describeSize(limit, lang_), ". ",
                   overSessionAdvice(what)});
}

// The counterpart of `importOverSessionBytes` for the bound on values: these are plain counts, so
// they are grouped by thousands instead of being told as sizes.
std::string UiCopy::importOverSessionValues(std::uint64_t values, std::uint64_t limit,
                                            OverSessionImport what) const {
    if (lang_ == HelpLang::ru) {
        return concat({"Импорт отклонён: в сессии было бы ", groupedCount(values),
                       " значений, а одна сессия вмещает не больше ", groupedCount(limit), ". ",
                       overSessionAdvice(what)});
    }
    return concat({"Import refused: the session would hold ", groupedCount(values),
                   " values, and one session holds at most ", groupedCount(limit), ". ",
                   overSessionAdvice(what)});
}

// The Russian text puts the number after a colon, so its wording fits any count without
// declension.
std::string UiCopy::georefOutliersExcludedStatus(std::int64_t count) const {
    if (lang_ == HelpLang::ru) {
        return concat({"Исключено выбросов: ", std::to_string(count)});
    }
    return concat({std::to_string(count), " outlier(s) excluded"});
}

// Whether a detail is given decides the brackets, not whether it has text: pass `nullopt`, not an
// empty view, to leave them out.
std::string UiCopy::georefExpandedStatus(std::optional<std::string_view> detail) const {
    std::string out(pick("Georef expanded", "Привязка расширена"));
    if (detail) {
        out += concat({" (", *detail, ")"});
    }
    return out;
}

std::string UiCopy::georefUpgradedStatus(std::optional<std::string_view> detail) const {
    // The bracket opened here stays open for the optional detail and is closed after it, so both
    // translations must keep it unclosed.
    std::string out(
        pick("Georef upgraded (replaced weak anchor", "Привязка улучшена (замена слабого якоря"));
    if (detail) {
        out += concat({": ", *detail});
    }
    out += ")";
    return out;
}

// The outer bracket opens before the level and closes at the very end, with accuracy and age added
// in between. Label "S", level weak, accuracy 5 and age 12 give "S: Lost GPS → nearest track point
// (Weak (±5 m), track 12s ago)".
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
    // An age of 0 or below adds nothing, so a fresh point is not told as "0s ago".
    if (ageSec >= 1) {
        out +=
            concat({pick(", track ", ", трек "), std::to_string(ageSec), pick("s ago", "s назад")});
    }
    out += ")";
    return out;
}

// The age follows the same threshold as in the fallback message: 7 gives "No fresh GPS (7s)",
// while 0 leaves the bare sentence.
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
    // Tested before the language branch so that a countdown running to zero or past it shows the
    // closing word, never "0s left" or a negative number.
    if (secondsLeft <= 0) {
        return std::string(pick("Done…", "Готово…"));
    }
    if (lang_ == HelpLang::ru) {
        return concat({"Ещё ", std::to_string(secondsLeft), "s…"});
    }
    return concat({std::to_string(secondsLeft), "s left…"});
}

// The accuracy text is inserted as given, so the caller has to pass it already in the right
// language.
std::string UiCopy::compassCalibrateMagAcc(std::string_view accuracyText) const {
    return concat({pick("Magnetometer accuracy: ", "Точность магнитометра: "), accuracyText});
}

// Told while the channels are still to be chosen, so it gives just the format and the number of
// points; the channel count appears in `metricImportDone`.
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

// There is no default label, so a compiler that checks enum switches can point out a new kind that
// has no message yet.
std::string_view UiCopy::protocolFail(ProtocolParseFail kind) const {
    switch (kind) {
        case ProtocolParseFail::unknownParser:
            return pick("Unknown parser", "Неизвестный парсер");
        case ProtocolParseFail::wrongParser:
            return pick("Wrong parser — page is a different format",
                        "Выбран неверный парсер — страница другого формата");
        case ProtocolParseFail::athleteRequired:
            return pick("Enter surname and name", "Укажите «Фамилия, имя»");
        case ProtocolParseFail::athleteNotFound:
            return pick("Athlete not found", "Участник не найден");
        case ProtocolParseFail::groupNotFound:
            return pick("Group not found on the page", "Группа не найдена на странице");
        case ProtocolParseFail::groupAmbiguous:
            return pick("Athlete is in several groups — set the group",
                        "Участник в нескольких группах — укажите группу");
        case ProtocolParseFail::kpCountMismatch:
            return pick("KP count on the map does not match the protocol — not imported",
                        "Число КП на карте не совпадает с протоколом — не импортировано");
        case ProtocolParseFail::missingStartFinish:
            return pick("Need Start and Finish on the map", "Нужны S и F на карте");
        case ProtocolParseFail::emptyCourse:
            return pick("No numbered controls on the map",
                        "На карте нет КП с порядковыми номерами");
        // Leaves the switch to share the final return, so a failed fetch and an unknown kind give
        // the same text.
        case ProtocolParseFail::fetchFailed:
            break;
    }
    // A kind from damaged data reads as the catch-all failure.
    return pick("Failed to load the page", "Не удалось загрузить страницу");
}

}  // namespace korvalt
