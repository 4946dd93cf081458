#include "services/qt/qt_services.h"

#include <QCoreApplication>
#include <QDebug>

namespace korvalt {

QtServices::QtServices()
    : keychain_(QCoreApplication::applicationName()),
      secrets_(keychain_, folders_.applicationData() / "login_tokens.json",
               [](const std::string& message) { qWarning().noquote() << message.c_str(); }),
      assignmentContext_(clock_) {}

AppServices QtServices::services() {
    return AppServices{preferences_, secrets_, folders_, clock_, random_, assignmentContext_};
}

}  // namespace korvalt
