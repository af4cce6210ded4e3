#pragma once

// Sets (or, with nullopt, unsets) environment variables and puts the old values back; and a
// home directory of the test's own.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

class TEnvOverride {
public:
  TEnvOverride() = default;
  TEnvOverride(const TEnvOverride&) = delete;
  TEnvOverride& operator=(const TEnvOverride&) = delete;
  ~TEnvOverride()
  {
    for (const auto& [Name, Value] : FSaved)
      Apply(Name, Value);
  }

  void Set(const std::string& AName, const std::optional<std::string>& AValue)
  {
    if (!FSaved.count(AName)) {
      const char* Old = std::getenv(AName.c_str());
      FSaved[AName] = Old ? std::optional<std::string>(Old) : std::nullopt;
    }
    Apply(AName, AValue);
  }

private:
  static void Apply(const std::string& AName, const std::optional<std::string>& AValue)
  {
    if (AValue)
      ::setenv(AName.c_str(), AValue->c_str(), 1);
    else
      ::unsetenv(AName.c_str());
  }
  std::map<std::string, std::optional<std::string>> FSaved;
};

// HOME := AHome, with a Desktop and (unless AMenuFolder is false) the applications menu folder
// in it, and no XDG base directories set; the environment comes back when it goes.
class TFakeHome {
public:
  explicit TFakeHome(const std::string& AHome, bool AMenuFolder = true)
  {
    FEnv.Set("HOME", AHome);
    FEnv.Set("XDG_CONFIG_HOME", std::nullopt);
    FEnv.Set("XDG_DATA_HOME", std::nullopt);
    std::filesystem::create_directories(AHome + "/Desktop");
    if (AMenuFolder)
      std::filesystem::create_directories(AHome + "/.local/share/applications");
  }

private:
  TEnvOverride FEnv;
};
