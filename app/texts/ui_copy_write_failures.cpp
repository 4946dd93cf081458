#include <cerrno>
#include <string>
#include <string_view>

#include "app/texts/ui_copy.h"

// Why a write failed, in the screen's language. The system's own words follow the process's
// locale, not the screen's, so a Russian screen names the common causes by their error number.

namespace korvalt {

std::string UiCopy::writeFailureDetail(std::string_view what, int code) const {
    if (lang_ != HelpLang::ru) {
        return std::string(what);
    }
    switch (code) {
        case ENOSPC:
            return "на диске нет места";
        case EACCES:
        case EPERM:
            return "нет прав на запись в папку программы";
        case EROFS:
            return "диск доступен только для чтения";
        case EDQUOT:
            return "превышена дисковая квота";
        case EIO:
            return "ошибка ввода-вывода диска";
        default:
            return std::string(what);
    }
}

std::string UiCopy::notSavedText(std::string_view what, int code) const {
    return (lang_ == HelpLang::ru ? "Не сохранено: " : "Not saved: ") +
           writeFailureDetail(what, code);
}

std::string UiCopy::settingNotSaved(std::string_view what, int code) const {
    if (what.empty() && code == 0) {
        return lang_ == HelpLang::ru ? "Не сохранено: файл настроек не принимает изменения"
                                     : "Not saved: the settings file takes no changes";
    }
    return notSavedText(what, code);
}

std::string UiCopy::fileNotSaved(std::string_view englishPrefix, std::string_view fileName,
                                 std::string_view what, int code) const {
    if (lang_ != HelpLang::ru) {
        return std::string(englishPrefix) + std::string(what);
    }
    return "Файл «" + std::string(fileName) + "» не сохранён: " + writeFailureDetail(what, code);
}

std::string UiCopy::autosaveNotQueued(std::string_view what, int code) const {
    return (lang_ == HelpLang::ru ? "Автозагрузка не поставлена в очередь: "
                                  : "Automatic upload not queued: ") +
           writeFailureDetail(what, code);
}

}  // namespace korvalt
