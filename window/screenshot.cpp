// velmora_screenshot FILE.png: builds the main window offscreen, fills it with a made-up run
// (sites in every state, tallies, busy worker lines) and saves a picture of it. Nothing is
// searched; the window's start-up runs against a temporary directory and home.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include "search/workertexts.h"
#include "window/velmora.h"

namespace {

// The main window with its directories moved under FDir and its messages sent to stderr, so that
// no dialog waits for an answer in an unattended run.
class TDemoForm : public TForm1 {
public:
  explicit TDemoForm(std::string ADir) : FDir(std::move(ADir)) {}

protected:
  TProgramDirs ProgramDirs() override { return TProgramDirs::Beside(FDir); }
  void ShowInformationBox(const std::string& AText) override { std::cerr << AText << '\n'; }
  void ShowErrorBox(const std::string& AText) override { std::cerr << AText << '\n'; }

private:
  std::string FDir;
};

void FillDemoState(TForm1& AForm)
{
  TRunControl& Control = AForm.Control();
  const TSiteState States[] = {ssDoneEarlier, ssDoneEarlier, ssHomeFound, ssOtherFound,
                               ssNotFound,    ssFailed,      ssHomeFound, ssRunning,
                               ssRunning,     ssNotFound,    ssRunning,   ssOtherFound};
  const int Count = 60;
  for (int I = 0; I < Count; ++I)
    Control.AddSite("http://www.site" + std::to_string(I + 1) + ".example.cn/");
  for (int I = 0; I < Count; ++I)
    Control.Sites().SetState(I, I < static_cast<int>(std::size(States)) ? States[I] : ssNew);
  TControlView& View = AForm;
  View.SitesAppended(Count);
  View.ShowSiteCount(SiteCountText(Count));
  AForm.tv->setCurrentIndex(AForm.tv->model()->index(3, 0));

  for (const auto& [Tally, Count] : {std::pair{TTally::HomeFound, 2}, std::pair{TTally::OtherFound, 2},
                                      std::pair{TTally::NotFound, 2}, std::pair{TTally::Failed, 1}})
    View.ShowTally(Tally, TallyText(Tally, Count));
  View.ShowEarlierCount(EarlierCountText(2));
  View.ShowSearchedCount(SearchedCountText(9));
  View.ShowMainStatus(SaveDirText("/home/user/lists/sites/"));

  // The client's own status texts as it words them; the worker's from workertexts.
  const struct {
    std::string Text;
    int Position;
    int Max;
  } Lines[] = {
    {ReceivedOfText(20480, 51200), 20480, 51200},
    {"正在连接： 93.184.216.34.", 0, 100},
    {PageSizeText(8192), 0, 8192},
    {ReceivedText(4096), 0, 0},
    {RetryText(), 0, 0},
    {TransferEndText(), 0, 51200},
    {"正在解析主机名： www.site9.example.cn.", 0, 100},
    {ReceivedOfText(300000, 307200), 300000, 307200},
    {"连接上.", 0, 100},
    {"", 0, 100},
  };
  for (int I = 0; I < SlotCount; ++I) {
    View.WorkerStatusLine(I).SetText(Lines[I].Text);
    View.WorkerProgressBar(I).SetPosition(Lines[I].Position);
    View.WorkerProgressBar(I).SetMax(Lines[I].Max);
  }
}

} // namespace

int main(int argc, char* argv[])
{
  if (argc != 2) {
    std::cerr << "usage: velmora_screenshot FILE.png\n";
    return 2;
  }
  // A platform set by the caller is kept. The choice must be made before QApplication is
  // constructed, which reads it.
  if (!std::getenv("QT_QPA_PLATFORM"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  // Start-up creates a save directory and, on a first start, desktop entries: keep them here.
  std::string Pattern = (std::filesystem::temp_directory_path() / "velmora-shot-XXXXXX").string();
  // mkdtemp writes the real name over the XXXXXX in Pattern, so from here on Pattern is the
  // directory that is used and finally removed.
  if (!::mkdtemp(Pattern.data())) {
    std::perror("velmora_screenshot: mkdtemp");
    return 1;
  }
  const std::string Dir = Pattern + "/";
  ::setenv("HOME", Dir.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_DATA_HOME");

  int Result = 0;
  {
    // The inner block destroys the form and the application before their directory is deleted.
    QApplication App(argc, argv);
    TDemoForm Form(Dir);
    Form.show();
    FillDemoState(Form);
    // The worker lines are painted a frame after they change.
    QEventLoop Frame;
    QTimer::singleShot(50, &Frame, &QEventLoop::quit);
    Frame.exec();
    // The image format follows from the file name's suffix; a failed save sets the exit status,
    // and the clean-up still runs.
    if (!Form.grab().save(QString::fromLocal8Bit(argv[1]))) {
      std::cerr << "velmora_screenshot: cannot write " << argv[1] << '\n';
      Result = 1;
    }
  }
  std::error_code Ec;
  // The error_code form does not report a failed removal by an exception, so it leaves the result
  // as it is.
  std::filesystem::remove_all(Pattern, Ec);
  return Result;
}
