#pragma once

// The resume step's second half: the verdicts that the record of the save directory
// (settings/verdictrecord.h) kept for the list, read back into its entries done earlier. A job
// of the import's shape (control/siteimport.h): Start() reads a slice at once, and each further
// slice runs on a later turn of the caller's event loop, so that a million verdicts never hold
// the window for a frame.
//
// A line gives its verdict to the entry at its position when that entry is still done earlier
// (ssDoneEarlier) and its address is the line's, byte for byte; a later line for the same
// position holds over an earlier one, also when it matches no more. A line whose state is none
// of the four verdicts, or whose page is not the entry's own file name, is no verdict. A
// record that breaks off is read as far as it goes; one far longer than a record of the list
// can grow, no further than MaxRecordLines of the entries done earlier, as far as its
// compaction reads it. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "control/siteimport.h"
#include "control/sitelist.h"

class TVerdictReadBack {
public:
  using TPost = TSiteImport::TPost;
  // Told how many entries were given a verdict, and whether the record holds lines that a
  // compaction would drop (TVerdictRecordFile::Compact): lines of sites searched again, past
  // the count, or no verdict at all.
  using TEnded = std::function<void(int AKept, bool AUntidy)>;

  // Reads AFile, the record of the list AList, for the first ADone entries of ASites. AEnded
  // runs once the record is read (never after Stop); the job may be destroyed from it.
  TVerdictReadBack(std::string AFile, std::string AList, TSiteList& ASites, int ADone, TEnded AEnded, TPost APost,
                   uint64_t ASliceBytes = TSiteImport::SliceBytes);
  ~TVerdictReadBack();
  TVerdictReadBack(const TVerdictReadBack&) = delete;
  TVerdictReadBack& operator=(const TVerdictReadBack&) = delete;

  // Runs the first slice now. Once only.
  void Start();
  // Ends the job where it stands: nothing more is given, AEnded does not run.
  void Stop();
  // Started, and neither ended nor stopped.
  bool UnderWay() const;

private:
  struct TImpl;
  std::shared_ptr<TImpl> FImpl;
};
