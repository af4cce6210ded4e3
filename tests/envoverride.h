#pragma once

// Sets (or, with nullopt, unsets) environment variables and puts the old values back.

#include <cstdlib>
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
