/*
 * Passes a URL to the desktop only after launchableUrl accepts it and a strict parse finds a host;
 * otherwise returns false and opens nothing.
 */
#include "app/services/qt/qt_url_launcher.h"

#include <QDesktopServices>
#include <QUrl>

namespace korvalt {

bool QtUrlLauncher::open(std::string_view url) {
    const auto accepted = launchableUrl(url);
    if (!accepted) {
        return false;
    }
    const QUrl parsed(QString::fromStdString(*accepted), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(parsed);
}

}  // namespace korvalt
