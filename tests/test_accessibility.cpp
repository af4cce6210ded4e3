#include "window/velmora.h"

#include <filesystem>
#include <memory>
#include <optional>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/envoverride.h"
#include "tests/harness.h"
#include "tests/tempdir.h"
#include "window/statusbar.h"

// What a screen reader reads from the window, through Qt's accessible interfaces as its bridge
// to the desktop does, and where the keyboard's focus goes.

namespace {

class TWidgetsEnvironment : public ::testing::Environment {
public:
  void SetUp() override { FApp = std::make_unique<QApplication>(FArgc, FArgv); }
  void TearDown() override { FApp.reset(); }

private:
  int FArgc = 1;
  char FName[19] = "test_accessibility";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApp;
};
[[maybe_unused]] ::testing::Environment* const GWidgets =
  ::testing::AddGlobalTestEnvironment(new TWidgetsEnvironment);

// The window with the program's directory in a temporary one; the boxes are real dialogs,
// closed by a key as a user would, so that focus moves as it does on the desktop.
class TTestForm : public TForm1 {
public:
  explicit TTestForm(std::string AProgramDir) : FProgramDir(std::move(AProgramDir)) {}

  std::vector<std::string> Boxes;

protected:
  void ShowInformationBox(const std::string& AText) override
  {
    Boxes.push_back(AText);
    QTimer::singleShot(0, [] {
      if (QWidget* Box = QApplication::activeModalWidget())
        QTest::keyClick(Box, Qt::Key_Escape);
    });
    TForm1::ShowInformationBox(AText);
  }
  void ShowErrorBox(const std::string& AText) override { ShowInformationBox(AText); }
  TProgramDirs ProgramDirs() override { return TProgramDirs::Beside(FProgramDir); }

private:
  std::string FProgramDir;
};

QAccessibleInterface* Accessible(QObject* AObject)
{
  return QAccessible::queryAccessibleInterface(AObject);
}

class Accessibility : public ::testing::Test {
protected:
  void SetUp() override { std::filesystem::create_directories(Tmp.File("app")); }
  void TearDown() override
  {
    if (FForm) {
      EXPECT_TRUE(WaitUntil([&] { return FForm->Control().RunningWorkers() == 0; }));
    }
    FForm.reset();
  }

  // The window as the program starts it: shown and active.
  TTestForm& StartedForm()
  {
    FForm = std::make_unique<TTestForm>(Tmp.File("app/"));
    FForm->show();
    FForm->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    return *FForm;
  }

  TTempDir Tmp;
  TGlobalsGuard Globals;
  TFakeHome Home{Tmp.Dir() + "home"};
  std::unique_ptr<TTestForm> FForm;
};

} // namespace

namespace {

using namespace std::chrono_literals;

TEST_F(Accessibility, WorkerLinesAreReadWithTheirNumberAndText)
{
  TTestForm& Form = StartedForm();
  QAccessibleInterface* Line4 = Accessible(Form.s[3]);
  ASSERT_NE(Line4, nullptr);
  EXPECT_EQ(Line4->text(QAccessible::Name), QStringLiteral("线程4"));

  Form.WorkerStatusLine(3).SetText("Socket 错误: # 111\r\nConnection refused");
  const QString Heard = QStringLiteral("线程4：Socket 错误: # 111 Connection refused");
  EXPECT_TRUE(WaitUntil([&] { return Line4->text(QAccessible::Name) == Heard; }, 2s))
    << Line4->text(QAccessible::Name).toStdString();
  EXPECT_EQ(Accessible(Form.s[4])->text(QAccessible::Name), QStringLiteral("线程5"));

  // Cleared, the line is its number again.
  Form.WorkerStatusLine(3).SetText("");
  EXPECT_TRUE(WaitUntil([&] { return Line4->text(QAccessible::Name) == QStringLiteral("线程4"); }, 2s))
    << Line4->text(QAccessible::Name).toStdString();
}

// A fast run changes a line many times a frame; its name, and with it what a reader is told,
// changes once, at the frame's end, to the last text.
TEST_F(Accessibility, WorkerLineIsHeardOnceAFrame)
{
  TTestForm& Form = StartedForm();
  QAccessibleInterface* Line1 = Accessible(Form.s[0]);
  for (int Bytes = 1000; Bytes <= 300000; Bytes += 1000)
    Form.WorkerStatusLine(0).SetText("已取" + std::to_string(Bytes) + "字节/共300000字节");
  EXPECT_EQ(Line1->text(QAccessible::Name), QStringLiteral("线程1"));
  EXPECT_EQ(Form.s[0]->text(), QStringLiteral("已取300000字节/共300000字节"));
  EXPECT_TRUE(WaitUntil([&] { return Line1->text(QAccessible::Name) == QStringLiteral("线程1：已取300000字节/共300000字节"); }, 2s))
    << Line1->text(QAccessible::Name).toStdString();
}

} // namespace
