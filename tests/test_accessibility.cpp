#include "window/velmora.h"

#include <algorithm>
#include <iterator>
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
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include "control/runtexts.h"
#include "tests/envoverride.h"
#include "tests/harness.h"
#include "tests/tempdir.h"
#include "window/readline.h"
#include "window/statusbar.h"

// What a screen reader reads from the window, through Qt's accessible interfaces as its bridge
// to the desktop does, and where the keyboard's focus goes.

namespace {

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

QString Q(const std::string& AText)
{
  return QString::fromStdString(AText);
}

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

  // The started window with ACount sites imported, the list focused on entry ACurrent.
  TTestForm& FormOnList(int ACount, int ACurrent)
  {
    std::vector<std::string> Sites;
    for (int I = 0; I < ACount; ++I)
      Sites.push_back("http://s" + std::to_string(I) + ".test/");
    const std::string List = WriteListFile(Tmp.File("sites.htm"), Sites);
    TTestForm& Form = StartedForm();
    Form.Control().Import({List});
    EXPECT_EQ(Form.tv->model()->rowCount(), ACount);
    Form.tv->setFocus(Qt::OtherFocusReason);
    Form.tv->setCurrentIndex(Form.tv->model()->index(ACurrent, 0));
    return Form;
  }

  TTempDir Tmp;
  TGlobalsGuard Globals;
  TFakeHome Home{Tmp.Dir() + "home"};
  std::unique_ptr<TTestForm> FForm;
};

} // namespace

