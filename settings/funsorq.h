#pragma once

// Shared globals and the two settings files: "ORQoptions.ini" in AppDir (the first-start
// marker) and "ORQoption.ini" in the save directory (how many sites of the list
// there have been searched). Everything here belongs to the main thread, except SaveDir, read
// through its lock (a worker takes its copy when it is made, so it saves into the folder of the
// list it searches), and the slot records, whose State a running worker writes.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// A string that one thread sets and others copy, always under its lock.
class TGuardedString {
public:
  std::string Get() const;
  void Set(const std::string& AValue);

private:
  mutable std::mutex FLock;
  std::string FValue;
};

// One worker slot. A running worker writes State and LastError from its own thread; the main
// thread reads them only after that worker has ended.
struct trecord {
  int32_t Busy = 0;
  std::string Site;
  std::string State;
  std::string LastError;  // the message of the last request that failed; "" when none did
};

constexpr int SlotCount = 10;

// An empty AppDir or SaveDir is no folder at all: nothing is read from or written to it.
extern std::string AppDir;            // where ORQoptions.ini lies, ending in "/" (platform/programdirs.h)
extern TGuardedString SaveDir;        // where found pages and the progress file go, ending in "/"
extern std::string FirstStart;        // stored first-start marker; empty until the first start
extern int32_t CurrentId;             // sites of the current list searched so far
extern std::string CurrentList;       // the record of the list CurrentId counts; "" before any import
extern std::array<trecord, SlotCount> Slots;

inline const char* const ProgramSettingsName = "ORQoptions.ini";
inline const char* const ProgressFileName = "ORQoption.ini";
// The progress file's section and the key of its count.
inline const char* const ProgressSection = "option";
inline const char* const ProgressCountKey = "currentid";

// Reads a profile integer the way the settings files store it: decimal with an optional sign,
// or hexadecimal after "0x"/"0X"; anything that is not a 32-bit number gives 0.
int32_t ParseProfileInt(const std::string& AText);

// Without an AppDir, FirstStart is "No" and the marker is not stored; without a SaveDir,
// CurrentId is 0 and is not stored.
void LoadFirstStart();
void SaveFirstStart();   // throws EInOutError naming the file
void LoadCurrentId();
// Writes CurrentId, and CurrentList beside it when there is one, in one replacement of the file.
void SaveCurrentId();    // throws EInOutError naming the file

// The key beside "currentid" that says which list the count belongs to. A file without it (one
// written before lists were recorded) counts whatever list is imported.
inline const char* const ListKey = "list";

// The record by which the progress file knows its list: the names of AFileNames without their
// folders, in order, joined by "/" (no file name holds one). Control bytes, "%" and blanks at
// either end of a name are written %XX, so that the value stays one line and reads back whole.
std::string ListRecord(const std::vector<std::string>& AFileNames);
// The list record in the progress file of the current SaveDir; "" when it holds none.
std::string LoadListRecord();
// The progress file in the current SaveDir.
std::string ProgressFilePath();
// The record of verdicts beside it (settings/verdictrecord.h).
std::string VerdictRecordPath();
// The save directory of a list whose last file is AListFile: that file's folder plus its name up
// to the first ".", ending in "/" ("/home/u/lists/sites.page.htm" gives "/home/u/lists/sites/").
std::string SaveDirOf(const std::string& AListFile);
// Clears the temporary files of ORQoptions.ini in AppDir and of the progress file, the record of
// verdicts and found pages in SaveDir that killed processes left behind (platform/fileio.h).
void ClearDeadTempFiles();
