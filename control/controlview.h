#pragma once

// Everything the run control shows goes through this interface; the window implements it with
// widgets and the headless run with terminal output. Called on the main thread only.

#include <string>

#include "control/sitelist.h"
#include "search/workerline.h"

class TControlView {
public:
  virtual ~TControlView() = default;

  virtual void ShowMainStatus(const std::string& AText) = 0;          // st
  virtual void ShowSiteCount(const std::string& AText) = 0;           // st1
  virtual void ShowRunPanel(int APanel, const std::string& AText) = 0; // st2, panel 0 or 1
  virtual void ShowTally(int ATally, const std::string& AText) = 0;   // StatusBar1..4 as 0..3
  virtual void ShowMessage(const std::string& AText) = 0;             // an information box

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
};
