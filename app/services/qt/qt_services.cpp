/*
 * Wires the platform services of a run around a RunRoot, either one built here from the user's
 * settings file, keychain and folders or one passed in. The public constructors end in the private
 * one that takes a root and its owner, and services() bundles the members for the rest of the
 * program.
 */
#include "app/services/qt/qt_services.h"

#include <QCoreApplication>
#include <QDebug>

#include "app/services/fallback_secret_store.h"
#include "app/services/qt/keychain_secret_store.h"
#include "app/services/qt/qt_folders.h"
#include "app/services/qt/qt_preferences_store.h"

namespace korvalt {

namespace {

// Asset names start with "assets/", so the folder of the executable is their root.
std::filesystem::path executableFolder() {
    // Going through UTF-16 keeps folder names outside the local code page intact on Windows.
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String());
}

}  // namespace

struct QtServices::UserRoot {
    QtPreferencesStore preferences;
    KeychainSecretStore keychain{QCoreApplication::applicationName()};
    QtFolders folders;
    // Takes the keychain and the folders at construction, so both must stay declared above it.
    FallbackSecretStore secrets{
        keychain, folders.applicationData() / "login_tokens.json",
        [](const std::string& message) { qWarning().noquote() << message.c_str(); }};
    FolderAssetSource assets{executableFolder()};

    RunRoot root() { return RunRoot{preferences, secrets, folders, assets}; }
};

QtServices::QtServices() : QtServices(new UserRoot) {}

QtServices::QtServices(RunRoot root) : QtServices(root, nullptr) {}

// The raw pointer stays valid whichever argument is evaluated first, since taking ownership does
// not move the object.
QtServices::QtServices(UserRoot* own) : QtServices(own->root(), std::unique_ptr<UserRoot>(own)) {}

QtServices::QtServices(RunRoot root, std::unique_ptr<UserRoot> own)
    : own_(std::move(own)),
      root_(root),
      assignmentContext_(clock_),
      fileDialogs_(root_.preferences, root_.folders),
      share_(root_.preferences, root_.folders) {}

// Defined here because unique_ptr needs the complete UserRoot to delete it.
QtServices::~QtServices() = default;

AppServices QtServices::services() {
    return AppServices{
        root_.preferences,
        root_.secrets,
        root_.folders,
        clock_,
        random_,
        assignmentContext_,
        root_.assets,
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
        sessionLogStore_,
        root_.mapCatalogOrigin};
}

void QtServices::setDialogParent(QWidget* window) {
    fileDialogs_.setDialogParent(window);
    share_.setDialogParent(window);
}

}  // namespace korvalt
