#include "window/velmora.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileSystemModel>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include "control/resultsfile.h"
#include "control/runtexts.h"
#include "platform/fileio.h"
#include "platform/profile.h"
#include "search/workerthreads.h"
#include "settings/funsorq.h"
#include "tests/envoverride.h"
#include "tests/harness.h"
#include "tests/procstat.h"
#include "tests/sitefarm.h"
#include "tests/tempdir.h"
#include "window/appstart.h"
#include "window/boundary.h"
#include "window/layout.h"
#include "window/pictures.h"
#include "window/sitelistmodel.h"
#include "window/statusbar.h"

// A notice as a failed comparison shows it.
void PrintTo(const TDesktopNotice& ANotice, std::ostream* AOut)
{
  *AOut << "{" << ANotice.AppName << ", " << ANotice.Icon << ", " << ANotice.DesktopEntry << ", "
        << ANotice.Summary << ", " << ANotice.Body << "}";
}

namespace {

// The window with the desktop replaced: boxes are recorded, the open dialog answers with
// FilesToOpen (nullopt: cancelled), and the program's directory is a temporary one.
class TTestForm : public TForm1 {
public:
  explicit TTestForm(std::string AProgramDir) : FProgramDir(std::move(AProgramDir)) {}

  std::vector<std::string> Infos;
  std::vector<std::string> Errors;
  std::optional<std::vector<std::string>> FilesToOpen;
  // The export's dialog answers with ExportTo (nullopt: cancelled) and keeps what it proposed.
  std::optional<std::string> ExportTo;
  std::string ExportProposed;
  int RunsEnded = 0;
  // The notices handed to the desktop's notification service.
  std::vector<TDesktopNotice> Notices;

  void RunEnded() override
  {
    TForm1::RunEnded();
    ++RunsEnded;
  }

protected:
  bool ExecuteOpenDialog(std::vector<std::string>& AFileNames) override
  {
    if (!FilesToOpen)
      return false;
    AFileNames = *FilesToOpen;
    return true;
  }
  bool ExecuteExportDialog(std::string& AFileName) override
  {
    ExportProposed = AFileName;
    if (!ExportTo)
      return false;
    AFileName = *ExportTo;
    return true;
  }
  void ShowInformationBox(const std::string& AText) override { Infos.push_back(AText); }
  void ShowErrorBox(const std::string& AText) override { Errors.push_back(AText); }
  void OpenWithDesktop(const std::string& APath) override { Opened.push_back(APath); }
  void SendDesktopNotice(const TDesktopNotice& ANotice) override { Notices.push_back(ANotice); }

public:
  std::vector<std::string> Opened;
  // The program's folders, when they are not both the program's directory.
  std::optional<TProgramDirs> Dirs;
  using TForm1::ShowMessageBox;

protected:
  TProgramDirs ProgramDirs() override { return Dirs ? *Dirs : TProgramDirs::Beside(FProgramDir); }

private:
  std::string FProgramDir;
};

// The state whose icon the entry shows in AMode, -1 for none.
int ShownIcon(const QAbstractItemModel& AModel, int ARow, QIcon::Mode AMode = QIcon::Normal)
{
  const QIcon Icon = AModel.index(ARow, 0).data(Qt::DecorationRole).value<QIcon>();
  const QImage Shown = Icon.pixmap(16, AMode).toImage();
  for (int State = 0; State < SiteIconCount; ++State) {
    const QIcon Candidate = StateIcon(State);
    if (!Candidate.isNull() && Candidate.pixmap(16).toImage() == Shown)
      return State;
  }
  return -1;
}

std::vector<int> ShownIcons(const QAbstractItemModel& AModel)
{
  std::vector<int> Icons;
  for (int Row = 0; Row < AModel.rowCount(); ++Row)
    Icons.push_back(ShownIcon(AModel, Row));
  return Icons;
}

class Window : public ::testing::Test {
protected:
  void SetUp() override { std::filesystem::create_directories(Tmp.File("app")); }
  void TearDown() override
  {
    // No worker may outlive the window it reports to.
    for (const auto& Form : FForms)
      EXPECT_TRUE(WaitUntil([&] { return Form->Control().RunningWorkers() == 0; }));
    FForms.clear();
  }

  TTestForm& NewForm(const std::string& AProgramDir = "")
  {
    FForms.push_back(std::make_unique<TTestForm>(AProgramDir.empty() ? Tmp.File("app/") : AProgramDir));
    return *FForms.back();
  }
  // A window as the program starts it: shown.
  TTestForm& StartedForm()
  {
    TTestForm& Form = NewForm();
    Form.show();
    return Form;
  }

  std::string ListFile(const std::string& AName, const std::vector<std::string>& ASites)
  {
    return WriteListFile(Tmp.File(AName), ASites);
  }

  // Waits for the end of the form's first run.
  static bool WaitForRunEnd(TTestForm& AForm)
  {
    return WaitUntil([&] { return AForm.RunsEnded > 0; });
  }

