#pragma once

// The main window TForm1: toolbar with the four commands, the site list on the left, the rules
// memo, ten worker lines and the tallies on the right, and the status lines. It is the run
// control's view, and its start-up, close guard and shut-down are the program's. Main thread.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTextEdit>
#include <QToolBar>

#include "control/controlview.h"
#include "control/runcontrol.h"
#include "platform/desktopnotice.h"
#include "platform/programdirs.h"
#include "settings/funsorq.h"
#include "window/readline.h"
#include "window/sitelistview.h"
#include "window/workerline.h"

class QTimer;
class TSiteListModel;
class TStatusBar;

// The application's title: the caption of message boxes and the first-start shortcuts' comment.
inline const char* const ApplicationTitle = "Velmora";

class TForm1 : public QMainWindow, public TControlView {
  Q_OBJECT

public:
  explicit TForm1(QWidget* AParent = nullptr);
  ~TForm1() override;

  TRunControl& Control() { return FControl; }

  // Commands.
  void acimporthostExecute();
  void accutExecute();
  void acstartExecute();
  void acstopExecute();
  void BitBtn1Click();
  // Copies the selected entries' addresses, one a line.
  void accopysitesExecute();
  // Writes the list's results to a CSV file the user chooses.
  void acexportExecute();
  // Writes the sites that failed as a list of their own beside the list (FailedListFileName),
  // to be imported and searched again; the main status line says where.
  void acfailedlistExecute();

  // Start-up and shut-down: FormShow runs when the window is first shown; closing asks
  // FormCloseQuery and then runs FormClose.
  void FormShow();
  bool FormCloseQuery();
  void FormClose();

  // TControlView
  void ShowMainStatus(const std::string& AText) override;
  void ShowSiteCount(const std::string& AText) override;
  void ShowEarlierCount(const std::string& AText) override;
  void ShowSearchedCount(const std::string& AText) override;
  void ShowTally(TTally ATally, const std::string& AText) override;
  void ShowMessage(const std::string& AText) override;
  void ImportEnded(const std::string& AError) override;
  TStatusLine& WorkerStatusLine(int ASlot) override;
  TProgressBar& WorkerProgressBar(int ASlot) override;
  void SitesAppended(int ACount) override;
  void SitesChanged(int AFirst, int ALast) override;
  void SitesCleared() override;
  void RunEnded() override;

  // The window's elements.
  QToolBar* CommandBar;
  QAction* acimporthost;
  QAction* accut;
  QAction* acstart;
  QAction* acstop;
  QLabel* Banner;
  QSplitter* ColumnSplitter;  // between the site column and the right area
  QLabel* SiteListHeading;  // "站点列表"
  QPushButton* BitBtn1;
  TSiteListView* tv;
  // Beside the site-count line: which kind of entry the list shows, each kind with its count
  // ("全部 (20000)", "找到Email (12)", ...), in the order of SiteKindTexts.
  QComboBox* SiteKindBox;
  QAction* accopysites;  // copies the selected addresses, one a line (Ctrl+C in the list)
  QAction* acexport;     // "导出结果…" (Ctrl+E, and in the site list's context menu)
  QAction* acfailedlist; // the failed sites as a list (Ctrl+Shift+E, and beside acexport)
  TStatusBar* st1;
  QTextEdit* Memo1;
  std::array<QLabel*, SlotCount> ThreadLabels;  // "线程1" to "线程10"
  std::array<QProgressBar*, SlotCount> p;       // p1 to p10
  std::array<TReadLine*, SlotCount> s;          // s1 to s10
  // Under the worker lines, in their style: how far the whole list is, the time left and where
  // the run stands.
  QLabel* ProgressLabel;
  QProgressBar* ProgressBar;
  TReadLine* ProgressLine;
  QWidget* TallyBox;
  QLabel* StatusBar1;
  QLabel* StatusBar2;
  QLabel* StatusBar3;
  QLabel* StatusBar4;
  QLabel* TitleLabel;
  QLabel* MakerLabel;
  TStatusBar* st2;
  TStatusBar* st;
  // The import's file dialog, opened in the folder of the last import (kept for the session) or
  // where the last dialog was left. It is made for each use: a dialog kept hidden keeps its
  // file-name completer, whose list could stay on screen after the dialog had gone and hold the
  // keyboard.
  std::unique_ptr<QFileDialog> OpenDialog1();
  // The export's save dialog proposing AFileName, made for each use as OpenDialog1.
  std::unique_ptr<QFileDialog> ExportDialog(const std::string& AFileName);

  // The site list's context menu for the entry at ARow (-1: none): acopenpage opens the page
  // found for it, acopensavedir the save directory, and accopysites. The caller owns the menu.
  QMenu* CreateSiteMenu(int ARow);
  // Imports AFileNames as the import command does after its dialog (a drop on the list).
  void ImportDropped(const std::vector<std::string>& AFileNames);

protected:
  void showEvent(QShowEvent* AEvent) override;
  bool event(QEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;

  // What the program asks of the desktop; tests and tools put their own in place.
  // Shows OpenDialog1; false when the user cancels.
  virtual bool ExecuteOpenDialog(std::vector<std::string>& AFileNames);
  // Shows the export's save dialog with AFileName proposed; false when the user cancels.
  virtual bool ExecuteExportDialog(std::string& AFileName);
  virtual void ShowInformationBox(const std::string& AText);
  virtual void ShowErrorBox(const std::string& AText);
  // A modal box that shows AText as plain text.
  void ShowMessageBox(QMessageBox::Icon AIcon, const std::string& AText);
  // Opens a file or folder with the desktop's default application.
  virtual void OpenWithDesktop(const std::string& APath);
  // Hands a notice to the desktop's notification service (platform/desktopnotice.h).
  virtual void SendDesktopNotice(const TDesktopNotice& ANotice);
  // Where the program keeps its files (platform/programdirs.h).
  virtual TProgramDirs ProgramDirs();

private:
  // The builders of the form's elements (window/layout.cpp).
  void CreateForm();
  void CreateToolBar();
  QWidget* CreateSiteColumn();
  QWidget* CreateRightColumn();
  QWidget* CreateWorkerLines();
  QWidget* CreateTallyBox();
  void FitKindChooser();

  void ShowSiteMenu(const QPoint& AAt);
  // The list shows the entries of the kind chosen in SiteKindBox; the current entry stays
  // current when it is of that kind.
  void SiteKindChosen(int AIndex);
  void ShowKindCounts();
  // The progress line follows the list at most every ProgressInterval.
  void ProgressChanged();
  void ShowProgress();
  // Makes the outside size FormWidth × FormHeight once the window manager has told the frame's
  // size.
  void FitOutsideSize();
  // The least size is the start size, 652 × 472 with the frame AFrame.
  void FitLeastSize(QSize AFrame);
  // Runs a handler; an error it throws is shown in the error box and the program goes on.
  void Guarded(const std::function<void()>& AHandler);
  // Activates the window with the focus on the site list: at start, after every dialog and
  // after a drop, so that the keyboard never lands on a command that acts at once.
  void FocusSiteList();

  TRunControl FControl;
  TSiteListModel* FModel;
  std::unique_ptr<TFramePacer> FLinePacer;
  std::array<TWorkerLine, SlotCount> FLines;
  QString FOpenFolder;
  QTimer* FProgressTimer;
  TRunState FShownState = TRunState::None;  // as the progress line last said it
  bool FShown = false;
  bool FOutsideFitted = false;
};

// Shows AForm1 and runs the event loop until it has closed. Workers still searching after Stop
// end with the process: the call then ends the process itself.
int RunApplication(TForm1& AForm1);