namespace {

using namespace std::chrono_literals;

// Closes the next modal dialog with Escape once it is shown, for as long as the caller holds
// the result: a command that shows no dialog leaves no poll behind for the next one.
std::unique_ptr<QTimer> EscapeNextDialog()
{
  auto Poll = std::make_unique<QTimer>();
  Poll->setInterval(10);
  QTimer* Timer = Poll.get();
  QObject::connect(Timer, &QTimer::timeout, Timer, [Timer] {
    if (QWidget* Dialog = QApplication::activeModalWidget(); Dialog && Dialog->isVisible()) {
      QTest::keyClick(Dialog, Qt::Key_Escape);
      Timer->stop();
    }
  });
  Poll->start();
  return Poll;
}

QString AllText(QAccessibleInterface* AInterface)
{
  QAccessibleTextInterface* Text = AInterface->textInterface();
  return Text ? Text->text(0, Text->characterCount()) : QStringLiteral("(no text interface)");
}

// A worker line is read by its number, whatever it shows, and its text as text.
TEST_F(Accessibility, WorkerLinesKeepTheirNameAndCarryTheirText)
{
  TTestForm& Form = StartedForm();
  QAccessibleInterface* Line4 = Accessible(Form.s[3]);
  ASSERT_NE(Line4, nullptr);
  EXPECT_EQ(Line4->role(), QAccessible::StaticText);
  EXPECT_EQ(Line4->text(QAccessible::Name), QStringLiteral("线程4"));
  EXPECT_EQ(AllText(Line4), QString());

  Form.WorkerStatusLine(3).SetText("Socket 错误: # 111\r\nConnection refused");
  EXPECT_EQ(Line4->text(QAccessible::Name), QStringLiteral("线程4"));
  EXPECT_EQ(AllText(Line4), QStringLiteral("Socket 错误: # 111 Connection refused"));
  EXPECT_EQ(Line4->textInterface()->text(0, 6), QStringLiteral("Socket"));
  EXPECT_EQ(Accessible(Form.s[4])->text(QAccessible::Name), QStringLiteral("线程5"));

  Form.WorkerStatusLine(3).SetText("");
  EXPECT_EQ(Line4->text(QAccessible::Name), QStringLiteral("线程4"));
  EXPECT_EQ(AllText(Line4), QString());
}

// A fast worker changes its line hundreds of times a second. A reader is told of the first
// change at once and of the last one a second later, never of a new name.
TEST_F(Accessibility, ReaderIsToldOfAWorkerLineAtMostOnceASecond)
{
  TTestForm& Form = StartedForm();
  QSignalSpy Told(Form.s[0], &TReadLine::Told);
  QElapsedTimer Clock;
  Clock.start();
  for (int Bytes = 1000; Bytes <= 300000; Bytes += 1000)
    Form.WorkerStatusLine(0).SetText("已取" + std::to_string(Bytes) + "字节/共300000字节");
  EXPECT_EQ(Form.s[0]->text(), QStringLiteral("已取300000字节/共300000字节"));
  ASSERT_EQ(Told.size(), 1);
  EXPECT_EQ(Told[0][0].toString(), QStringLiteral("已取1000字节/共300000字节"));

  ASSERT_TRUE(WaitUntil([&] { return Told.size() == 2; }, 3s));
  EXPECT_GE(Clock.elapsed(), 900);
  EXPECT_EQ(Told[1][0].toString(), QStringLiteral("已取300000字节/共300000字节"));
  WaitUntil([] { return false; }, 1500ms);
  EXPECT_EQ(Told.size(), 2) << "nothing new to tell";
  EXPECT_EQ(Accessible(Form.s[0])->text(QAccessible::Name), QStringLiteral("线程1"));
}

// A line without a name of its own is read by its text as last told; a change is told at once
// after a quiet interval, and otherwise when the interval is over, or at once when asked.
TEST(ReadLine, NameIsTheTextAsToldAtMostOnceAnInterval)
{
  TReadLine Line(QString(), 200ms, nullptr);
  QSignalSpy Told(&Line, &TReadLine::Told);
  QAccessibleInterface* Read = Accessible(&Line);
  Line.SetText(QStringLiteral("进度 0/3 (0%)"));
  EXPECT_EQ(Read->text(QAccessible::Name), QStringLiteral("进度 0/3 (0%)"));
  Line.SetText(QStringLiteral("进度 1/3 (33%)"));
  EXPECT_EQ(Read->text(QAccessible::Name), QStringLiteral("进度 0/3 (0%)"));
  EXPECT_EQ(AllText(Read), QStringLiteral("进度 1/3 (33%)"));
  EXPECT_TRUE(WaitUntil([&] { return Read->text(QAccessible::Name) == QStringLiteral("进度 1/3 (33%)"); }, 2s));
  EXPECT_EQ(Told.size(), 2);

  Line.SetText(QStringLiteral("进度 2/3 (66%)"));
  Line.SetText(QStringLiteral("进度 2/3 (66%) 已停止"), true);
  EXPECT_EQ(Read->text(QAccessible::Name), QStringLiteral("进度 2/3 (66%) 已停止"));
  EXPECT_EQ(Told.size(), 3);
}

// A text longer than the line ends in "…" on screen, its tooltip holds it whole, and a reader
// reads it whole.
TEST(ReadLine, LongTextIsCutVisiblyAndKeptWhole)
{
  TReadLine Line(QStringLiteral("线程1"), 200ms, nullptr);
  Line.setIndent(2);
  Line.resize(120, 17);
  const QString Long = QStringLiteral("正在解析主机名： www.a-very-long-host-name.example.cn.");
  Line.SetText(Long);
  EXPECT_TRUE(Line.ShownText().endsWith(QChar(0x2026))) << Line.ShownText().toStdString();
  EXPECT_EQ(AllText(Accessible(&Line)), Long);
  Line.show();
  QHelpEvent Tip(QEvent::ToolTip, QPoint(5, 5), Line.mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(&Line, &Tip);
  EXPECT_EQ(QToolTip::text(), Long);
  QToolTip::hideText();

  Line.resize(600, 17);
  EXPECT_EQ(Line.ShownText(), Long);
}

// The whole list's line is read by what it says; a new state of the run is told at once, a
// new count only now and then.
TEST_F(Accessibility, OverallLineIsReadByWhatItSays)
{
  TTestForm& Form = StartedForm();
  QAccessibleInterface* Overall = Accessible(Form.ProgressLine);
  EXPECT_EQ(Overall->text(QAccessible::Name), QStringLiteral("进度 0/0 (0%)"));
  Form.Control().AddSite("http://a.test/");
  Form.Control().Sites().SetState(0, ssDoneEarlier);
  Form.SitesAppended(1);
  Form.acstart->trigger();
  const QString Nothing = QStringLiteral("进度 1/1 (100%) 没有未查找的站点,按停止可退出");
  EXPECT_TRUE(WaitUntil([&] { return Overall->text(QAccessible::Name) == Nothing; }, 2s))
    << Overall->text(QAccessible::Name).toStdString();
  EXPECT_EQ(AllText(Overall), Nothing);

  // A new count in the same state waits for the interval.
  Form.Control().AddSite("http://b.test/");
  Form.Control().Sites().SetState(1, ssDoneEarlier);
  Form.SitesAppended(2);
  ASSERT_TRUE(WaitUntil([&] { return Form.ProgressLine->text().startsWith(QStringLiteral("进度 2/2 ")); }, 2s));
  EXPECT_EQ(Overall->text(QAccessible::Name), Nothing);
  EXPECT_EQ(AllText(Overall), Form.ProgressLine->text());

  Form.acstop->trigger();
  EXPECT_TRUE(WaitUntil([&] { return Overall->text(QAccessible::Name) == QStringLiteral("进度 2/2 (100%) 已停止"); }, 2s))
    << Overall->text(QAccessible::Name).toStdString();
}

TEST_F(Accessibility, FirstFocusIsTheSiteListAtStartAndAfterEveryDialog)
{
  TTestForm& Form = StartedForm();
  EXPECT_EQ(QApplication::focusWidget(), Form.tv);
  QAccessibleInterface* Focused = Accessible(&Form)->focusChild();
  ASSERT_NE(Focused, nullptr);
  EXPECT_EQ(Focused->object(), Form.tv);

  const struct {
    const char* Dialog;
    QAction* Command;
  } Dialogs[] = {
    {"the notice that the list is empty", Form.acstart},
    {"the open dialog, cancelled", Form.acimporthost},
    {"the export dialog, cancelled", Form.acexport},
  };
  for (const auto& Row : Dialogs) {
    // Wherever the focus was before.
    Form.BitBtn1->setFocus(Qt::TabFocusReason);
    const auto Escaper = EscapeNextDialog();
    Row.Command->trigger();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << Row.Dialog;
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &Form; }, 2s)) << Row.Dialog;
    EXPECT_EQ(QApplication::focusWidget(), Form.tv) << Row.Dialog;
  }
  EXPECT_EQ(Form.Boxes, std::vector<std::string>{"请先导入站点列表"});

  // The mark-all button is still reached by Tab and pressed by Space.
  EXPECT_EQ(Form.BitBtn1->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  Form.BitBtn1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(Form.BitBtn1, Qt::Key_Space);
  EXPECT_EQ(Form.st2->Text(0), QStringLiteral("从头开始"));
}