  TTempDir Tmp;
  TGlobalsGuard Globals;
  TFakeHome Home{Tmp.Dir() + "home"};
  std::vector<std::unique_ptr<TTestForm>> FForms;
};

// Death tests fork: they run first, while the process has a single thread.
using WindowDeathTest = Window;

TEST_F(WindowDeathTest, ClosingAfterStopEndsTheProcessWhileAWorkerRuns)
{
  const std::string Options = Tmp.File("app/ORQoptions.ini");
  EXPECT_EXIT(
    {
      ::alarm(60);  // a hang fails the test rather than stalling the suite
      // A server that never answers keeps the worker running.
      TTestServer Server([](const TTestRequest&, TTestConnection& AConnection) {
        AConnection.Wait(std::chrono::seconds(60));
      });
      TTestForm& Form = NewForm();
      Form.FilesToOpen = {ListFile("slow.htm", {Server.Url("/slow/")})};
      QTimer::singleShot(0, &Form, [&] {
        Form.acimporthost->trigger();
        Form.acstart->trigger();
        Form.acstop->trigger();
        if (Form.Control().RunningWorkers() == 1)
          Form.close();
      });
      // Reached only when the loop returned without ending the process.
      std::exit(RunApplication(Form) == 0 ? 3 : 4);
    },
    ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadProfileString(Options, "option", "firststart", ""), "No");
}

// What a widget of the form shows as its text.
QString ShownText(const QWidget* AWidget)
{
  if (const auto* Label = qobject_cast<const QLabel*>(AWidget))
    return Label->text();
  if (const auto* Button = qobject_cast<const QAbstractButton*>(AWidget))
    return Button->text();
  if (const auto* Edit = qobject_cast<const QTextEdit*>(AWidget))
    return Edit->toPlainText();
  ADD_FAILURE() << "no text to read from " << AWidget->metaObject()->className();
  return {};
}

// Closed once its run has ended, the window's program leaves no worker thread behind.
TEST_F(Window, ClosingAfterARunEndsTheWorkerThreads)
{
  TSiteFarm Farm;
  Farm.Page("/", "a@b");
  TTestForm& Form = NewForm();
  Form.FilesToOpen = {ListFile("one.htm", {Farm.Url("/")})};
  QTimer::singleShot(0, &Form, [&] {
    Form.acimporthost->trigger();
    Form.acstart->trigger();
  });
  QTimer Poll;
  Poll.setInterval(5);
  QObject::connect(&Poll, &QTimer::timeout, &Form, [&] {
    if (Form.RunsEnded > 0 && Form.close())
      QCoreApplication::quit();
  });
  Poll.start();
  EXPECT_EQ(RunApplication(Form), 0);
  EXPECT_EQ(Form.RunsEnded, 1);
  EXPECT_EQ(WorkerThreadCount(), 0);
  EXPECT_TRUE(ThreadsNamed("tgetweb").empty());
}

TEST_F(Window, CaptionsTextsAndSizes)
{
  TTestForm& Form = NewForm();
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Velmorav1.2"));
  EXPECT_EQ(Form.size(), QSize(652, 472));

  const struct {
    QAction* Action;
    const char* Name;
  } Commands[] = {
    {Form.acimporthost, "acimporthost"},
    {Form.accut, "accut"},
    {Form.acstart, "acstart"},
    {Form.acstop, "acstop"},
  };
  QList<QAction*> Order;
  for (const auto& Command : Commands) {
    Order << Command.Action;
    EXPECT_EQ(Command.Action->objectName(), QString::fromUtf8(Command.Name));
    EXPECT_FALSE(Command.Action->icon().isNull()) << Command.Name;
    auto* Button = qobject_cast<QToolButton*>(Form.CommandBar->widgetForAction(Command.Action));
    ASSERT_NE(Button, nullptr) << Command.Name;
    EXPECT_EQ(Button->text(), Command.Action->text()) << Command.Name;
    EXPECT_EQ(Button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  }
  EXPECT_EQ(Form.CommandBar->actions(), Order);

  // Each widget's text and size; a size's part below 0, and a text not given, are not checked.
  struct TWidgetRow {
    std::string Name;
    const QWidget* Widget;
    std::optional<QString> Text;
    QSize Size;
  };
  const auto Button = [&](QAction* AAction) { return Form.CommandBar->widgetForAction(AAction); };
  std::vector<TWidgetRow> Rows = {
    {"import button", Button(Form.acimporthost), QStringLiteral("从网页导入站点"), {91, 35}},
    {"clear button", Button(Form.accut), QStringLiteral("清空列表"), {91, 35}},
    {"start button", Button(Form.acstart), QStringLiteral("开始"), {91, 35}},
    {"stop button", Button(Form.acstop), QStringLiteral("停止"), {91, 35}},
    {"SiteListHeading", Form.SiteListHeading, QStringLiteral("站点列表"), {}},
    {"BitBtn1", Form.BitBtn1, QStringLiteral("全部标为未找"), {124, 25}},
    {"st1", Form.st1->Panel(0), QStringLiteral("站点数量:0"), {}},
    {"Memo1", Form.Memo1,
     QStringLiteral("查找规则如下:每个站点首页若发现含Email地址的网页,则将此网\n"
                    "页保存,停止查找.(若>300k也停止)\n"
                    "若首页没发现,则找下一级,若下一级任何一个网页含Email地址也\n"
                    "保存并停止.(若>300k也停止)\n"
                    "若首页和下一级也没有,则不继续查找."),
     {-1, 80}},
    {"StatusBar1", Form.StatusBar1, QStringLiteral("主页找到Email共:0"), {}},
    {"StatusBar2", Form.StatusBar2, QStringLiteral("其他页找到Email共:0"), {}},
    {"StatusBar3", Form.StatusBar3, QStringLiteral("找不到Email共:0"), {}},
    {"StatusBar4", Form.StatusBar4, QStringLiteral("连上服务器失败共:0"), {}},
    {"TallyBox", Form.TallyBox, std::nullopt, {-1, 67}},
    {"TitleLabel", Form.TitleLabel, QStringLiteral("Velmora V1.2"), {}},
    {"st2 panel 1", Form.st2->Panel(0), std::nullopt, {100, -1}},
    {"st2 panel 2", Form.st2->Panel(1), std::nullopt, {200, -1}},
  };
  for (int I = 0; I < SlotCount; ++I) {
    const size_t Slot = static_cast<size_t>(I);
    const std::string N = std::to_string(I + 1);
    Rows.push_back({"thread label " + N, Form.ThreadLabels[Slot], QStringLiteral("线程%1").arg(I + 1), {}});
    Rows.push_back({"p" + N, Form.p[Slot], std::nullopt, {63, 16}});
    // As wide as the window leaves them (a test of its own).
    Rows.push_back({"s" + N, Form.s[Slot], QString(), {-1, 17}});
  }
  for (const TWidgetRow& Row : Rows) {
    if (Row.Text) {
      EXPECT_EQ(ShownText(Row.Widget), *Row.Text) << Row.Name;
    }
    if (Row.Size.width() >= 0) {
      EXPECT_EQ(Row.Widget->width(), Row.Size.width()) << Row.Name;
    }
    if (Row.Size.height() >= 0) {
      EXPECT_EQ(Row.Widget->height(), Row.Size.height()) << Row.Name;
    }
  }

  EXPECT_EQ(Form.Banner->pixmap().size(), QSize(330, 41));
  EXPECT_FALSE(Form.BitBtn1->icon().isNull());
  // One row per entry, all of one height, drawn as the rows of a list: no headers, no grid, a
  // row selected whole, Tab leaving the list.
  EXPECT_FALSE(Form.tv->horizontalHeader()->isVisible());
  EXPECT_FALSE(Form.tv->verticalHeader()->isVisible());
  EXPECT_FALSE(Form.tv->showGrid());
  EXPECT_EQ(Form.tv->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_FALSE(Form.tv->tabKeyNavigation());
  EXPECT_TRUE(Form.Memo1->isReadOnly());
  for (int I = 0; I < SlotCount; ++I) {
    const size_t Slot = static_cast<size_t>(I);
    EXPECT_EQ(Form.p[Slot]->minimum(), 0);
    EXPECT_EQ(Form.p[Slot]->maximum(), 100);
    EXPECT_EQ(Form.s[Slot]->y() - Form.s[0]->y(), 19 * I);
  }
  // The least size is the start size.
  EXPECT_EQ(Form.minimumSize(), QSize(652, 472));
  EXPECT_EQ(Form.TitleLabel->font().pointSize(), 16);
  EXPECT_TRUE(Form.TitleLabel->font().bold());
  EXPECT_FALSE(Form.MakerLabel->text().isEmpty());
  ASSERT_EQ(Form.st2->PanelCount(), 2);

  // Texts from the network and from files are shown as they are, never as markup.
  for (QLabel* Label : std::initializer_list<QLabel*>{Form.s[0], Form.StatusBar1, Form.st->Panel(0), Form.st2->Panel(1)})
    EXPECT_EQ(Label->textFormat(), Qt::PlainText);

  // SimSun is asked for and a font with Chinese glyphs comes.
  for (QWidget* Widget : {static_cast<QWidget*>(Form.tv), static_cast<QWidget*>(Form.Memo1),
                          static_cast<QWidget*>(Form.ThreadLabels[0]), static_cast<QWidget*>(Form.BitBtn1)}) {
    EXPECT_EQ(Widget->font().family(), QStringLiteral("SimSun"));
    EXPECT_EQ(Widget->font().pointSize(), 10);
    EXPECT_TRUE(QFontMetrics(Widget->font()).inFont(QChar(0x7AD9))) << QFontInfo(Widget->font()).family().toStdString();
  }
  EXPECT_EQ(Form.CommandBar->font().pointSize(), 9);

  const std::unique_ptr<QFileDialog> Dialog = Form.OpenDialog1();
  EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("选取文件(可以多选)"));
  EXPECT_EQ(Dialog->nameFilters(), QStringList({QStringLiteral("网页文件 (*.htm *.html *.mht *.mhtml)"), QStringLiteral("*.* (*)")}));
  EXPECT_EQ(Dialog->fileMode(), QFileDialog::ExistingFiles);

  // Shown: the start-up of the program.
  EXPECT_FALSE(Form.Control().RunIdle());
  Form.show();
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Velmora"));
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Velmorav1.2"));
  EXPECT_EQ(AppDir, Tmp.File("app/"));
  EXPECT_EQ(SaveDir.Get(), Tmp.File("app/ORQ/"));
  EXPECT_TRUE(DirectoryExists(Tmp.File("app/ORQ")));
  EXPECT_EQ(Form.st->Text(0), WidgetText("下载保存目录:" + Tmp.File("app/ORQ/")));
  EXPECT_TRUE(Form.Control().RunIdle());
  EXPECT_EQ(Form.Errors, std::vector<std::string>());
}

TEST_F(Window, StartOnAnEmptyListAsksForAnImport)
{
  TTestForm& Form = StartedForm();
  Form.FilesToOpen.reset();
  Form.acimporthost->trigger();  // cancelled: nothing changes
  Form.acstart->trigger();
  EXPECT_EQ(Form.Infos, std::vector<std::string>{"请先导入站点列表"});
  EXPECT_TRUE(Form.Control().RunIdle());
  EXPECT_TRUE(Form.close());
}

TEST_F(Window, SearchRunThroughTheWindowsCommands)
{
  TSiteFarm Farm;
  Farm.Page("/a/", "mail@home");
  Farm.Page("/b/", "<a href=m.htm>");
  Farm.Page("/b/m.htm", "mail@next");
  Farm.Page("/c/", "nothing");
  // "/d/" has no page: 404 twice.
  TTestForm& Form = StartedForm();
  const QAbstractItemModel& Model = *Form.tv->model();
  Form.FilesToOpen = {ListFile("lists/sites.page.htm",
                               {Farm.Url("/a/"), Farm.Url("/b/"), Farm.Url("/c/"), Farm.Url("/d/")})};
  Form.acimporthost->trigger();

  const std::string Saved = Tmp.File("lists/sites/");
  ASSERT_EQ(Model.rowCount(), 4);
  EXPECT_EQ(Model.index(1, 0).data().toString(), WidgetText(Farm.Url("/b/")));
  EXPECT_EQ(ShownIcons(Model), std::vector<int>(4, ssNew));
  EXPECT_EQ(Form.st1->Text(0), QStringLiteral("站点数量:4"));
  EXPECT_EQ(Form.st->Text(0), WidgetText("下载保存目录:" + Saved));
  EXPECT_EQ(Form.st2->Text(0), QStringLiteral("上次已查找:0"));

  Form.acstart->trigger();
  EXPECT_FALSE(Form.Control().RunIdle());
  ASSERT_TRUE(WaitForRunEnd(Form));
  EXPECT_TRUE(Form.Control().RunIdle());
  EXPECT_EQ(ShownIcons(Model), (std::vector<int>{ssHomeFound, ssOtherFound, ssNotFound, ssFailed}));
  EXPECT_EQ(Form.StatusBar1->text(), QStringLiteral("主页找到Email共:1"));
  EXPECT_EQ(Form.StatusBar2->text(), QStringLiteral("其他页找到Email共:1"));
  EXPECT_EQ(Form.StatusBar3->text(), QStringLiteral("找不到Email共:1"));
  EXPECT_EQ(Form.StatusBar4->text(), QStringLiteral("连上服务器失败共:1"));
  EXPECT_EQ(Form.st2->Text(1), QStringLiteral("已经查找网站:4"));
  EXPECT_EQ(Form.st->Text(0), WidgetText("查找Email完毕,请到" + Saved +
                                "目录下查看,然后你可以用\"Larkspan\"软件将Email分析起来。"));
  // Worker line 1 searched the first site: the bar's maximum is the size its reply announced.
  EXPECT_EQ(Form.p[0]->maximum(), 9);
  EXPECT_EQ(Form.p[0]->value(), 0);
  EXPECT_EQ(Form.Infos, std::vector<std::string>());

  // The selected entry shows the open folder, whatever its state.
  Form.tv->setCurrentIndex(Model.index(2, 0));
  EXPECT_TRUE(Form.tv->selectionModel()->isSelected(Model.index(2, 0)));
  EXPECT_EQ(ShownIcon(Model, 2, QIcon::Selected), SelectedIcon);

  Form.BitBtn1->click();
  EXPECT_EQ(ShownIcons(Model), std::vector<int>(4, ssNew));
  EXPECT_EQ(Form.st2->Text(0), QStringLiteral("从头开始"));
  EXPECT_EQ(ReadProfileString(Saved + "ORQoption.ini", "option", "currentid", ""), "0");

  // A command that fails shows its error, and the window goes on.
  std::filesystem::remove_all(Saved);
  Form.BitBtn1->click();
  ASSERT_EQ(Form.Errors.size(), 1u);
  EXPECT_NE(Form.Errors[0].find("文件读写错误: " + Saved), std::string::npos) << Form.Errors[0];
  Form.accut->trigger();
  EXPECT_EQ(Model.rowCount(), 0);
  EXPECT_EQ(Form.st1->Text(0), QStringLiteral("站点数量:4"));
}

// The whole list's line stands below the worker lines in the room the layout leaves, follows
// the run, and moves nothing the layout places.
TEST_F(Window, ProgressLineDuringARun)
{
  THeldServer Slow("plain");
  TSiteFarm Farm;
  Farm.Page("/a/", "mail@home");
  TTestForm& Form = StartedForm();
  QCoreApplication::processEvents();
  const QRect Last = Form.s[SlotCount - 1]->geometry();
  const QRect Line = Form.ProgressLine->geometry();
  EXPECT_GE(Line.top(), Last.bottom());
  EXPECT_LE(Line.bottom(), Form.ProgressLine->parentWidget()->height());
  EXPECT_EQ(Form.ProgressLine->size(), QSize(Form.s[0]->width(), 17));
  EXPECT_EQ(Form.ProgressLine->textFormat(), Qt::PlainText);
  EXPECT_EQ(Form.ProgressLine->text(), QStringLiteral("进度 0/0 (0%)"));

  Form.FilesToOpen = {ListFile("lists/sites.htm", {Farm.Url("/a/"), Slow.Url("/b"), Slow.Url("/c"), Farm.Url("/a/")})};
  Form.acimporthost->trigger();
  Form.acstart->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Form.ProgressLine->text() == QStringLiteral("进度 2/4 (50%) 正在查找"); }))
    << Form.ProgressLine->text().toStdString();
  EXPECT_EQ(Form.ProgressBar->value(), 500);
  Slow.Release();
  ASSERT_TRUE(WaitForRunEnd(Form));
  ASSERT_TRUE(WaitUntil([&] { return Form.ProgressLine->text() == QStringLiteral("进度 4/4 (100%) 查找完毕"); }))
    << Form.ProgressLine->text().toStdString();
  EXPECT_EQ(Form.ProgressBar->value(), 1000);
  EXPECT_EQ(Form.s[SlotCount - 1]->geometry(), Last);
}

// A run that ends while the user works in another window is told on the desktop, with its
// outcome and tallies; one that ends under the user's eyes is not.
TEST_F(Window, DesktopNoticeWhenARunEndsUnwatched)
{
  std::atomic<bool> Release{false};
  TTestServer Slow([&](const TTestRequest&, TTestConnection& AConnection) {
    while (!Release)
      QThread::msleep(5);
    AConnection.Send(HttpReply(200, "OK", "plain"));
  });
  const std::shared_ptr<void> Releaser(nullptr, [&](void*) { Release = true; });
  TSiteFarm Farm;
  Farm.Page("/a/", "mail@home");
  struct {
    const char* Label;
    bool Active;
    bool Stop;
    std::vector<TDesktopNotice> Notices;
  } const Cases[] = {
    {"finished", false, false,
     {{"Velmora", "io.velmora.Velmora", "io.velmora.Velmora", "查找Email完毕",
       "主页找到Email共:1\n其他页找到Email共:0\n找不到Email共:0\n连上服务器失败共:1\n已经查找网站:2"}}},
    // Ten of the eleven sites run when Stop comes.
    {"stopped", false, true,
     {{"Velmora", "io.velmora.Velmora", "io.velmora.Velmora", "查找Email已停止",
       "主页找到Email共:0\n其他页找到Email共:0\n找不到Email共:10\n连上服务器失败共:0\n已经查找网站:10"}}},
    {"watched", true, false, {}},
  };
  int List = 0;
  for (const auto& Case : Cases) {
    Release = false;
    TTestForm& Form = NewForm();
    if (Case.Active) {
      Form.show();
      Form.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&Form)) << Case.Label;
    }
    std::vector<std::string> Sites{Farm.Url("/a/"), Farm.Url("/gone/")};
    if (Case.Stop) {
      Sites.clear();
      for (int I = 0; I < 11; ++I)
        Sites.push_back(Slow.Url("/" + std::to_string(I)));
    }
    Form.FilesToOpen = {ListFile("lists/list" + std::to_string(++List) + ".htm", Sites)};
    Form.acimporthost->trigger();
    Form.acstart->trigger();
    if (Case.Stop) {
      ASSERT_TRUE(WaitUntil([&] { return Slow.Requests().size() == 10; })) << Case.Label;
      Form.acstop->trigger();
      Release = true;
    }
    ASSERT_TRUE(WaitForRunEnd(Form)) << Case.Label;
    EXPECT_EQ(Form.Notices, Case.Notices) << Case.Label;
  }
}

