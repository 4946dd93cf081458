#include "app/services/qt/qt_services.h"

#include <QCoreApplication>
#include <QDebug>

namespace korvalt {

namespace {

// Asset names start with "assets/", so the folder of the executable is their root.
std::filesystem::path executableFolder() {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String());
}

}  // namespace

QtServices::QtServices()
    : keychain_(QCoreApplication::applicationName()),
      secrets_(keychain_, folders_.applicationData() / "login_tokens.json",
               [](const std::string& message) { qWarning().noquote() << message.c_str(); }),
      assignmentContext_(clock_),
      assets_(executableFolder()),
      share_(folders_) {}

AppServices QtServices::services() {
    return AppServices{
        preferences_,
        secrets_,
        folders_,
        clock_,
        random_,
        assignmentContext_,
        assets_,
        fileDialogs_,
        images_,
        share_,
        urlLauncher_,
        timers_,
        backgroundWork_,
        runHttp_,
        []() -> std::unique_ptr<HttpTransport> { return std::make_unique<QtHttpTransport>(); },
        scenarioRegistryCache_,
        scenarioCopyCache_,
        sessionLogStore_};
}

void QtServices::setDialogParent(QWidget* window) {
    fileDialogs_.setDialogParent(window);
    share_.setDialogParent(window);
}

}  // namespace korvalt
