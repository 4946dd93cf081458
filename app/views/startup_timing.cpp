/*
 * Keeps two marks and a paint time against one clock and turns them into one log line; each mark
 * keeps its first value, the two may come in either order, and one still empty at the paint prints
 * as "-".
 */
#include "app/views/startup_timing.h"

#include <QString>

Q_LOGGING_CATEGORY(lcStartup, "korvalt.startup", QtWarningMsg)

namespace korvalt {

namespace {

QString ms(const std::optional<double>& value) {
    return value ? QString::number(*value, 'f', 1) : QStringLiteral("-");
}

}  // namespace

StartupTiming& StartupTiming::process() {
    static StartupTiming timing;
    return timing;
}

void StartupTiming::start() {
    clock_.start();
    windowMs_.reset();
    catalogueMs_.reset();
    reported_ = false;
}

void StartupTiming::windowBuilt() {
    if (started() && !windowMs_) {
        windowMs_ = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
    }
}

void StartupTiming::catalogueLoaded() {
    if (started() && !catalogueMs_) {
        catalogueMs_ = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
    }
}

void StartupTiming::hubPainted() {
    if (!started() || reported_) {
        return;
    }
    // Set whether or not the category is enabled, so each later paint returns early until start()
    // clears it.
    reported_ = true;
    const double paintMs = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
    qCInfo(lcStartup).noquote() << QStringLiteral(
                                       "first hub paint: window_ms=%1 catalogue_ms=%2 "
                                       "paint_ms=%3 (ms since main)")
                                       .arg(ms(windowMs_), ms(catalogueMs_), ms(paintMs));
}

}  // namespace korvalt