TEST_F(Window, ExportResults)
{
  TSiteFarm Farm;
  Farm.Page("/a/", "mail@home");
  Farm.Page("/c/", "nothing");
  TTestForm& Form = StartedForm();
  EXPECT_EQ(Form.acexport->text(), QStringLiteral("导出结果…"));
  EXPECT_EQ(Form.acexport->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
  EXPECT_TRUE(Form.actions().contains(Form.acexport));
  std::unique_ptr<QMenu> Menu(Form.CreateSiteMenu(-1));
  EXPECT_TRUE(Menu->actions().contains(Form.acexport));

  Form.FilesToOpen = {ListFile("lists/sites.page.htm", {Farm.Url("/a/"), Farm.Url("/c/")})};
  Form.acimporthost->trigger();
  Form.acstart->trigger();
  ASSERT_TRUE(WaitForRunEnd(Form));

  // Cancelled: nothing written. The dialog proposes the list's name in its save directory.
  Form.acexport->trigger();
  EXPECT_EQ(Form.ExportProposed, Tmp.File("lists/sites/sites-结果.csv"));
  EXPECT_FALSE(FileExists(Form.ExportProposed));

  Form.ExportTo = Tmp.File("out.csv");
  Form.acexport->trigger();
  EXPECT_EQ(LoadTextFile(Tmp.File("out.csv")),
            "\xEF\xBB\xBF序号,网址,结果,原因,找到的网页,查找于\r\n"
            "1," + Farm.Url("/a/") + ",主页找到Email,," + Tmp.File("lists/sites/ORQ0.htm") + ",本次\r\n"
            "2," + Farm.Url("/c/") + ",找不到Email,,,本次\r\n");
  EXPECT_EQ(Form.Errors, std::vector<std::string>());
  EXPECT_EQ(Form.st->Text(0), WidgetText("结果已导出到:" + Tmp.File("out.csv")));

  // A write that fails says why.
  Form.ExportTo = Tmp.File("lists");
  Form.acexport->trigger();
  ASSERT_EQ(Form.Errors.size(), 1u);
  EXPECT_TRUE(Form.Errors[0].starts_with("导出结果失败: 文件读写错误: " + Tmp.File("lists"))) << Form.Errors[0];
  EXPECT_TRUE(DirectoryExists(Tmp.File("lists")));
}

// The positions of the entries the list shows, row by row, read through the rows' addresses
// ("http://sN.test/" is the entry at N).
std::vector<int> ShownPositions(const QAbstractItemModel& AModel)
{
  std::vector<int> Positions;
  for (int Row = 0; Row < AModel.rowCount(); ++Row)
    Positions.push_back(AModel.index(Row, 0).data().toString().mid(8).section(QLatin1Char('.'), 0, 0).toInt());
  return Positions;
}

// AFirst to ALast, with AAlso and without AWithout, in order.
std::vector<int> Span(int AFirst, int ALast, std::vector<int> AAlso = {}, const std::vector<int>& AWithout = {})
{
  for (int I = AFirst; I <= ALast; ++I)
    if (std::find(AWithout.begin(), AWithout.end(), I) == AWithout.end())
      AAlso.push_back(I);
  std::sort(AAlso.begin(), AAlso.end());
  return AAlso;
}

// The kind chooser narrows the list and counts each kind while the list changes as a run, an
// import, mark all and clear change it: rows come and go with their kind, in list order.
// The chooser shows its longest entry with a five-digit count whole at the start size, beside
// the room of a seven-digit site count.
TEST_F(Window, KindChooserShowsItsLongestEntryWithAFiveDigitCount)
{
  using namespace std::chrono_literals;
  TTestForm& Form = StartedForm();
  for (int I = 0; I < 24690; ++I)
    Form.Control().AddSite("http://s" + std::to_string(I) + ".test/");
  Form.Control().Sites().SetStates(0, 12344, ssFailed);
  Form.SitesAppended(24690);
  Form.SiteKindBox->setCurrentIndex(static_cast<int>(TSiteKind::Failed));
  ASSERT_TRUE(WaitUntil([&] { return Form.SiteKindBox->currentText() == QStringLiteral("连上服务器失败 (12345)"); }, 5s))
    << Form.SiteKindBox->currentText().toStdString();
  QCoreApplication::processEvents();
  EXPECT_EQ(Form.ColumnSplitter->sizes().front(), 249);
  const int Width = Form.SiteKindBox->width();
  QLabel* Count = Form.st1->Panel(0);
  EXPECT_LE(Count->fontMetrics().horizontalAdvance(QStringLiteral("站点数量:1000000")) + Count->indent(),
            Count->contentsRect().width());
  // Inside its column.
  const QWidget* Column = Form.SiteKindBox->parentWidget();
  EXPECT_LE(Form.SiteKindBox->geometry().right(), Column->width() - 1)
    << Form.SiteKindBox->geometry().x() << "+" << Width << " in " << Column->width()
;
  // What the box would take to show every entry as it is now.
  Form.SiteKindBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  EXPECT_GE(Width, Form.SiteKindBox->sizeHint().width());
}

// A kind without entries shows a line in the list's place that says so, and tells a reader.
TEST_F(Window, EmptyKindSaysSoInTheList)
{
  using namespace std::chrono_literals;
  TTestForm& Form = StartedForm();
  Form.Control().AddSite("http://a.test/");
  Form.Control().Sites().SetState(0, ssFailed);
  Form.SitesAppended(1);
  QCoreApplication::processEvents();
  const QImage Blank = Form.tv->viewport()->grab().toImage();
  EXPECT_EQ(Form.tv->EmptyText(), QString());

  Form.SiteKindBox->setCurrentIndex(static_cast<int>(TSiteKind::NotSearched));
  ASSERT_EQ(Form.tv->model()->rowCount(), 0);
  EXPECT_EQ(Form.tv->EmptyText(), QStringLiteral("没有“未查找”的站点"));
  EXPECT_EQ(Form.tv->accessibleDescription(), QStringLiteral("没有“未查找”的站点"));
  QCoreApplication::processEvents();
  EXPECT_NE(Form.tv->viewport()->grab().toImage(), Blank) << "the line is drawn";

  // Entries of the kind come: the line goes.
  Form.Control().Sites().SetState(0, ssNew);
  Form.SitesChanged(0, 0);
  ASSERT_TRUE(WaitUntil([&] { return Form.tv->model()->rowCount() == 1; }, 5s));
  EXPECT_EQ(Form.tv->EmptyText(), QString());
  EXPECT_EQ(Form.tv->accessibleDescription(), QString());
  Form.SiteKindBox->setCurrentIndex(static_cast<int>(TSiteKind::All));
  Form.accut->trigger();
  EXPECT_EQ(Form.tv->EmptyText(), QString()) << "an empty list is not an empty kind";
}

TEST_F(Window, FilterFollowsTheListAsItChanges)
{
  TTestForm& Form = StartedForm();
  TRunControl& Control = Form.Control();
  TControlView& View = Form;
  const QAbstractItemModel& Model = *Form.tv->model();
  EXPECT_EQ(Form.SiteKindBox->accessibleName(), QStringLiteral("显示的站点"));
  EXPECT_EQ(Form.SiteKindBox->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  // In the site-count line's row, no taller than it: the list above keeps its room.
  QCoreApplication::processEvents();
  const QRect Box = Form.SiteKindBox->geometry();
  const QRect Line = Form.st1->geometry();
  EXPECT_GE(Box.top(), Line.top());
  EXPECT_LE(Box.bottom(), Line.bottom());
  EXPECT_GT(Box.left(), Line.right());
  EXPECT_EQ(Form.tv->geometry().bottom() + 1 + 2, Line.top());
  QTest::keyClick(&Form, Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(Form.SiteKindBox->hasFocus());
  const auto Add = [&](int ACount) {
    for (int I = 0; I < ACount; ++I)
      Control.AddSite("http://s" + std::to_string(Control.Sites().Count()) + ".test/");
    View.SitesAppended(Control.Sites().Count());
  };
  // As the run control gives a verdict, or starts a worker.
  const auto Set = [&](int APosition, TSiteState AState) {
    Control.Sites().SetState(APosition, AState);
    View.SitesChanged(APosition, APosition);
  };
  enum { All, Found, NotFound, Failed, NotSearched };
  const struct {
    const char* Step;
    std::function<void()> Change;
    int Kind;
    std::vector<int> Shown;
    std::array<int, 5> Counts;
  } Steps[] = {
    {"import", [&] { Add(100); }, NotSearched, Span(0, 99), {100, 0, 0, 0, 100}},
    {"a search begins: still not searched", [&] { Set(1, ssRunning); }, NotSearched, Span(0, 99), {100, 0, 0, 0, 100}},
    {"its verdict", [&] { Set(1, ssHomeFound); }, NotSearched, Span(2, 99, {0}), {100, 1, 0, 0, 99}},
    {"another kind", [] {}, Found, {1}, {100, 1, 0, 0, 99}},
    {"found elsewhere, before it", [&] { Set(0, ssOtherFound); }, Found, {0, 1}, {100, 2, 0, 0, 98}},
    {"failed: not shown", [&] { Set(50, ssFailed); }, Found, {0, 1}, {100, 2, 0, 1, 97}},
    {"found after it", [&] { Set(99, ssHomeFound); }, Found, {0, 1, 99}, {100, 3, 0, 1, 96}},
    {"failed", [] {}, Failed, {50}, {100, 3, 0, 1, 96}},
    {"searched again, then not found", [&] { Set(50, ssRunning); Set(50, ssNotFound); }, Failed, {},
     {100, 3, 1, 0, 96}},
    {"not found", [] {}, NotFound, {50}, {100, 3, 1, 0, 96}},
    {"more sites", [&] { Add(3); }, NotSearched, Span(2, 102, {}, {50, 99}), {103, 3, 1, 0, 99}},
    {"more sites while their kind is shown", [&] { Add(2); }, NotSearched, Span(2, 104, {}, {50, 99}),
     {105, 3, 1, 0, 101}},
    {"a range: the resume step", [&] {
       Control.Sites().SetStates(0, 79, ssDoneEarlier);
       View.SitesChanged(0, 79);
     }, NotSearched, Span(80, 98, {100, 101, 102, 103, 104}), {105, 1, 0, 0, 24}},
    {"searched earlier: under all only", [] {}, All, Span(0, 104), {105, 1, 0, 0, 24}},
    {"found", [] {}, Found, {99}, {105, 1, 0, 0, 24}},
    {"mark all as not searched", [&] { Form.BitBtn1->click(); }, Found, {}, {105, 0, 0, 0, 105}},
    {"clear", [&] { Form.accut->trigger(); }, Found, {}, {0, 0, 0, 0, 0}},
    {"a new list", [&] { Add(2); Set(1, ssHomeFound); }, Found, {1}, {2, 1, 0, 0, 1}},
  };
  for (const auto& Step : Steps) {
    Step.Change();
    Form.SiteKindBox->setCurrentIndex(Step.Kind);
    EXPECT_EQ(ShownPositions(Model), Step.Shown) << Step.Step;
    QStringList Counts;
    for (int Kind = 0; Kind < SiteKindCount; ++Kind)
      Counts << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(SiteKindTexts[static_cast<size_t>(Kind)]))
                  .arg(Step.Counts[static_cast<size_t>(Kind)]);
    EXPECT_TRUE(WaitUntil([&] {
      for (int Kind = 0; Kind < SiteKindCount; ++Kind)
        if (Form.SiteKindBox->itemText(Kind) != Counts[Kind])
          return false;
      return true;
    })) << Step.Step << ": " << Form.SiteKindBox->itemText(Step.Kind).toStdString();
  }
  EXPECT_EQ(Form.Errors, std::vector<std::string>());
}

// With many rows shown, entries leave and join their kind together, after the notices: until
// then a row shows its entry's new state. The current entry stays current.
TEST_F(Window, OnALongListEntriesAreRefiledTogether)
{
  TTestForm& Form = StartedForm();
  TRunControl& Control = Form.Control();
  TControlView& View = Form;
  const QAbstractItemModel& Model = *Form.tv->model();
  const int Count = TSiteListModel::ImmediateRows + 10;
  for (int I = 0; I < Count; ++I)
    Control.AddSite("http://s" + std::to_string(I) + ".test/");
  View.SitesAppended(Count);
  Form.SiteKindBox->setCurrentIndex(static_cast<int>(TSiteKind::NotSearched));
  Form.tv->setCurrentIndex(Model.index(7, 0));
  const auto Set = [&](int APosition, TSiteState AState) {
    Control.Sites().SetState(APosition, AState);
    View.SitesChanged(APosition, APosition);
  };

  for (int At : {3, 5, Count - 1})
    Set(At, ssHomeFound);
  EXPECT_EQ(Model.rowCount(), Count);
  EXPECT_EQ(ShownIcon(Model, 3), ssHomeFound);
  ASSERT_TRUE(WaitUntil([&] { return Model.rowCount() == Count - 3; }));
  // The rows change in one layout change of the model, which the view follows row for row.
  const auto ViewRows = [&] {
    QCoreApplication::processEvents();
    return Form.tv->verticalHeader()->count();
  };
  EXPECT_EQ(ViewRows(), Count - 3);
  EXPECT_EQ(Model.index(3, 0).data().toString(), QStringLiteral("http://s4.test/"));
  EXPECT_EQ(Model.index(Count - 4, 0).data().toString(), QStringLiteral("http://s%1.test/").arg(Count - 2));
  EXPECT_EQ(Form.tv->currentIndex().data().toString(), QStringLiteral("http://s7.test/"));

  Set(5, ssNew);  // searched again from the start
  ASSERT_TRUE(WaitUntil([&] { return Model.rowCount() == Count - 2; }));
  EXPECT_EQ(ViewRows(), Count - 2);
  EXPECT_EQ(Model.index(4, 0).data().toString(), QStringLiteral("http://s5.test/"));
  EXPECT_EQ(Form.tv->currentIndex().data().toString(), QStringLiteral("http://s7.test/"));
}

// With a kind chosen, what acts on a row acts on its entry: the context menu's found page, the
// tooltip, copy and edit; the export and the stored count take the whole list. The list
// narrowed to the sites not searched empties as a run gives its verdicts.
TEST_F(Window, ActionsOnANarrowedListActOnTheirEntry)
{
  TSiteFarm Farm;
  Farm.Page("/a/", "mail@home");
  Farm.Page("/c/", "nothing");
  // "/d/" has no page: 404.
  TTestForm& Form = StartedForm();
  const QAbstractItemModel& Model = *Form.tv->model();
  Form.FilesToOpen = {ListFile("lists/sites.htm", {Farm.Url("/c/"), Farm.Url("/d/"), Farm.Url("/a/")})};
  Form.acimporthost->trigger();
  Form.SiteKindBox->setCurrentIndex(static_cast<int>(TSiteKind::NotSearched));
  ASSERT_EQ(Model.rowCount(), 3);
  Form.acstart->trigger();
  ASSERT_TRUE(WaitForRunEnd(Form));
  EXPECT_EQ(Model.rowCount(), 0);

  Form.SiteKindBox->setCurrentIndex(static_cast<int>(TSiteKind::Found));
  ASSERT_EQ(Model.rowCount(), 1);
  const QModelIndex Found = Model.index(0, 0);
  EXPECT_EQ(Found.data().toString(), WidgetText(Farm.Url("/a/")));
  EXPECT_EQ(Found.data(Qt::ToolTipRole).toString(), QStringLiteral("主页找到Email"));

  // The menu the list opens on its first row: the page found for the third entry.
  Form.tv->scrollToTop();
  QCoreApplication::processEvents();
  emit Form.tv->customContextMenuRequested(Form.tv->visualRect(Found).center());
  QMenu* Menu = nullptr;
  for (QMenu* Shown : Form.findChildren<QMenu*>())
    if (Shown->isVisible())
      Menu = Shown;
  ASSERT_NE(Menu, nullptr);
  QAction* OpenPage = Menu->findChild<QAction*>(QStringLiteral("acopenpage"));
  ASSERT_NE(OpenPage, nullptr);
  ASSERT_TRUE(OpenPage->isEnabled());
  OpenPage->trigger();
  Menu->close();
  EXPECT_EQ(Form.Opened, std::vector<std::string>{Tmp.File("lists/sites/ORQ2.htm")});

  Form.tv->setCurrentIndex(Found);
  Form.accopysites->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), WidgetText(Farm.Url("/a/")));
  ASSERT_TRUE(Form.tv->model()->setData(Found, QStringLiteral("http://edited.test/"), Qt::EditRole));
  EXPECT_EQ(Form.Control().Sites().Text(2), "http://edited.test/");
  EXPECT_EQ(Form.Control().Sites().Text(0), Farm.Url("/c/"));

  Form.SiteKindBox->setCurrentIndex(static_cast<int>(TSiteKind::Failed));
  ASSERT_EQ(Model.rowCount(), 1);
  EXPECT_EQ(Model.index(0, 0).data(Qt::ToolTipRole).toString(),
            QStringLiteral("连上服务器失败\n最后失败的请求: 404 Not Found"));

  Form.ExportTo = Tmp.File("out.csv");
  Form.acexport->trigger();
  const std::string Csv = LoadTextFile(Tmp.File("out.csv"));
  EXPECT_EQ(std::count(Csv.begin(), Csv.end(), '\n'), 4) << Csv;
  EXPECT_EQ(Form.st2->Text(1), QStringLiteral("已经查找网站:3"));
  EXPECT_EQ(Form.Errors, std::vector<std::string>());
}