// Tab goes from the list to the next control, not to the list's next row, and its round of
// the window comes back to the list; Shift+Tab leaves it too.
TEST_F(Accessibility, TabLeavesTheListAndGoesRoundTheWindow)
{
  const std::string List = WriteListFile(Tmp.File("sites.htm"), {"http://a.test/", "http://b.test/", "http://c.test/"});
  TTestForm& Form = StartedForm();
  Form.Control().Import({List});
  ASSERT_EQ(Form.tv->model()->rowCount(), 3);
  Form.tv->setFocus(Qt::OtherFocusReason);
  Form.tv->setCurrentIndex(Form.tv->model()->index(0, 0));

  QList<QWidget*> Round;
  for (int Presses = 0; Presses < 40; ++Presses) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    Round << QApplication::focusWidget();
    if (Round.back() == Form.tv)
      break;
  }
  ASSERT_FALSE(Round.isEmpty());
  EXPECT_NE(Round.front(), Form.tv);
  EXPECT_EQ(Round.back(), Form.tv);
  EXPECT_TRUE(Round.contains(Form.SiteKindBox));
  EXPECT_TRUE(Round.contains(Form.BitBtn1));
  EXPECT_EQ(Form.tv->currentIndex().row(), 0);
  // The toolbar's four commands, in their order.
  QList<QWidget*> Commands;
  for (QWidget* Widget : Round)
    if (Widget->parentWidget() == Form.CommandBar)
      Commands << Widget;
  QList<QWidget*> Buttons;
  for (QAction* Action : {Form.acimporthost, Form.accut, Form.acstart, Form.acstop})
    Buttons << Form.CommandBar->widgetForAction(Action);
  EXPECT_EQ(Commands, Buttons);

  QTest::keyClick(Form.tv, Qt::Key_Backtab);
  EXPECT_NE(QApplication::focusWidget(), Form.tv);
}

