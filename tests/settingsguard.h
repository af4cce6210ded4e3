#pragma once

// A guard over the shared globals of settings/funsorq.h for suites below the search library.

#include <array>
#include <cstdint>
#include <string>

#include "settings/funsorq.h"

// The shared globals as a program's start leaves them (AppDir and SaveDir := ADir); what was
// there before comes back when the guard goes.
class TSettingsGuard {
public:
  explicit TSettingsGuard(const std::string& ADir = "")
    : FAppDir(AppDir), FSaveDir(SaveDir.Get()), FFirstStart(FirstStart), FCurrentId(CurrentId),
      FCurrentList(CurrentList), FSlots(Slots)
  {
    AppDir = ADir;
    SaveDir.Set(ADir);
    FirstStart.clear();
    CurrentId = 0;
    CurrentList.clear();
    Slots = {};
  }
  ~TSettingsGuard()
  {
    AppDir = FAppDir;
    SaveDir.Set(FSaveDir);
    FirstStart = FFirstStart;
    CurrentId = FCurrentId;
    CurrentList = FCurrentList;
    Slots = FSlots;
  }
  TSettingsGuard(const TSettingsGuard&) = delete;
  TSettingsGuard& operator=(const TSettingsGuard&) = delete;

private:
  std::string FAppDir, FSaveDir, FFirstStart;
  int32_t FCurrentId;
  std::string FCurrentList;
  std::array<trecord, SlotCount> FSlots;
};