// Nothing the layout places is cut at AForm's size: every element lies inside the window, the
// toolbar needs no overflow, the status lines' texts have their height, a tally has the room of
// a seven-digit count and the worker texts end before the window's edge.
void ExpectNothingCut(TTestForm& AForm, const std::string& AAt)
{
  QCoreApplication::processEvents();
  const QRect Window = AForm.rect();
  // Within the window and within the area that holds it.
  const auto Inside = [&](const QWidget* AWidget) {
    return Window.contains(QRect(AWidget->mapTo(&AForm, QPoint(0, 0)), AWidget->size())) &&
           AWidget->parentWidget()->rect().contains(AWidget->geometry());
  };
  for (QAction* Action : AForm.CommandBar->actions()) {
    const QWidget* Button = AForm.CommandBar->widgetForAction(Action);
    EXPECT_TRUE(Button->isVisible() && Inside(Button)) << AAt << ": " << Action->objectName().toStdString();
  }
  const auto* Overflow = AForm.CommandBar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
  EXPECT_TRUE(!Overflow || !Overflow->isVisible()) << AAt;
  std::vector<const QWidget*> Placed = {AForm.BitBtn1, AForm.SiteKindBox, AForm.Memo1, AForm.TallyBox,
                                        AForm.ProgressLine, AForm.ProgressBar, AForm.TitleLabel, AForm.MakerLabel};
  for (int I = 0; I < SlotCount; ++I) {
    Placed.push_back(AForm.s[static_cast<size_t>(I)]);
    Placed.push_back(AForm.p[static_cast<size_t>(I)]);
  }
  for (TStatusBar* Line : {AForm.st, AForm.st1, AForm.st2})
    for (int I = 0; I < Line->PanelCount(); ++I) {
      Placed.push_back(Line->Panel(I));
      EXPECT_GE(Line->Panel(I)->height(), Line->Panel(I)->sizeHint().height()) << AAt << ": a status line's text is cut";
    }
  for (const QWidget* Widget : Placed)
    EXPECT_TRUE(Inside(Widget)) << AAt << ": " << Widget->metaObject()->className() << " "
                                << Widget->accessibleName().toStdString() << " at "
                                << Widget->mapTo(&AForm, QPoint(0, 0)).x() << "," << Widget->mapTo(&AForm, QPoint(0, 0)).y()
                                << " " << Widget->width() << "x" << Widget->height();
  for (QLabel* Tally : {AForm.StatusBar1, AForm.StatusBar2, AForm.StatusBar3, AForm.StatusBar4})
    EXPECT_LE(Tally->fontMetrics().horizontalAdvance(WidgetText(TallyText(TTally::Failed, 1000000))),
              Tally->contentsRect().width()) << AAt;
  const QWidget* Panel = AForm.s[0]->parentWidget();
  EXPECT_LE(AForm.s[0]->geometry().right(), Panel->width() - 4) << AAt << ": a margin at the right edge";
  for (int I = 1; I <= SlotCount; ++I) {
    const QWidget* Below = I < SlotCount ? AForm.s[static_cast<size_t>(I)] : AForm.ProgressLine;
    EXPECT_GT(Below->y(), AForm.s[static_cast<size_t>(I) - 1]->geometry().bottom()) << AAt << ": worker line " << I + 1;
  }
  // A layout with less room than its parts need gives each its least size all the same, and
  // the later ones are drawn over the earlier: parts of one row or column never overlap.
  for (const QBoxLayout* Box : AForm.findChildren<QBoxLayout*>()) {
    std::vector<const QWidget*> Parts;
    for (int I = 0; I < Box->count(); ++I)
      if (const QWidget* Part = Box->itemAt(I)->widget(); Part && Part->isVisible())
        Parts.push_back(Part);
    for (size_t I = 1; I < Parts.size(); ++I)
      EXPECT_FALSE(Parts[I - 1]->geometry().intersects(Parts[I]->geometry()))
        << AAt << ": " << Parts[I]->metaObject()->className() << " " << Parts[I]->accessibleName().toStdString()
        << " at " << Parts[I]->y() << " over the part before it, down to " << Parts[I - 1]->geometry().bottom();
  }
}

// The window is never smaller than it starts, so nothing is ever cut; that holds inside a
// window manager's frame too.
TEST_F(Window, LeastSizeIsTheStartSize)
{
  TTestForm& Form = StartedForm();
  QCoreApplication::processEvents();
  const QSize Start = Form.size();
  EXPECT_EQ(Form.frameGeometry().size(), QSize(652, 472));
  EXPECT_EQ(Form.minimumSize(), Start);
  Form.resize(358, 240);
  QCoreApplication::processEvents();
  EXPECT_EQ(Form.size(), Start);
  ExpectNothingCut(Form, "the start size");

  // 652 x 472 outside a frame with a title bar, as a window manager draws it (openbox's takes
  // 25 px of the height, GNOME's up to 38).
  for (const int Frame : {26, 38}) {
    Form.setMinimumSize(652 - 8, 472 - Frame);
    Form.resize(652 - 8, 472 - Frame);
    ExpectNothingCut(Form, "inside a window manager's frame " + std::to_string(Frame) + " px high");
  }
}

