#pragma once

// Everything the run control shows goes through this interface: it says what happened, and the
// window (widgets) and the headless run (terminal output) each decide how to show it. The texts
// come from control/runtexts.h. Called on the main thread only.

#include <string>

#include "control/runtexts.h"
#include "control/sitelist.h"
#include "search/workerdisplay.h"

class TControlView {
public:
  virtual ~TControlView() = default;

  // What the program is doing or has done: the file being read, the save directory, the
  // finish message, a count that could not be stored.
  virtual void ShowMainStatus(const std::string& AText) = 0;
  virtual void ShowSiteCount(const std::string& AText) = 0;
  // How far an earlier run on this list got, or that the list starts over.
  virtual void ShowEarlierCount(const std::string& AText) = 0;
  // How many sites of the list have been searched.
  virtual void ShowSearchedCount(const std::string& AText) = 0;
  virtual void ShowTally(TTally ATally, const std::string& AText) = 0;
  // A message the user must acknowledge.
  virtual void ShowMessage(const std::string& AText) = 0;
  // An import has ended (one that was stopped does not): it read every file, and its save
  // directory and resume steps are done; or AError says what ended it before (a file that
  // cannot be read), which the user must see. The sites added before the error stay.
  virtual void ImportEnded(const std::string& AError) = 0;

  virtual TStatusLine& WorkerStatusLine(int ASlot) = 0;
  virtual TProgressBar& WorkerProgressBar(int ASlot) = 0;

  // The list grew to ACount entries, the new ones at its end.
  virtual void SitesAppended(int ACount) { (void)ACount; }
  // The states or texts of the entries AFirst..ALast changed.
  virtual void SitesChanged(int AFirst, int ALast) { (void)AFirst; (void)ALast; }
  virtual void SitesCleared() {}

  // A verdict was given to the entry at APosition.
  virtual void VerdictApplied(int APosition, TSiteState AState, const std::string& AAddress)
  {
    (void)APosition; (void)AState; (void)AAddress;
  }
  // The worker of ASlot has ended and its end was handled.
  virtual void WorkerEnded(int ASlot) { (void)ASlot; }
  // The run that Start began is over: no worker runs, and either Stop was chosen or no entry
  // waits for a worker. Raised once per run.
  virtual void RunEnded() {}
};
