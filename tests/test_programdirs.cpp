/*
 * Checks where the program keeps its settings and data, which icon and window module it uses, and
 * which file counts as the program itself. The folder tests build a small tree in a temporary
 * directory, point HOME and the XDG variables into it, and only then ask for the folders, because
 * the answer depends on both the files and the environment at that moment. The table rows write
 * temporary paths with a leading "@", which a local lambda expands for inputs and expected values
 * alike. An empty string as an expected folder or program path means there is none.
 */
#include "platform/programdirs.h"

#include <filesystem>
#include <optional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "platform/programfile.h"
#include "platform/xdgdirs.h"
#include "tests/envoverride.h"
#include "tests/tempdir.h"

namespace {

// Gives only the permission bits. A path that cannot be examined gives 0, which never equals 0700,
// so a folder that was not made fails the check as well.
mode_t ModeOf(const std::string& APath)
{
  struct stat St {};
  return ::stat(APath.c_str(), &St) == 0 ? St.st_mode & 0777 : 0;
}

TEST(ProgramDirs, InstalledIsDecidedByTheMarkerBesideTheProgram)
{
  // "@" stands for the temporary directory; a null column is unset.
  struct {
    const char* Label;
    bool Marker;   // @usr/share/velmora/installed exists
    bool Svg;      // @usr/bin/velmora.svg exists
    // std::nullopt removes the variable, while "" sets it to an empty value; the last row needs
    // that difference.
    std::optional<std::string> ConfigHome, DataHome;
    const char* Settings;
    const char* Data;
    // Either a file path or a bare icon name. The name has no "@", so Fill leaves it as it is.
    const char* Icon;
  } const Cases[] = {
    {"build tree", false, false, std::nullopt, std::nullopt, "@usr/bin/", "@usr/bin/", ""},
    {"unpacked with its icon", false, true, std::nullopt, std::nullopt, "@usr/bin/", "@usr/bin/",
     "@usr/bin/velmora.svg"},
    {"installed, default XDG folders", true, true, std::nullopt, std::nullopt,
     "@home/.config/velmora/", "@home/.local/share/velmora/", "io.velmora.Velmora"},
    {"installed, own XDG folders", true, false, "@cfg", "@dat/a", "@cfg/velmora/",
     "@dat/a/velmora/", "io.velmora.Velmora"},
    {"installed, relative XDG values are ignored", true, false, "cfg", "", "@home/.config/velmora/",
     "@home/.local/share/velmora/", "io.velmora.Velmora"},
  };
  for (const auto& Case : Cases) {
    TTempDir Tmp;
    // Tmp.Dir() ends with a slash, so only the "@" is replaced: "@cfg/velmora/" becomes the
    // temporary directory followed by "cfg/velmora/". The relative value "cfg" passes through
    // unchanged.
    auto Fill = [&](std::string AText) {
      if (AText.starts_with("@"))
        AText = Tmp.Dir() + AText.substr(1);
      return AText;
    };
    TEnvOverride Env;
    Env.Set("HOME", Tmp.File("home"));
    // The explicit std::optional gives both branches a common type; a string and std::nullopt have
    // none.
    Env.Set("XDG_CONFIG_HOME", Case.ConfigHome ? std::optional(Fill(*Case.ConfigHome)) : std::nullopt);
    Env.Set("XDG_DATA_HOME", Case.DataHome ? std::optional(Fill(*Case.DataHome)) : std::nullopt);
    std::filesystem::create_directories(Tmp.File("usr/bin"));
    // Only the home folder itself is made here. In the installed rows .config and .local/share are
    // missing, so the call under test has to make them.
    std::filesystem::create_directories(Tmp.File("home"));
    if (Case.Marker) {
      std::filesystem::create_directories(Tmp.File("usr/share/velmora"));
      ReplaceFile(Tmp.File("usr/share/velmora/installed"), "");
    }
    if (Case.Svg)
      ReplaceFile(Tmp.File("usr/bin/velmora.svg"), "<svg/>");

    const TProgramDirs Dirs = ProgramDirsFor(Tmp.File("usr/bin/"));
    EXPECT_EQ(Dirs.Installed, Case.Marker) << Case.Label;
    EXPECT_EQ(Dirs.SettingsDir, Fill(Case.Settings)) << Case.Label;
    EXPECT_EQ(Dirs.DataDir, Fill(Case.Data)) << Case.Label;
    EXPECT_EQ(Dirs.Icon, Fill(Case.Icon)) << Case.Label;
    // Paths are compared as text, so the ".." of the installed location has to stay unresolved.
    EXPECT_EQ(WindowModuleFor(Tmp.File("usr/bin/")),
              Tmp.File(Case.Marker ? "usr/bin/../lib/velmora/velmora-window.so" : "usr/bin/velmora-window.so"))
      << Case.Label;
    if (Case.Marker) {
      // Every folder made on the way is the user's alone.
      for (const std::string& Made : {Dirs.SettingsDir, Dirs.DataDir}) {
        // The folder names end with a slash, so this first parent_path() removes just the slash
        // and the walk starts at the velmora folder itself.
        std::filesystem::path Dir = std::filesystem::path(Made).parent_path();
        // Climbs until a folder the test made: for "home/.config/velmora" it checks velmora and
        // .config, then stops at home. For "dat/a/velmora" it checks velmora, a and dat; the next
        // parent is the temporary directory without its final slash, one character shorter than
        // Tmp.Dir(), which ends the loop.
        for (; Dir != Tmp.File("home") && Dir.string().size() > Tmp.Dir().size(); Dir = Dir.parent_path())
          EXPECT_EQ(ModeOf(Dir.string()), 0700u) << Case.Label << ": " << Dir;
      }
    }
  }
}

// No folder can be made below a plain file, whatever the permissions. Each of the two folders
// fails on its own: the other one is still given.
TEST(ProgramDirs, AFolderThatCannotBeMadeOrNamedIsNone)
{
  // "@" stands for the temporary directory, where "file" is a plain file.
  struct {
    const char* Label;
    const char* ProgramDir;
    const char* ConfigHome;
    const char* DataHome;
    bool Installed;
    const char* Settings;
    const char* Data;
  } const Cases[] = {
    {"XDG_CONFIG_HOME names a file", "@usr/bin/", "@file", "@dat", true, "", "@dat/velmora/"},
    {"XDG_DATA_HOME names a file", "@usr/bin/", "@cfg", "@file", true, "@cfg/velmora/", ""},
    {"the program's file is not known", "", "@cfg", "@dat", false, "", ""},
  };
  for (const auto& Case : Cases) {
    TTempDir Tmp;
    auto Fill = [&](std::string AText) {
      return AText.starts_with("@") ? Tmp.Dir() + AText.substr(1) : AText;
    };
    TEnvOverride Env;
    Env.Set("HOME", Tmp.File("home"));
    Env.Set("XDG_CONFIG_HOME", Fill(Case.ConfigHome));
    Env.Set("XDG_DATA_HOME", Fill(Case.DataHome));
    std::filesystem::create_directories(Tmp.File("usr/share/velmora"));
    std::filesystem::create_directories(Tmp.File("usr/bin"));
    // The marker exists in every row, so the last row is not installed solely because its program
    // directory is empty.
    ReplaceFile(Tmp.File("usr/share/velmora/installed"), "");
    ReplaceFile(Tmp.File("file"), "");

    const TProgramDirs Dirs = ProgramDirsFor(Fill(Case.ProgramDir));
    EXPECT_EQ(Dirs.Installed, Case.Installed) << Case.Label;
    EXPECT_EQ(Dirs.SettingsDir, Fill(Case.Settings)) << Case.Label;
    EXPECT_EQ(Dirs.DataDir, Fill(Case.Data)) << Case.Label;
  }
}

// cron, systemd units and `env -i` start programs without HOME: the home folder is the
// password database's.
TEST(XdgDirs, WithoutHomeTheHomeFolderIsThePasswordDatabases)
{
  const struct passwd* Entry = ::getpwuid(::getuid());
  ASSERT_NE(Entry, nullptr);
  // Copied into a string at once, since a later getpwuid call may overwrite the entry. A home
  // folder that is recorded but does not exist counts as none.
  const std::string Home = DirectoryExists(Entry->pw_dir) ? Entry->pw_dir : "";
  // Without a home folder the expected value is empty, not "/.config" at the root of the file
  // system.
  auto Under = [&](const char* APath) { return Home.empty() ? Home : Home + APath; };
  // HOME unset and HOME set to nothing must give the same result.
  for (const std::optional<std::string>& Value : {std::optional<std::string>(), std::optional<std::string>("")}) {
    TTempDir Tmp;
    TEnvOverride Env;
    Env.Set("HOME", Value);
    Env.Set("XDG_CONFIG_HOME", std::nullopt);
    Env.Set("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(XdgConfigHome(), Under("/.config"));
    EXPECT_EQ(XdgDataHome(), Under("/.local/share"));
    // A config folder without user-dirs.dirs: the desktop is the default one.
    Env.Set("XDG_CONFIG_HOME", Tmp.Dir());
    EXPECT_EQ(XdgDesktopDir(), Under("/Desktop"));
  }
}

TEST(ProgramFile, OnlyARegularExecutableFileIsTheProgram)
{
  TTempDir Tmp;
  std::filesystem::create_directories(Tmp.File("bin"));
  std::filesystem::create_directories(Tmp.File("dir/velmora"));
  ReplaceFile(Tmp.File("bin/velmora"), "");
  ReplaceFile(Tmp.File("bin/plain"), "");
  ::chmod(Tmp.File("bin/velmora").c_str(), 0755);
  ::chmod(Tmp.File("bin/plain").c_str(), 0644);
  // A relative target is resolved from the link's own folder: dir/link leads to
  // dir/../bin/velmora.
  std::filesystem::create_symlink("../bin/velmora", Tmp.File("dir/link"));
  std::filesystem::create_symlink("../bin/missing", Tmp.File("dir/dangling"));
  // The temporary directory may itself be reached through a symlink, so the expected path is
  // resolved too. canonical() throws for a missing file, so this has to follow the writing of
  // bin/velmora.
  const std::string Real = std::filesystem::canonical(Tmp.File("bin/velmora")).string();
  struct {
    std::string Path;
    std::string Expected;
  } const Cases[] = {
    {Tmp.File("bin/velmora"), Real},
    {Tmp.File("dir/link"), Real},                  // a symlink is the file it names
    {Tmp.File("dir/../bin/./velmora"), Real},
    {Tmp.File("dir/velmora"), ""},                 // a directory, though searchable
    {Tmp.File("bin/plain"), ""},                   // no x bit
    {Tmp.File("dir/dangling"), ""},
    {Tmp.File("bin/velmora/"), ""},
    {"", ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ExecutableFile(Case.Path), Case.Expected) << Case.Path;
}

} // namespace