// The "@" of the banner, the picture's only yellow, as pixels counted in the top strip of the
// window as the screenshot tool draws it at AScale.
int BannerYellow(const QImage& AImage, int AHeight)
{
  int Count = 0;
  for (int Y = 0; Y < std::min(AHeight, AImage.height()); ++Y)
    for (int X = 0; X < AImage.width(); ++X)
      if (const QColor C = AImage.pixelColor(X, Y); C.red() > 200 && C.green() > 180 && C.blue() < 120)
        ++Count;
  return Count;
}

// The banner is wider than the room the toolbar leaves it: it shows its right part, "@"
// whole, also on a screen of twice the density.
TEST_F(Window, BannerShowsItsRightPartAtEveryScale)
{
  for (const int Scale : {1, 2}) {
    const std::string Shot = Tmp.File("shot" + std::to_string(Scale) + ".png");
    QProcess Tool;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(Scale));
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Tool.setProcessEnvironment(Env);
    Tool.start(QStringLiteral(VELMORA_SCREENSHOT), {WidgetText(Shot)});
    ASSERT_TRUE(Tool.waitForFinished(60000));
    ASSERT_EQ(Tool.exitCode(), 0) << Tool.readAllStandardError().toStdString();
    const QImage Window(WidgetText(Shot));
    ASSERT_FALSE(Window.isNull());
    QImage Whole(QSize(330, 41) * Scale, QImage::Format_ARGB32);
    Whole.fill(Qt::transparent);
    QPainter Painter(&Whole);
    QSvgRenderer(QStringLiteral(":/pictures/banner.svg")).render(&Painter);
    Painter.end();
    const int Full = BannerYellow(Whole, Whole.height());
    ASSERT_GT(Full, 20);
    EXPECT_GT(BannerYellow(Window, 49 * Scale), Full * 9 / 10) << "the @ is cut at scale " << Scale;
  }

  // Its words are the window's language, beside the program's name.
  QFile Svg(QStringLiteral(":/pictures/banner.svg"));
  ASSERT_TRUE(Svg.open(QIODevice::ReadOnly));
  const QString Source = QString::fromUtf8(Svg.readAll());
  QStringList Words;
  for (const QRegularExpressionMatch& Text : QRegularExpression(QStringLiteral(">([^<>]+)</text>")).globalMatch(Source))
    Words << Text.captured(1);
  EXPECT_EQ(Words, QStringList({QStringLiteral("Velmora"), QStringLiteral("网站Email查找"), QStringLiteral("@")}));
}

// Enlarged, the site list takes a third of the new width, the worker texts the rest, and the
// worker lines share the new height evenly, the whole list's line close below them.
TEST_F(Window, GrowsWhenEnlarged)
{
  TTestForm& Form = StartedForm();
  QCoreApplication::processEvents();
  EXPECT_EQ(Form.ColumnSplitter->sizes().front(), 249);
  const QWidget* Panel = Form.s[0]->parentWidget();
  EXPECT_EQ(Form.s[0]->geometry().right(), Panel->width() - 5);

  Form.resize(1304, 944);
  QCoreApplication::processEvents();
  const int SiteColumn = Form.ColumnSplitter->sizes().front();
  EXPECT_GT(SiteColumn, 249 + 150);
  EXPECT_GT(Form.tv->width(), 249 + 150);
  const int Spacing = Form.s[1]->y() - Form.s[0]->y();
  EXPECT_GT(Spacing, 19 * 3 / 2);
  for (int I = 0; I < SlotCount; ++I) {
    const size_t Slot = static_cast<size_t>(I);
    EXPECT_EQ(Form.s[Slot]->geometry().right(), Panel->width() - 5) << I;
    EXPECT_EQ(Form.s[Slot]->y() - Form.s[0]->y(), Spacing * I) << I;
    EXPECT_EQ(Form.p[Slot]->y(), Form.s[Slot]->y()) << I;
    EXPECT_EQ(Form.ThreadLabels[Slot]->y(), Form.s[Slot]->y() + 2) << I;
  }
  EXPECT_EQ(Form.ProgressLine->width(), Form.s[0]->width());
  EXPECT_EQ(Form.ProgressLine->y() - Form.s[SlotCount - 1]->y(), Spacing - 2);
  EXPECT_LE(Form.ProgressLine->geometry().bottom(), Panel->height() - 1);
  EXPECT_GT(Form.ProgressLine->geometry().bottom(), Panel->height() - 1 - Spacing);

  Form.resize(652, 472);
  QCoreApplication::processEvents();
  EXPECT_EQ(Form.s[0]->geometry().right(), Panel->width() - 5);
  EXPECT_GE(Form.s[1]->y() - Form.s[0]->y(), 19);
}

// Qt's own dialog names a folder's type, a small size and the dates in Chinese, whatever the
// locale the process was started in, and its columns are wide enough for them.
TEST_F(Window, OpenDialogColumnsInChinese)
{
  ASSERT_TRUE(InstallQtTranslations(*qApp));  // as the program starts
  std::filesystem::create_directories(Tmp.File("pick/folder"));
  SaveTextFile("x", Tmp.File("pick/list.htm"));
  TTestForm& Form = NewForm();
  const std::unique_ptr<QFileDialog> Dialog = Form.OpenDialog1();
  Dialog->setOption(QFileDialog::DontUseNativeDialog);
  Dialog->setDirectory(WidgetText(Tmp.File("pick")));
  auto* Files = Dialog->findChild<QFileSystemModel*>();
  ASSERT_NE(Files, nullptr);
  auto* View = Dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(View, nullptr);
  const QAbstractItemModel* Shown = View->model();
  QModelIndex Folder;
  ASSERT_TRUE(WaitUntil([&] {
    const QModelIndex Root = View->rootIndex();
    for (int Row = 0; Row < Shown->rowCount(Root); ++Row)
      if (Shown->index(Row, 0, Root).data().toString() == QStringLiteral("folder"))
        Folder = Shown->index(Row, 0, Root);
    return Folder.isValid();
  }));
  EXPECT_EQ(Folder.siblingAtColumn(2).data().toString(), QStringLiteral("文件夹"));
  QModelIndex File;
  for (int Row = 0; Row < Shown->rowCount(View->rootIndex()); ++Row)
    if (Shown->index(Row, 0, View->rootIndex()).data().toString() == QStringLiteral("list.htm"))
      File = Shown->index(Row, 0, View->rootIndex());
  ASSERT_TRUE(File.isValid());
  EXPECT_EQ(File.siblingAtColumn(1).data().toString(),
            QStringLiteral("%1 字节").arg(QFileInfo(WidgetText(Tmp.File("pick/list.htm"))).size()));
  const QDateTime Modified = QFileInfo(WidgetText(Tmp.File("pick/folder"))).lastModified();
  EXPECT_EQ(Folder.siblingAtColumn(3).data().toString(),
            QLocale(QLocale::Chinese, QLocale::China).toString(Modified, QLocale::ShortFormat));

  // Shown, at the dialog's own size: the size, type and date columns are as wide as what they
  // hold, and the names have the rest.
  Dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.get()));
  QCoreApplication::processEvents();
  const QModelIndex Root = View->rootIndex();
  ASSERT_EQ(Shown->rowCount(Root), 2);
  for (int Column = 1; Column <= 3; ++Column)
    for (int Row = 0; Row < Shown->rowCount(Root); ++Row) {
      const QString Text = Shown->index(Row, Column, Root).data().toString();
      EXPECT_GE(View->header()->sectionSize(Column), View->fontMetrics().horizontalAdvance(Text) + 6)
        << "column " << Column << ": " << Text.toStdString();
    }
  EXPECT_GT(View->header()->sectionSize(0), View->header()->sectionSize(2));
}

