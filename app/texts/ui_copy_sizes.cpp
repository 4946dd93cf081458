#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "activity_files/api/activity_files_facade.h"
#include "app/texts/ui_copy.h"
#include "base/seams/file_dialogs.h"
#include "base/text.h"
#include "core/kvt/kvt_exchange.h"

// The size refusals of UiCopy: a part of a package, a file or a server's answer past its bound,
// told with the sizes in the screen's language.

namespace korvalt {

namespace {

enum class SizedPart { session, map, activityFile, other };

SizedPart sizedPartOf(std::string_view part) {
    if (part == KvtExchange::kSessionEntryName) {
        return SizedPart::session;
    }
    if (part == KvtExchange::kImageEntryName) {
        return SizedPart::map;
    }
    if (part == ActivityFiles::kPayloadPart) {
        return SizedPart::activityFile;
    }
    return SizedPart::other;
}

// The words a sentence about one part needs in each language. Russian verbs agree with the
// part: "сессия заняла бы", "файл занял бы", "данные заняли бы".
struct PartWords {
    std::string_view en;
    std::string_view ru;
    std::string_view ruAccusative;
    std::string_view ruWouldTake;
    std::string_view ruTakes;
};

PartWords wordsOf(SizedPart part) {
    switch (part) {
        case SizedPart::session:
            return {"the session", "сессия", "сессию", "заняла бы", "занимает"};
        case SizedPart::map:
            return {"the map", "карта", "карту", "заняла бы", "занимает"};
        case SizedPart::activityFile:
            return {"the file", "файл", "файл", "занял бы", "занимает"};
        case SizedPart::other:
            break;
    }
    return {"the data", "данные", "данные", "заняли бы", "занимают"};
}

// How one refusal of a whole thing for its size tells its bound: in Russian with the size known
// and without it, and in English.
struct WholeRefusalWords {
    std::string_view ruKnown;
    std::string_view ruUnknown;
    std::string_view en;
};

// "<subject> takes X MB, more than the Y MB<en>", "<subject> занимает X МБ<ruKnown>Y МБ." or
// "<subject> занимает больше Y МБ<ruUnknown>"; the size is left out when it is not known.
std::string wholeRefusal(std::string subject, HelpLang lang, const WholeRefusalWords& words,
                         const SizeBoundError& error) {
    const std::string bound = describeSize(error.bound(), lang);
    std::string out = std::move(subject);
    if (lang == HelpLang::ru) {
        out += " занимает ";
        if (error.bytes()) {
            out += describeSize(*error.bytes(), lang);
            out += words.ruKnown;
            out += bound;
            out += '.';
        } else {
            out += "больше ";
            out += bound;
            out += words.ruUnknown;
        }
        return out;
    }
    out += " takes ";
    if (error.bytes()) {
        out += describeSize(*error.bytes(), lang);
        out += ", ";
    }
    out += "more than the ";
    out += bound;
    out += words.en;
    return out;
}

std::string joined(std::string_view opening, std::string_view subject) {
    std::string out(opening);
    out += subject;
    return out;
}

// A whole file picked by the user, or a map image downloaded from the catalogue: "<what> takes
// X MB, more than the Y MB ...", the name of the file standing for the part when known.
std::string wholeFileRefusal(std::string_view opening, std::string_view subject, HelpLang lang,
                             bool download, const SizeBoundError& error) {
    static constexpr WholeRefusalWords kDownload{", а скачать можно не больше ",
                                                 " — больше, чем можно скачать.",
                                                 " a map download may take."};
    static constexpr WholeRefusalWords kOpen{", а открыть можно не больше ",
                                             " — больше, чем можно открыть.", " a file may take."};
    return wholeRefusal(joined(opening, subject), lang, download ? kDownload : kOpen, error);
}

// A picked file larger than what it is read as may take: "<name> takes X MB, more than the
// Y MB a package may take." Its size is known from the pick; a file that grew past the bound
// while it was read is told without one.
std::string pickedForReadingRefusal(std::string_view opening, std::string_view subject,
                                    HelpLang lang, bool map, const SizeBoundError& error) {
    static constexpr WholeRefusalWords kMap{", а карта может занимать не больше ",
                                            " — больше, чем может занимать карта.",
                                            " a map may take."};
    static constexpr WholeRefusalWords kPackage{", а пакет может занимать не больше ",
                                                " — больше, чем может занимать пакет.",
                                                " a package may take."};
    return wholeRefusal(joined(opening, subject), lang, map ? kMap : kPackage, error);
}

// A package downloaded from the personal account, or another answer of its server, over the
// most its call reads: the transfer stops at the bound, so the size is seldom known.
std::string serverAnswerRefusal(bool package, HelpLang lang, const SizeBoundError& error) {
    static constexpr WholeRefusalWords kPackage{", а скачать можно не больше ",
                                                " — больше, чем можно скачать.",
                                                " a package download may take."};
    static constexpr WholeRefusalWords kAnswer{
        ", а принять можно не больше ", " — больше, чем можно принять.", " an answer may take."};
    std::string subject =
        lang == HelpLang::ru
            ? (package ? "Скачивание отклонено: пакет" : "Ответ отклонён: ответ сервера")
            : (package ? "Download refused: the package" : "Answer refused: the server's answer");
    return wholeRefusal(std::move(subject), lang, package ? kPackage : kAnswer, error);
}

}  // namespace

std::string describeSize(std::uint64_t bytes, HelpLang lang) {
    return describeSize(bytes, lang == HelpLang::ru ? kRussianSizeUnits : kEnglishSizeUnits);
}

std::string UiCopy::sizeRefusal(SizeRefusedStep step, const SizeBoundError& error,
                                std::string_view fileName) const {
    const bool ru = lang_ == HelpLang::ru;
    if (step == SizeRefusedStep::downloadPackage || step == SizeRefusedStep::receiveAnswer) {
        return serverAnswerRefusal(step == SizeRefusedStep::downloadPackage, lang_, error);
    }
    if (step == SizeRefusedStep::downloadMap) {
        return wholeFileRefusal(pick("Download refused: ", "Скачивание отклонено: "),
                                pick("the map image", "изображение карты"), lang_, true, error);
    }
    if (error.part() == kPickedPackagePart || error.part() == kPickedMapPart) {
        const bool map = error.part() == kPickedMapPart;
        const std::string_view opening = map ? pick("Map not loaded: ", "Карта не загружена: ")
                                             : pick("Import refused: ", "Импорт отклонён: ");
        const std::string_view subject = fileName.empty() ? pick("the file", "файл") : fileName;
        return pickedForReadingRefusal(opening, subject, lang_, map, error);
    }
    if (error.part() == kPickedFilePart) {
        std::string_view opening;
        switch (step) {
            case SizeRefusedStep::loadMap:
                opening = pick("Map not loaded: ", "Карта не загружена: ");
                break;
            case SizeRefusedStep::importPackage:
            case SizeRefusedStep::importFile:
                opening = pick("Import refused: ", "Импорт отклонён: ");
                break;
            default:
                opening = pick("File not opened: ", "Файл не открыт: ");
                break;
        }
        const std::string_view subject = fileName.empty() ? pick("the file", "файл") : fileName;
        return wholeFileRefusal(opening, subject, lang_, false, error);
    }
    const SizedPart part = sizedPartOf(error.part());
    const PartWords words = wordsOf(part);
    const bool writing =
        step == SizeRefusedStep::exportPackage || step == SizeRefusedStep::uploadPackage;
    const bool inPackage = part == SizedPart::session || part == SizedPart::map;
    const std::string bound = describeSize(error.bound(), lang_);

    std::string out;
    switch (step) {
        case SizeRefusedStep::exportPackage:
            out = pick("Export refused: ", "Экспорт отклонён: ");
            break;
        case SizeRefusedStep::uploadPackage:
            out = pick("Upload refused: ", "Отправка отклонена: ");
            break;
        case SizeRefusedStep::importPackage:
        case SizeRefusedStep::importFile:
            out = pick("Import refused: ", "Импорт отклонён: ");
            break;
        case SizeRefusedStep::openFile:
            out = pick("File not opened: ", "Файл не открыт: ");
            break;
        case SizeRefusedStep::loadMap:
            out = pick("Map not loaded: ", "Карта не загружена: ");
            break;
        case SizeRefusedStep::downloadMap:
        case SizeRefusedStep::downloadPackage:
            out = pick("Download refused: ", "Скачивание отклонено: ");
            break;
        case SizeRefusedStep::receiveAnswer:
            out = pick("Answer refused: ", "Ответ отклонён: ");
            break;
    }
    if (ru) {
        out += words.ru;
        if (inPackage && !writing) {
            out += " в пакете";
        }
        out += ' ';
        if (error.bytes()) {
            out += writing ? words.ruWouldTake : words.ruTakes;
            out += ' ';
            out += describeSize(*error.bytes(), lang_);
            if (part == SizedPart::activityFile) {
                out += ", а файл активности может занимать не больше ";
            } else if (inPackage) {
                out += ", а пакет вмещает ";
                out += words.ruAccusative;
                out += " не больше ";
            } else {
                out += ", а допустимо не больше ";
            }
            out += bound;
            out += '.';
        } else {
            out += words.ruTakes;
            out += " больше ";
            out += bound;
            out += part == SizedPart::activityFile
                       ? " — больше, чем может занимать файл активности."
                   : inPackage ? " — больше, чем вмещает пакет."
                               : " — больше, чем допустимо.";
        }
        if (part == SizedPart::activityFile) {
            out +=
                " Экспортируйте более короткую часть активности или разделите файл и загрузите "
                "эту часть.";
        }
        return out;
    }

    out += words.en;
    if (inPackage && !writing) {
        out += " in the package";
    }
    if (error.bytes()) {
        out += writing ? " would take " : " takes ";
        out += describeSize(*error.bytes(), lang_);
        out += ", more than the ";
    } else {
        out += " takes more than the ";
    }
    out += bound;
    out += part == SizedPart::activityFile ? " an activity file may take."
           : inPackage                     ? " a package can carry."
                                           : " allowed.";
    if (part == SizedPart::activityFile) {
        out += " Export a shorter part of the activity, or split the file, and load that instead.";
    }
    return out;
}

}  // namespace korvalt