// A toolbar command reached by Tab shows that it has the focus, and Space presses it.
TEST_F(Accessibility, ToolbarCommandsArePressedFromTheKeyboard)
{
  TTestForm& Form = StartedForm();
  QWidget* Start = Form.CommandBar->widgetForAction(Form.acstart);
  QWidget* Stop = Form.CommandBar->widgetForAction(Form.acstop);
  const QImage Unfocused = Start->grab().toImage();
  Form.tv->setFocus(Qt::OtherFocusReason);
  for (int Presses = 0; Presses < 40 && QApplication::focusWidget() != Start; ++Presses)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), Start);
  EXPECT_NE(Start->grab().toImage(), Unfocused) << "the focus is not shown";
  QTest::keyClick(Start, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Stop);

  const auto Escaper = EscapeNextDialog();
  QTest::keyClick(Stop, Qt::Key_Backtab);
  QTest::keyClick(Start, Qt::Key_Space);
  EXPECT_EQ(Form.Boxes, std::vector<std::string>{"请先导入站点列表"});
}

// The keys of a list move through its entries: Home and End to the first and the last, the
// arrows and the page keys row by row, Shift with them to select.
TEST_F(Accessibility, KeysMoveThroughTheList)
{
  TTestForm& Form = FormOnList(100, 50);
  const auto Press = [&](Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QTest::keyClick(Form.tv, AKey, AModifiers);
    return Form.tv->currentIndex().row();
  };
  EXPECT_EQ(Press(Qt::Key_End), 99);
  EXPECT_EQ(Press(Qt::Key_Home), 0);
  EXPECT_EQ(Press(Qt::Key_Down), 1);
  EXPECT_GT(Press(Qt::Key_PageDown), 2);
  EXPECT_EQ(Press(Qt::Key_PageUp), 1);
  EXPECT_EQ(Press(Qt::Key_Up), 0);
  EXPECT_EQ(Press(Qt::Key_End, Qt::ShiftModifier), 99);
  EXPECT_EQ(Form.tv->selectionModel()->selectedRows().size(), 100);
  EXPECT_EQ(Press(Qt::Key_Home), 0);
  EXPECT_EQ(Form.tv->selectionModel()->selectedRows().size(), 1);
}

// The entry a reader is on changes state (its search begins, its verdict comes, mark all): the
// reader is told that its description changed, as its icon did on screen; a change of
// another entry says nothing.
TEST_F(Accessibility, ReaderIsToldWhenItsEntryChangesState)
{
  TTestForm& Form = FormOnList(5, 2);
  // The rows whose description a reader is told changed, in its bridge's place.
  std::vector<int> Told;
  Form.tv->SetReader([&](QAccessibleEvent* AEvent) {
    QAccessibleInterface* Entry = AEvent->accessibleInterface();
    QAccessibleTableCellInterface* Cell = Entry ? Entry->tableCellInterface() : nullptr;
    if (AEvent->type() == QAccessible::DescriptionChanged && Cell)
      Told.push_back(Cell->rowIndex());
  });
  TControlView& View = Form;
  const auto Set = [&](int APosition, TSiteState AState) {
    Form.Control().Sites().SetState(APosition, AState);
    View.SitesChanged(APosition, APosition);
  };
  Set(1, ssRunning);
  Set(2, ssRunning);
  Set(2, ssHomeFound);
  Form.BitBtn1->click();
  EXPECT_EQ(Told, (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(Accessible(Form.tv)->tableInterface()->cellAt(2, 0)->text(QAccessible::Description).toStdString(),
            EntryTipText(ssNew, ""));
}

TEST_F(Accessibility, StatusLinesToolbarBannerAndHeaderAreNamed)
{
  TTestForm& Form = StartedForm();
  for (TStatusBar* Line : {Form.st, Form.st1, Form.st2}) {
    QAccessibleInterface* Bar = Accessible(Line);
    ASSERT_NE(Bar, nullptr);
    EXPECT_EQ(Bar->role(), QAccessible::StatusBar);
    // A reader's "read the status bar" reads its panels.
    ASSERT_GE(Bar->childCount(), 1);
    EXPECT_EQ(Bar->child(0)->text(QAccessible::Name), Line->Text(0));
  }
  EXPECT_EQ(Accessible(Form.st1)->child(0)->text(QAccessible::Name), QStringLiteral("站点数量:0"));

  // Named in the interface's language: a Chinese reader's voice reads them.
  for (QObject* Object : std::initializer_list<QObject*>{Form.CommandBar, Form.Banner}) {
    const QString Name = Accessible(Object)->text(QAccessible::Name);
    EXPECT_TRUE(std::any_of(Name.begin(), Name.end(), [](QChar C) { return C.script() == QChar::Script_Han; }))
      << Object->metaObject()->className() << ": " << Name.toStdString();
  }
  // The list's header, hidden on screen, is still in the tree.
  QAccessibleInterface* List = Accessible(Form.tv);
  QStringList Headers;
  for (int I = 0; I < List->childCount(); ++I)
    if (List->child(I)->role() == QAccessible::ColumnHeader)
      Headers << List->child(I)->text(QAccessible::Name);
  EXPECT_EQ(Headers, QStringList{QStringLiteral("站点列表")});
}

// Typing a name in the open dialog shows the names it completes to; Return there took the
// dialog away and left the completer's list on screen, holding the keyboard.
TEST_F(Accessibility, ImportByKeyboardWithTheCompleterOpenReturnsToTheList)
{
  const std::string List = WriteListFile(Tmp.File("lists/sites.htm"), {"http://a.test/", "http://b.test/"});
  TTestForm& Form = StartedForm();

  bool Completing = false;
  QTimer::singleShot(0, &Form, [&] {
    ASSERT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5s));
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Dialog, nullptr);
    Dialog->setDirectory(Q(Tmp.File("lists")));
    auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(Name, nullptr);
    // As the desktop does with a new dialog; the user goes to its name field.
    ASSERT_TRUE(WaitUntil([&] {
      if (!Dialog->isActiveWindow())
        Dialog->activateWindow();
      Name->setFocus(Qt::ShortcutFocusReason);
      return Name->hasFocus();
    }, 2s));
    QTest::keyClicks(Name, QStringLiteral("sites.htm"));
    Completing = WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5s);
    QTest::keyClick(Completing ? QApplication::activePopupWidget() : Name, Qt::Key_Return);
  });
  Form.acimporthost->trigger();
  ASSERT_TRUE(Completing) << "the completer showed no names";
  EXPECT_EQ(Form.tv->model()->rowCount(), 2);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &Form; }, 2s));
  EXPECT_EQ(QApplication::focusWidget(), Form.tv);
}