TEST_F(Window, EditedEntryIsTheAddressSearched)
{
  TSiteFarm Farm;
  Farm.Page("/new/", "mail@new");
  TTestForm& Form = StartedForm();
  Form.FilesToOpen = {ListFile("edit.htm", {Farm.Url("/old/")})};
  Form.acimporthost->trigger();

  const QModelIndex Entry = Form.tv->model()->index(0, 0);
  Form.tv->setCurrentIndex(Entry);
  Form.tv->edit(Entry);
  auto* Editor = qobject_cast<QLineEdit*>(Form.tv->indexWidget(Entry));
  ASSERT_NE(Editor, nullptr);
  EXPECT_EQ(Editor->text(), WidgetText(Farm.Url("/old/")));
  Editor->setText(WidgetText(Farm.Url("/new/")));
  QTest::keyClick(Editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the delegate commits the edit queued
  EXPECT_EQ(Form.Control().Sites().Text(0), Farm.Url("/new/"));
  EXPECT_EQ(Entry.data().toString(), WidgetText(Farm.Url("/new/")));

  Form.acstart->trigger();
  ASSERT_TRUE(WaitForRunEnd(Form));
  EXPECT_EQ(Farm.Targets(), std::vector<std::string>{"/new/"});
  EXPECT_EQ(ShownIcon(*Form.tv->model(), 0), ssHomeFound);
}

// An address from a GBK page shows as Chinese, in the list and in its editor; an edit keeps the
// bytes it did not touch, and what is typed beside them is GBK too.
TEST_F(Window, GbkAddressShownAsChineseAndEditKeepsItsBytes)
{
  TTestForm& Form = NewForm();
  TRunControl& Control = Form.Control();
  TControlView& View = Form;
  const std::string Gbk = "http://g4.test/\xC0\xFD\xD7\xD3.\xD6\xD0\xB9\xFA/";  // 例子.中国
  Control.AddSite(Gbk);
  Control.AddSite(Gbk);
  View.SitesAppended(2);
  QAbstractItemModel& Model = *Form.tv->model();
  EXPECT_EQ(Model.index(0, 0).data().toString(), QStringLiteral("http://g4.test/例子.中国/"));

  struct {
    QString Typed;
    std::string Bytes;
  } const Cases[] = {
    {QStringLiteral("http://g4.test/例子.中国/"), Gbk},
    {QStringLiteral("http://g4.test/例子.中国/p.htm"), Gbk + "p.htm"},
    {QStringLiteral("http://g4.test/例子.美国/"), "http://g4.test/\xC0\xFD\xD7\xD3.\xC3\xC0\xB9\xFA/"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Typed.toStdString());
    Control.EditSite(1, Gbk);
    const QModelIndex Entry = Model.index(1, 0);
    Form.tv->setCurrentIndex(Entry);
    Form.tv->edit(Entry);
    auto* Editor = qobject_cast<QLineEdit*>(Form.tv->indexWidget(Entry));
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Editor->text(), QStringLiteral("http://g4.test/例子.中国/"));
    Editor->setText(Case.Typed);
    QTest::keyClick(Editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits the edit queued
    EXPECT_EQ(Control.Sites().Text(1), Case.Bytes);
    EXPECT_EQ(Entry.data().toString(), Case.Typed);
  }
}

TEST_F(Window, SiteListShowsAnnouncedEntriesInPlace)
{
  TTestForm& Form = NewForm();
  TRunControl& Control = Form.Control();
  TControlView& View = Form;
  QAbstractItemModel& Model = *Form.tv->model();
  QSignalSpy Inserted(&Model, &QAbstractItemModel::rowsInserted);
  QSignalSpy Changed(&Model, &QAbstractItemModel::dataChanged);
  QSignalSpy Reset(&Model, &QAbstractItemModel::modelReset);

  for (int I = 0; I < 5; ++I)
    Control.AddSite("http://s" + std::to_string(I) + "/");
  EXPECT_EQ(Model.rowCount(), 0);  // not announced yet
  View.SitesAppended(3);
  ASSERT_EQ(Model.rowCount(), 3);
  ASSERT_EQ(Inserted.count(), 1);
  EXPECT_EQ(Inserted[0][1].toInt(), 0);
  EXPECT_EQ(Inserted[0][2].toInt(), 2);
  View.SitesChanged(1, 4);  // rows not shown yet are left out
  ASSERT_EQ(Changed.count(), 1);
  EXPECT_EQ(Changed[0][0].value<QModelIndex>().row(), 1);
  EXPECT_EQ(Changed[0][1].value<QModelIndex>().row(), 2);
  View.SitesChanged(3, 4);
  EXPECT_EQ(Changed.count(), 1);

  // An editor closed unchanged keeps bytes that are no UTF-8; an edit replaces the address.
  Control.EditSite(1, "http://\xD5\xBE\xB5\xE3/");
  const QModelIndex Row1 = Model.index(1, 0);
  EXPECT_TRUE(Model.setData(Row1, Row1.data(Qt::EditRole), Qt::EditRole));
  EXPECT_EQ(Control.Sites().Text(1), "http://\xD5\xBE\xB5\xE3/");
  EXPECT_TRUE(Model.setData(Row1, QStringLiteral("http://新站/"), Qt::EditRole));
  EXPECT_EQ(Control.Sites().Text(1), "http://新站/");

  Control.ClearList();
  EXPECT_EQ(Reset.count(), 1);
  EXPECT_EQ(Model.rowCount(), 0);
}

// Every row has one height, and it holds what the row shows: an icon and an address in Latin or
// Chinese letters, in the list's font, also after the font changes (at 6 pt the icon is the
// taller).
TEST_F(Window, EveryRowHoldsItsIconAndText)
{
  TTestForm& Form = StartedForm();
  TRunControl& Control = Form.Control();
  TControlView& View = Form;
  for (const char* Address : {"http://a.test/", "http://\xE4\xB8\xAD\xE6\x96\x87.test/", "http://\xD5\xBE\xB5\xE3/"})
    Control.AddSite(Address);
  View.SitesAppended(3);
  QAbstractItemModel& Model = *Form.tv->model();
  for (const int Points : {6, 10, 16}) {
    Form.tv->setFont(SimSun(Points));
    const int Height = Form.tv->visualRect(Model.index(0, 0)).height();
    for (int Row = 0; Row < Model.rowCount(); ++Row) {
      const QModelIndex Index = Model.index(Row, 0);
      EXPECT_EQ(Form.tv->visualRect(Index).height(), Height) << Points << " pt, row " << Row;
      EXPECT_GE(Height, Form.tv->sizeHintForIndex(Index).height()) << Points << " pt, row " << Row;
    }
  }
}

// A change over many rows (the resume step, mark all as not searched) repaints the rows on
// screen, and only those: the view walked all of them, a million for a large list.
TEST_F(Window, ChangeOverManyRowsRepaintsTheRowsShown)
{
  TTestForm& Form = StartedForm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  TRunControl& Control = Form.Control();
  TControlView& View = Form;
  for (int I = 0; I < 5000; ++I)
    Control.AddSite("http://s" + std::to_string(I) + "/");
  View.SitesAppended(5000);
  QWidget* Viewport = Form.tv->viewport();
  struct TRegions : QObject {
    QRegion Painted;
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
      if (AEvent->type() == QEvent::Paint)
        Painted += static_cast<QPaintEvent*>(AEvent)->region();
      return false;
    }
  } Regions;
  Viewport->installEventFilter(&Regions);
  // The scroll repaints the whole viewport; what is painted after that is the changes' doing.
  Form.tv->scrollTo(Form.tv->model()->index(2000, 0), QAbstractItemView::PositionAtTop);
  ASSERT_TRUE(WaitUntil([&] {
    return Form.tv->indexAt(QPoint(0, 0)).row() == 2000 && Regions.Painted.contains(Viewport->rect());
  }));
  QCoreApplication::processEvents();
  Regions.Painted = QRegion();
  const QRect FirstShown = Form.tv->visualRect(Form.tv->model()->index(2000, 0));
  const QModelIndex LastShown = Form.tv->indexAt(QPoint(0, Viewport->height() - 1));
  ASSERT_TRUE(LastShown.isValid());
  const QRect LastRect = Form.tv->visualRect(LastShown);

  // Off screen, above and below: nothing to repaint.
  View.SitesChanged(0, 1999);
  View.SitesChanged(LastShown.row() + 1, 4999);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Regions.Painted.isEmpty());

  // Across the screen: every row shown, its new icon.
  View.SitesChanged(0, 4999);
  ASSERT_TRUE(WaitUntil([&] { return Regions.Painted.contains(FirstShown) && Regions.Painted.contains(LastRect); }));
  // Partly on screen: the rows shown of it.
  Regions.Painted = QRegion();
  View.SitesChanged(LastShown.row() - 1, 4999);
  ASSERT_TRUE(WaitUntil([&] { return Regions.Painted.contains(LastRect); }));
  EXPECT_FALSE(Regions.Painted.contains(FirstShown));
}

TEST_F(Window, CloseRefusedDuringARunAndAllowedAfterStop)
{
  auto Server = std::make_unique<TTestServer>([](const TTestRequest&, TTestConnection& AConnection) {
    AConnection.Wait(std::chrono::seconds(60));
  });
  TTestForm& Form = StartedForm();
  Form.FilesToOpen = {ListFile("slow.htm", {Server->Url("/slow/")})};
  Form.acimporthost->trigger();
  Form.acstart->trigger();
  ASSERT_EQ(Form.Control().RunningWorkers(), 1);

  EXPECT_FALSE(Form.close());
  EXPECT_TRUE(Form.isVisible());
  EXPECT_EQ(Form.Infos, std::vector<std::string>{"运行中不要退出，要退出前先停止(有记忆功能)"});
  EXPECT_FALSE(FileExists(Tmp.File("app/ORQoptions.ini")));
  // Commands stay enabled during a run.
  for (const QAction* Action : {Form.acimporthost, Form.accut, Form.acstart, Form.acstop})
    EXPECT_TRUE(Action->isEnabled());
  EXPECT_TRUE(Form.BitBtn1->isEnabled());

  Form.acstop->trigger();
  EXPECT_EQ(Form.Control().RunningWorkers(), 1);
  EXPECT_TRUE(WaitUntil([&] { return Form.ProgressLine->text().endsWith(QStringLiteral(" 已停止(后台线程结束中)")); }))
    << Form.ProgressLine->text().toStdString();
  EXPECT_TRUE(Form.close());
  EXPECT_FALSE(Form.isVisible());
  EXPECT_EQ(ReadProfileString(Tmp.File("app/ORQoptions.ini"), "option", "firststart", ""), "No");
  Server.reset();  // lets the worker end
}

// A list searched to its end, imported again: Start has nothing to search, and closing waits
// for Stop. The overall line says so, and after Stop that the window may close.
TEST_F(Window, StartWithNothingToSearchSaysThatStopLetsTheWindowClose)
{
  TSiteFarm Farm;
  Farm.Page("/a/", "mail@home");
  TTestForm& Form = StartedForm();
  Form.FilesToOpen = {ListFile("lists/sites.htm", {Farm.Url("/a/")})};
  Form.acimporthost->trigger();
  Form.acstart->trigger();
  ASSERT_TRUE(WaitForRunEnd(Form));
  Form.acimporthost->trigger();
  EXPECT_EQ(Form.st2->Text(0), QStringLiteral("上次已查找:1"));
  ASSERT_TRUE(WaitUntil([&] { return Form.ProgressLine->text() == QStringLiteral("进度 1/1 (100%)"); }))
    << Form.ProgressLine->text().toStdString();

  Form.acstart->trigger();
  EXPECT_EQ(Form.Control().RunningWorkers(), 0);
  ASSERT_TRUE(WaitUntil([&] {
    return Form.ProgressLine->text() == QStringLiteral("进度 1/1 (100%) 没有未查找的站点,按停止可退出");
  })) << Form.ProgressLine->text().toStdString();
  EXPECT_FALSE(Form.close());
  Form.acstop->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Form.ProgressLine->text() == QStringLiteral("进度 1/1 (100%) 已停止"); }))
    << Form.ProgressLine->text().toStdString();
  EXPECT_TRUE(Form.close());
}

// Closing the window ends an import under way: it adds no more sites and sets no save directory.
TEST_F(Window, ClosingStopsAnImportUnderWay)
{
  std::vector<std::string> Sites;
  for (int I = 0; I < 100000; ++I)
    Sites.push_back("http://site" + std::to_string(I) + ".test/");
  TTestForm& Form = StartedForm();
  Form.FilesToOpen = {ListFile("big.htm", Sites)};
  const std::string Before = SaveDir.Get();
  // Runs between the import's first two slices.
  QTimer::singleShot(0, &Form, [&] { EXPECT_TRUE(Form.close()); });
  Form.acimporthost->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !Form.Control().ImportUnderWay(); }));
  EXPECT_FALSE(Form.isVisible());
  EXPECT_LT(Form.Control().Sites().Count(), 100000);
  EXPECT_EQ(SaveDir.Get(), Before);
  EXPECT_FALSE(DirectoryExists(Tmp.Dir() + "big"));
}

// 清空列表 during an import ends it: the rest of the block being scanned adds nothing, and the
// main status line no longer says a file is being read.
TEST_F(Window, ClearingStopsAnImportUnderWay)
{
  std::vector<std::string> Sites;
  for (int I = 0; I < 100000; ++I)
    Sites.push_back("http://site" + std::to_string(I) + ".test/");
  TTestForm& Form = StartedForm();
  const std::string List = ListFile("big.htm", Sites);
  Form.FilesToOpen = {List};
  const std::string Before = SaveDir.Get();
  QTimer::singleShot(0, &Form, [&] { Form.accut->trigger(); });
  Form.acimporthost->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !Form.Control().ImportUnderWay(); }));
  EXPECT_EQ(Form.tv->model()->rowCount(), 0);
  EXPECT_EQ(Form.Control().Sites().Count(), 0);
  EXPECT_EQ(SaveDir.Get(), Before);
  EXPECT_EQ(Form.st->Text(0).toStdString(), "已停止导入:" + List);
}

TEST_F(Window, FirstStartCreatesBothShortcutsAndTheNextStartNone)
{
  const std::string Desktop = Tmp.File("home/Desktop/Velmora第12版.desktop");
  const std::string Menu = Tmp.File("home/.local/share/applications/Velmora第12版/Velmora第12版.desktop");
  const std::string Options = Tmp.File("app/ORQoptions.ini");

  TTestForm& First = StartedForm();
  EXPECT_TRUE(FileExists(Desktop));
  EXPECT_TRUE(FileExists(Menu));
  EXPECT_FALSE(FileExists(Options));  // the marker is stored at closing
  EXPECT_TRUE(First.close());
  EXPECT_EQ(ReadProfileString(Options, "option", "firststart", ""), "No");
  EXPECT_EQ(First.Errors, std::vector<std::string>());

  std::filesystem::remove(Desktop);
  std::filesystem::remove(Menu);
  FirstStart.clear();
  TTestForm& Second = StartedForm();
  EXPECT_FALSE(FileExists(Desktop));
  EXPECT_FALSE(FileExists(Menu));
  EXPECT_TRUE(Second.close());
}

TEST_F(Window, MarkerThatCannotBeStoredIsReportedAndTheWindowCloses)
{
  TTestForm& Form = NewForm(Tmp.File("gone/"));
  Form.show();
  EXPECT_EQ(Form.Errors, std::vector<std::string>());  // a missing save directory is not reported
  EXPECT_TRUE(Form.close());
  ASSERT_EQ(Form.Errors.size(), 1u);
  EXPECT_NE(Form.Errors[0].find("ORQoptions.ini"), std::string::npos) << Form.Errors[0];
}

// No folder for the settings (XDG_CONFIG_HOME naming a file) or the data (no home folder): no
// shortcuts at each start, no error box at each close, and the main status line says that
// there is no save directory.
TEST_F(Window, WithoutFoldersNoShortcutsNoMarkerAndNoSaveDirectory)
{
  const std::string Desktop = Tmp.File("home/Desktop/Velmora第12版.desktop");
  TTestForm& Form = NewForm();
  Form.Dirs = TProgramDirs{true, "", "", "io.velmora.Velmora"};
  Form.show();
  EXPECT_FALSE(FileExists(Desktop));
  EXPECT_EQ(Form.st->Text(0), WidgetText(NoSaveDirText));
  EXPECT_TRUE(Form.close());
  EXPECT_EQ(Form.Errors, std::vector<std::string>());
}

