// The window closed with no one there to answer (MainWindow::closeUnattended: the run ends by a
// signal, a logout or a shutdown) while the field screen's save fails: no question is asked, or
// one on show is answered, and the window goes after the save was tried, leaving the disk as the
// failed save found it and the failure on stderr.

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/main/main_window.h"
#include "app/screens/field/field_screen.h"
#include "app/services/fake_app_services.h"
#include "app/services/local_session_store.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/tests/screens/shipped_field_window.h"
#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

// How the failed save's question stands when the end comes.
enum class AskedBy {
    // Not yet: the unattended close is the first to save.
    nobody,
    // The window's close button saved and asks.
    closeButton,
    // The field screen's Exit saved and asks.
    exitCell,
};

struct UnattendedCase {
    const char* name;
    AskedBy askedBy;
};

void PrintTo(const UnattendedCase& c, std::ostream* out) {
    *out << c.name;
}

// Everything written to std::cerr while it lives.
class CerrCapture {
  public:
    CerrCapture() : previous_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(previous_); }
    CerrCapture(const CerrCapture&) = delete;
    CerrCapture& operator=(const CerrCapture&) = delete;
    std::string text() const { return text_.str(); }

  private:
    std::ostringstream text_;
    std::streambuf* previous_;
};

class FieldUnattendedCloseTest : public ::testing::TestWithParam<UnattendedCase>,
                                 protected screen_test::ShippedFieldWindow {
  protected:
    QWidget* question() const {
        return ui_test::findByName<QWidget>(window_.get(), QStringLiteral("confirmDialog"));
    }
};

TEST_P(FieldUnattendedCloseTest, AFailedSaveLetsTheWindowGoWithoutAnAnswer) {
    auto* screen = new FieldScreen(*services_, FieldLaunch{.scenarioId = "S01"});
    window_->pushScreen(screen);
    frames();
    screen->controller().setBackgroundFile(screen_test::writeRingsMapPicture(fake_.folders.root()));
    frames();
    // Every save of the session fails from here: a folder stands where its file goes.
    const std::filesystem::path session = LocalSessionStore(fake_.folders).sessionFile();
    std::filesystem::remove(session);
    std::filesystem::create_directories(session / "in the way");

    CerrCapture cerr;
    switch (GetParam().askedBy) {
        case AskedBy::nobody:
            break;
        case AskedBy::closeButton:
            window_->close();
            break;
        case AskedBy::exitCell:
            QTest::mouseClick(ui_test::findByName<QWidget>(screen, QStringLiteral("exitCell")),
                              Qt::LeftButton);
            break;
    }
    frames();
    if (GetParam().askedBy != AskedBy::nobody) {
        ASSERT_NE(question(), nullptr) << "the failed save asked nothing";
        ASSERT_TRUE(window_->isVisible());
    }

    window_->closeUnattended();
    frames();
    if (GetParam().askedBy == AskedBy::nobody) {
        EXPECT_EQ(question(), nullptr) << "a question came with no one there to answer it";
    }
    EXPECT_FALSE(window_->isVisible()) << "the window stays, waiting for an answer";
    EXPECT_TRUE(std::filesystem::is_directory(session / "in the way"));
    EXPECT_NE(cerr.text().find("the session was not saved at the end of the run"),
              std::string::npos)
        << "stderr: " << cerr.text();
    std::filesystem::remove_all(session);
}

INSTANTIATE_TEST_SUITE_P(Asked, FieldUnattendedCloseTest,
                         ::testing::Values(UnattendedCase{"Nobody", AskedBy::nobody},
                                           UnattendedCase{"CloseButton", AskedBy::closeButton},
                                           UnattendedCase{"ExitCell", AskedBy::exitCell}),
                         [](const ::testing::TestParamInfo<UnattendedCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace korvalt