// The open dialog starts where the last import came from, also when the user typed a whole
// path instead of going to its folder, and after a drop.
TEST_F(Accessibility, OpenDialogStartsInTheFolderOfTheLastImport)
{
  const std::string List = WriteListFile(Tmp.File("lists/sites.htm"), {"http://a.test/"});
  const std::string Dropped = WriteListFile(Tmp.File("dropped/more.htm"), {"http://b.test/"});
  std::filesystem::create_directories(Tmp.File("home"));
  TTestForm& Form = StartedForm();
  // Answers the next open dialog with ATyped in its name field, after noting where it opened.
  QString OpenedIn;
  const auto Answer = [&](const QString& ATyped) {
    QTimer::singleShot(0, &Form, [&, ATyped] {
      ASSERT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5s));
      auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(Dialog, nullptr);
      OpenedIn = Dialog->directory().absolutePath();
      auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(Name, nullptr);
      if (ATyped.isEmpty()) {
        Dialog->reject();
        return;
      }
      Name->setText(ATyped);
      QTest::keyClick(Name, Qt::Key_Return);
    });
  };
  Answer(Q(List));
  Form.acimporthost->trigger();
  ASSERT_EQ(Form.tv->model()->rowCount(), 1);
  Answer(QString());
  Form.acimporthost->trigger();
  EXPECT_EQ(OpenedIn.toStdString(), Tmp.File("lists"));

  Form.ImportDropped({Dropped});
  ASSERT_EQ(Form.tv->model()->rowCount(), 1);
  Answer(QString());
  Form.acimporthost->trigger();
  EXPECT_EQ(OpenedIn.toStdString(), Tmp.File("dropped"));
}

TEST_F(Accessibility, DropActivatesTheWindowWithFocusOnTheList)
{
  const std::string List = WriteListFile(Tmp.File("sites.htm"), {"http://a.test/"});
  TTestForm& Form = StartedForm();
  // The drag comes from another program's window, which is active.
  QWidget Other;
  Other.show();
  Other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Other));

  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(Q(List))});
  const QPoint At = Form.tv->viewport()->rect().center();
  QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Form.tv->viewport(), &Enter);
  QDropEvent Drop(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Form.tv->viewport(), &Drop);
  ASSERT_TRUE(WaitUntil([&] { return Form.tv->model()->rowCount() == 1; }, 5s));
  EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &Form; }, 2s));
  EXPECT_EQ(QApplication::focusWidget(), Form.tv);
}

} // namespace