// A path, an address or a server's text that looks like HTML shows as the text it is.
TEST_F(Window, MessageBoxesShowTheirTextAsPlainText)
{
  TTestForm& Form = StartedForm();
  const std::string Text = "无法读取 /tmp/<h2><font color=red>x</font></h2><img src=/etc/p.png>/sites.htm";
  Qt::TextFormat Format = Qt::AutoText;
  QString Shown;
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      Format = Box->textFormat();
      Shown = Box->text();
      Box->accept();
    }
  });
  Poll.start(5);
  Form.ShowMessageBox(QMessageBox::Critical, Text);
  EXPECT_EQ(Format, Qt::PlainText);
  EXPECT_EQ(Shown, QString::fromUtf8(Text));
}

TEST_F(Window, FailedSiteKeepsItsReasonAsTooltip)
{
  TSiteFarm Farm;
  Farm.Page("/a/", "mail@home");
  Farm.Page("/n/", "<a href=gone.htm><a href=ok.htm>");  // its first link fails: 404
  Farm.Page("/n/ok.htm", "nothing");
  TBoundPort Refused;
  TTestForm& Form = StartedForm();
  const QAbstractItemModel& Model = *Form.tv->model();
  Form.FilesToOpen = {ListFile("lists/sites.htm", {Farm.Url("/a/"), Farm.Url("/n/"), Refused.Url("/")})};
  Form.acimporthost->trigger();
  EXPECT_EQ(Model.index(2, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("未查找"));
  Form.acstart->trigger();
  ASSERT_TRUE(WaitForRunEnd(Form));

  const QString Refusal = QStringLiteral("Socket 错误: # 111 Connection refused.");
  const struct {
    int Row;
    QString Tip;
  } Rows[] = {
    {0, QStringLiteral("主页找到Email")},
    {1, QStringLiteral("找不到Email\n最后失败的请求: 404 Not Found")},
    {2, QStringLiteral("连上服务器失败\n最后失败的请求: ") + Refusal},
  };
  for (const auto& Row : Rows) {
    EXPECT_EQ(Model.index(Row.Row, 0).data(Qt::ToolTipRole).toString(), Row.Tip) << Row.Row;
    EXPECT_EQ(Model.index(Row.Row, 0).data(Qt::AccessibleDescriptionRole).toString(), Row.Tip) << Row.Row;
  }
  // The worker line showed the whole message on one line, the reason after the break too.
  bool Shown = false;
  for (QLabel* Line : Form.s)
    Shown = Shown || Line->text() == Refusal;
  EXPECT_TRUE(Shown);

  // Searched again from the start: the old reason goes with the old verdict.
  Form.BitBtn1->click();
  EXPECT_EQ(Model.index(2, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("未查找"));
}

TEST_F(Window, ContextMenuOnAFoundSite)
{
  TSiteFarm Farm;
  Farm.Page("/a/", "mail@home");
  Farm.Page("/c/", "nothing");
  TTestForm& Form = StartedForm();
  const QAbstractItemModel& Model = *Form.tv->model();
  Form.FilesToOpen = {ListFile("lists/sites.htm", {Farm.Url("/c/"), Farm.Url("/a/")})};
  Form.acimporthost->trigger();
  Form.acstart->trigger();
  ASSERT_TRUE(WaitForRunEnd(Form));
  ASSERT_EQ(ShownIcons(Model), (std::vector<int>{ssNotFound, ssHomeFound}));

  auto Action = [](QMenu* AMenu, const char* AName) -> QAction* {
    for (QAction* Item : AMenu->actions())
      if (Item->objectName() == QLatin1String(AName))
        return Item;
    return nullptr;
  };
  std::unique_ptr<QMenu> Found(Form.CreateSiteMenu(1));
  ASSERT_NE(Action(Found.get(), "acopenpage"), nullptr);
  EXPECT_EQ(Action(Found.get(), "acopenpage")->text(), QStringLiteral("打开找到的网页"));
  EXPECT_EQ(Action(Found.get(), "acopensavedir")->text(), QStringLiteral("打开下载保存目录"));
  EXPECT_EQ(Action(Found.get(), "accopysites")->text(), QStringLiteral("复制选中的网址"));
  ASSERT_TRUE(Action(Found.get(), "acopenpage")->isEnabled());
  Action(Found.get(), "acopenpage")->trigger();
  Action(Found.get(), "acopensavedir")->trigger();
  EXPECT_EQ(Form.Opened, (std::vector<std::string>{Tmp.File("lists/sites/ORQ1.htm"), Tmp.File("lists/sites/")}));
  EXPECT_EQ(LoadTextFile(Tmp.File("lists/sites/ORQ1.htm")), "mail@home\r\n");

  // A site without a found page has nothing to open; nothing selected, nothing to copy.
  std::unique_ptr<QMenu> NotFound(Form.CreateSiteMenu(0));
  EXPECT_FALSE(Action(NotFound.get(), "acopenpage")->isEnabled());
  EXPECT_FALSE(Action(NotFound.get(), "accopysites")->isEnabled());
  std::unique_ptr<QMenu> Nowhere(Form.CreateSiteMenu(-1));
  EXPECT_FALSE(Action(Nowhere.get(), "acopenpage")->isEnabled());
  EXPECT_TRUE(Action(Nowhere.get(), "acopensavedir")->isEnabled());

  // Both entries selected: both addresses, in list order, one a line.
  Form.tv->selectAll();
  std::unique_ptr<QMenu> Both(Form.CreateSiteMenu(1));
  ASSERT_TRUE(Action(Both.get(), "accopysites")->isEnabled());
  Action(Both.get(), "accopysites")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), WidgetText(Farm.Url("/c/") + "\n" + Farm.Url("/a/")));
  // Imported again, both were searched earlier: the page found then still opens.
  Form.acimporthost->trigger();
  ASSERT_EQ(ShownIcons(Model), (std::vector<int>{ssDoneEarlier, ssDoneEarlier}));
  std::unique_ptr<QMenu> Earlier(Form.CreateSiteMenu(1));
  EXPECT_TRUE(Action(Earlier.get(), "acopenpage")->isEnabled());
  std::unique_ptr<QMenu> EarlierNone(Form.CreateSiteMenu(0));
  EXPECT_FALSE(Action(EarlierNone.get(), "acopenpage")->isEnabled());

  // The same command is the list's Ctrl+C.
  EXPECT_TRUE(Form.tv->actions().contains(Form.accopysites));
  EXPECT_EQ(Form.accopysites->shortcut(), QKeySequence(QKeySequence::Copy));
}

// Imported again, a list searched earlier shows each entry's verdict of then: in its tooltip,
// under its kind in the chooser, in the context menu; and its failed sites become a list.
TEST_F(Window, VerdictsOfAnEarlierRunAfterTheImport)
{
  TSiteFarm Farm;
  Farm.Page("/a/", "mail@home");
  Farm.Page("/c/", "nothing");
  TTestForm& Form = StartedForm();
  const QAbstractItemModel& Model = *Form.tv->model();
  Form.FilesToOpen = {ListFile("lists/sites.htm", {Farm.Url("/a/"), Farm.Url("/c/"), Farm.Url("/gone/")})};
  Form.acimporthost->trigger();
  Form.acstart->trigger();
  ASSERT_TRUE(WaitForRunEnd(Form));
  const std::string Reason = Form.Control().Sites().Reason(2);
  ASSERT_FALSE(Reason.empty());

  Form.acimporthost->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !Form.Control().ImportUnderWay(); }));
  ASSERT_EQ(ShownIcons(Model), std::vector<int>(3, ssDoneEarlier));
  EXPECT_EQ(Model.index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("上次已查找: 主页找到Email"));
  EXPECT_EQ(Model.index(1, 0).data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("上次已查找: 找不到Email"));
  EXPECT_EQ(Model.index(2, 0).data(Qt::ToolTipRole).toString(),
            WidgetText("上次已查找: 连上服务器失败\n最后失败的请求: " + OneLine(Reason)));
  const QStringList Counts = {QStringLiteral("全部 (3)"), QStringLiteral("找到Email (1)"), QStringLiteral("找不到Email (1)"),
                              QStringLiteral("连上服务器失败 (1)"), QStringLiteral("未查找 (0)")};
  EXPECT_TRUE(WaitUntil([&] {
    for (int Kind = 0; Kind < SiteKindCount; ++Kind)
      if (Form.SiteKindBox->itemText(Kind) != Counts[Kind])
        return false;
    return true;
  })) << Form.SiteKindBox->itemText(1).toStdString();
  Form.SiteKindBox->setCurrentIndex(static_cast<int>(TSiteKind::Found));
  ASSERT_EQ(Model.rowCount(), 1);
  EXPECT_EQ(Model.index(0, 0).data(Qt::DisplayRole).toString(), WidgetText(Farm.Url("/a/")));
  Form.SiteKindBox->setCurrentIndex(static_cast<int>(TSiteKind::All));

  std::unique_ptr<QMenu> Found(Form.CreateSiteMenu(0));
  std::unique_ptr<QMenu> NotFound(Form.CreateSiteMenu(1));
  const auto OpenPage = [](QMenu* AMenu) { return AMenu->findChild<QAction*>(QStringLiteral("acopenpage")); };
  EXPECT_TRUE(OpenPage(Found.get())->isEnabled());
  EXPECT_FALSE(OpenPage(NotFound.get())->isEnabled());
  EXPECT_TRUE(Found->actions().contains(Form.acfailedlist));

  Form.acfailedlist->trigger();
  const std::string Failed = Tmp.File("lists/sites-失败.htm");
  EXPECT_EQ(LoadTextFile(Failed), FailedListPage(Form.Control().Sites()));
  EXPECT_EQ(Form.st->Text(0), WidgetText(FailedListText(Failed, 1)));
  EXPECT_EQ(Form.Errors, std::vector<std::string>());
}

TEST_F(Window, DroppedHtmlFilesAreImported)
{
  TTestForm& Form = StartedForm();
  const QAbstractItemModel& Model = *Form.tv->model();
  const std::string First = ListFile("lists/one.htm", {"http://a.test/", "http://b.test/"});
  const std::string Second = ListFile("drop/two.page.html", {"http://c.test/"});

  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(WidgetText(First)), QUrl::fromLocalFile(WidgetText(Second))});
  QWidget* Target = Form.tv->viewport();
  const QPoint At = Target->rect().center();
  QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Target, &Enter);
  EXPECT_TRUE(Enter.isAccepted());
  QDropEvent Drop(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Target, &Drop);
  EXPECT_TRUE(Drop.isAccepted());

  // As the import command: every file's sites, the save directory named after the last one.
  ASSERT_TRUE(WaitUntil([&] { return Model.rowCount() == 3; }));
  EXPECT_EQ(Model.index(2, 0).data().toString(), QStringLiteral("http://c.test/"));
  EXPECT_EQ(SaveDir.Get(), Tmp.File("drop/two/"));
  EXPECT_EQ(Form.st1->Text(0), QStringLiteral("站点数量:3"));

  // Text that names no file is refused.
  QMimeData Text;
  Text.setText(QStringLiteral("http://x.test/"));
  QDragEnterEvent TextEnter(At, Qt::CopyAction, &Text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Target, &TextEnter);
  EXPECT_FALSE(TextEnter.isAccepted());
}

// Drops that hold no list. A drop imports, and an import empties the list first: a folder or a
// remote address is refused at the door and the list stays; a FIFO (no writer ever comes) and a
// file gone by the time of the drop each give a word that names them, without a wait.
TEST_F(Window, DropsThatHoldNoList)
{
  TTestForm& Form = StartedForm();
  const QAbstractItemModel& Model = *Form.tv->model();
  const std::string List = ListFile("lists/one.htm", {"http://a.test/"});
  std::filesystem::create_directories(Tmp.File("folder.htm"));
  ASSERT_EQ(::mkfifo(Tmp.File("fifo.htm").c_str(), 0600), 0);
  const QUrl Local = QUrl::fromLocalFile(WidgetText(List));
  const auto File = [&](const char* AName) { return QUrl::fromLocalFile(WidgetText(Tmp.File(AName))); };
  struct TRow {
    const char* Name;
    QList<QUrl> Urls;
    bool Taken;
    std::string Word;  // on the main status line, or in the error box
  };
  const TRow Rows[] = {
    {"gone", {File("gone.htm")}, true, "没有导入站点:" + Tmp.File("gone.htm") + " (文件不存在)"},
    {"folder", {File("folder.htm")}, false, ""},
    {"folder beside a list", {Local, File("folder.htm")}, false, ""},
    {"remote address beside a list", {QUrl(QStringLiteral("http://x.test/sites.htm")), Local}, false, ""},
    {"FIFO", {File("fifo.htm")}, true, "文件读写错误: " + Tmp.File("fifo.htm") + ": 不是普通文件"},
  };
  QWidget* Target = Form.tv->viewport();
  const QPoint At = Target->rect().center();
  for (const TRow& Row : Rows) {
    Form.FilesToOpen = {{List}};
    Form.acimporthost->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Model.rowCount() == 1; })) << Row.Name << " rows " << Model.rowCount() << " " << Form.st->Text(0).toStdString();
    Form.Errors.clear();

    QMimeData Data;
    Data.setUrls(Row.Urls);
    QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Target, &Enter);
    EXPECT_EQ(Enter.isAccepted(), Row.Taken) << Row.Name;
    QDropEvent Drop(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Target, &Drop);
    EXPECT_EQ(Drop.isAccepted(), Row.Taken) << Row.Name;
    if (!Row.Taken) {
      QTest::qWait(50);  // a dropped import runs once the drop's handling is over
      EXPECT_EQ(Model.rowCount(), 1) << Row.Name;
      continue;
    }
    const auto Shown = [&] { return Form.Errors.empty() ? Form.st->Text(0).toStdString() : Form.Errors.back(); };
    EXPECT_TRUE(WaitUntil([&] { return Shown() == Row.Word; })) << Row.Name << ": " << Shown();
  }
}

TEST_F(Window, QtsOwnDialogsSpeakChinese)
{
  ASSERT_TRUE(InstallQtTranslations(*qApp));

  QMessageBox Box(QMessageBox::Information, QStringLiteral("Velmora"), QStringLiteral("x"), QMessageBox::Ok);
  EXPECT_EQ(Box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));

  // Qt's own file dialog, as under a desktop without a dialog of its own.
  TTestForm& Form = NewForm();
  const std::unique_ptr<QFileDialog> Dialog = Form.OpenDialog1();
  Dialog->setOption(QFileDialog::DontUseNativeDialog);
  auto* Buttons = Dialog->findChild<QDialogButtonBox*>();
  ASSERT_NE(Buttons, nullptr);
  QStringList Texts;
  for (QAbstractButton* Button : Buttons->buttons())
    Texts << Button->text();
  EXPECT_EQ(Texts, QStringList({QStringLiteral("打开(&O)"), QStringLiteral("取消")})) << Texts.join(QLatin1Char('|')).toStdString();
  QStringList Labels;
  for (QLabel* Label : Dialog->findChildren<QLabel*>())
    Labels << Label->text();
  EXPECT_FALSE(Labels.contains(QStringLiteral("Look in:"))) << Labels.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(Labels.contains(QStringLiteral("Files of type:"))) << Labels.join(QLatin1Char('|')).toStdString();
}

TEST_F(Window, EveryCommandHasAKeyAndEveryStateIconAText)
{
  TTestForm& Form = NewForm();
  for (QAction* Action : {Form.acimporthost, Form.accut, Form.acstart, Form.acstop}) {
    EXPECT_FALSE(Action->shortcut().isEmpty()) << Action->objectName().toStdString();
    EXPECT_TRUE(Action->toolTip().startsWith(Action->text())) << Action->toolTip().toStdString();
  }
  EXPECT_EQ(Form.acstart->shortcut(), QKeySequence(QStringLiteral("F5")));
  EXPECT_EQ(Form.BitBtn1->focusPolicy() & Qt::TabFocus, Qt::TabFocus);

  const struct {
    TSiteState State;
    const char* Text;
  } States[] = {
    {ssHomeFound, "主页找到Email"}, {ssOtherFound, "其他页找到Email"}, {ssNotFound, "找不到Email"},
    {ssFailed, "连上服务器失败"},   {ssNew, "未查找"},                  {ssRunning, "正在查找"},
    {ssDoneEarlier, "上次已查找"},
  };
  Form.Control().AddSite("http://a.test/");
  Form.SitesAppended(1);
  const QAbstractItemModel& Model = *Form.tv->model();
  for (const auto& Row : States) {
    Form.Control().Sites().SetState(0, Row.State);
    EXPECT_EQ(Model.index(0, 0).data(Qt::ToolTipRole).toString(), QString::fromUtf8(Row.Text));
    EXPECT_EQ(Model.index(0, 0).data(Qt::AccessibleDescriptionRole).toString(), QString::fromUtf8(Row.Text));
    EXPECT_EQ(ShownIcon(Model, 0), Row.State) << "each state its own picture";
  }
  // The tally box's icons are the list's legend: each says its state.
  QStringList Tips;
  for (QLabel* Label : Form.TallyBox->findChildren<QLabel*>())
    if (!Label->toolTip().isEmpty())
      Tips << Label->toolTip() + QLatin1Char('=') + Label->accessibleName();
  EXPECT_EQ(Tips, QStringList({QStringLiteral("主页找到Email=主页找到Email"), QStringLiteral("其他页找到Email=其他页找到Email"),
                               QStringLiteral("找不到Email=找不到Email"), QStringLiteral("连上服务器失败=连上服务器失败")}));
}

// A status line is made before it is placed in the window, whose font it then takes: its
// height follows, so the panels' text is never cut.
TEST(StatusBar, TakesTheHeightOfTheFontItIsGiven)
{
  TStatusBar Line({100, -1}, true);
  QFont Large = Line.font();
  Large.setPointSize(Large.pointSize() * 2);
  Line.setFont(Large);
  for (int I = 0; I < Line.PanelCount(); ++I)
    EXPECT_GE(Line.height(), Line.Panel(I)->sizeHint().height() + 2) << I;
}

TEST(WorkerLine, PositionIsSetBeforeTheMaximum)
{
  QWidget Panel;
  auto& Status = *new TReadLine(QStringLiteral("线程1"), TWorkerLine::TellInterval, &Panel);
  auto& Bar = *new QProgressBar(&Panel);
  Bar.setRange(0, 100);
  TFramePacer Pacer(&Panel);
  TWorkerLine Line;
  Line.Bind(&Status, &Bar, &Pacer);
  EXPECT_EQ(Line.Max(), 100);

  // Each step as the worker shows its progress: SetPosition, then SetMax.
  const struct {
    int32_t Position, Max;
    int Shown;
    int32_t ReadBack;
  } Steps[] = {
    {150, 200, 150, 200},  // beyond the old maximum, within the new one
    {20480, 51200, 20480, 51200},
    {0, 51200, 0, 51200},
    {300, 200, 200, 200},  // beyond the new maximum too: a full bar
    {0, 0, 0, 0},          // no size known: the worker reads 0 back
    {50, 0, 0, 0},
    {5, -1, 0, -1},
  };
  for (const auto& Step : Steps) {
    Line.SetPosition(Step.Position);
    Line.SetMax(Step.Max);
    EXPECT_EQ(Bar.value(), Step.Shown) << Step.Position << "/" << Step.Max;
    EXPECT_EQ(Line.Max(), Step.ReadBack) << Step.Position << "/" << Step.Max;
    EXPECT_LT(Bar.minimum(), Bar.maximum()) << "a range of 0 to 0 animates as busy";
  }
  Line.SetText("正在连接： 127.0.0.1.");
  EXPECT_EQ(Status.text(), QStringLiteral("正在连接： 127.0.0.1."));
  // Every line of a status text, joined by a blank.
  Line.SetText("Socket 错误: # 111\r\nConnection refused");
  EXPECT_EQ(Status.text(), QStringLiteral("Socket 错误: # 111 Connection refused"));
  Line.SetText("a\n\nb\r");
  EXPECT_EQ(Status.text(), QStringLiteral("a b"));
}

// A worker line on a panel of its own, its paints counted.
class PacedLine : public ::testing::Test, public QObject {
protected:
  void SetUp() override
  {
    Status = new TReadLine(QStringLiteral("线程1"), TWorkerLine::TellInterval, &Panel);
    Bar = new QProgressBar(&Panel);
    Status->setGeometry(0, 0, 200, 17);
    Bar->setGeometry(0, 20, 60, 16);
    Line.Bind(Status, Bar, &Pacer);
    Panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel));
    Status->installEventFilter(this);
    Bar->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* AEvent) override
  {
    Paints += AEvent->type() == QEvent::Paint;
    return false;
  }
  // The change a worker reports after AKb kilobytes of a 300 KB page.
  void Change(int AKb)
  {
    Line.SetText("已取" + std::to_string(AKb * 1000) + "字节/共300000字节");
    Line.SetPosition(AKb * 1000);
    Line.SetMax(300000);
  }

  QWidget Panel;
  TReadLine* Status = nullptr;
  QProgressBar* Bar = nullptr;
  TFramePacer Pacer{&Panel};
  TWorkerLine Line;
  int Paints = 0;
};

// Workers change their lines thousands of times a second; each change painted the window
// and flushed it to the screen on the next pass of the event loop.
TEST_F(PacedLine, LinesArePaintedAtMostOnceAFrame)
{
  QElapsedTimer Clock;
  Clock.start();
  for (int I = 1; I <= 300; ++I) {
    Change(I);
    QCoreApplication::processEvents();
  }
  const qint64 Frames = Clock.elapsed() / 16 + 2;
  // The last change is painted too, a frame later.
  EXPECT_TRUE(WaitUntil([&] { return Panel.updatesEnabled(); }));
  QCoreApplication::processEvents();
  EXPECT_LE(Paints, 2 * Frames) << "in " << Clock.elapsed() << " ms";
  EXPECT_GE(Paints, 2);
  EXPECT_EQ(Status->text(), QStringLiteral("已取300000字节/共300000字节"));
  EXPECT_EQ(Bar->value(), 300000);
}

// Changes posted to the main thread, as workers' hand-offs are, come before Qt's own update
// request of lower priority: each frame must still be painted, though a change follows the
// frame's end before the update request is served.
TEST_F(PacedLine, LinesChangedByPostedEventsArePaintedEachFrame)
{
  QElapsedTimer Clock;
  Clock.start();
  int Kb = 0;
  constexpr int Enough = 10;
  bool Waiting = true;
  // The changes go on until frames have been painted between them, however long that takes.
  std::function<void()> HandOff = [&] {
    Change(++Kb % 300);
    if (Waiting && Paints < Enough)
      QMetaObject::invokeMethod(&Panel, HandOff, Qt::QueuedConnection);
  };
  HandOff();
  EXPECT_TRUE(WaitUntil([&] { return Paints >= Enough; })) << Paints << " paints in " << Kb << " changes";
  Waiting = false;
  QCoreApplication::processEvents();
  EXPECT_LE(Paints, 4 * (Clock.elapsed() / 16 + 2));
}

} // namespace
