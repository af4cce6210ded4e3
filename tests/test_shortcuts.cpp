/*
 * Checks the folder lookup and the writing of desktop entries against real files in temporary
 * directories. The environment is set first, because the folders are worked out from HOME, the XDG
 * variables and user-dirs.dirs when they are asked for; then shortcuts are created and read back
 * as text, mostly one line at a time through EntryValue. Refused values must throw and leave no
 * file. The last tests run CreateStartShortcuts, which joins both halves: a desktop entry and,
 * unless turned off, a menu entry in a folder of its own.
 */
#include "settings/shortcuts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fileio.h"
#include "tests/envoverride.h"
#include "tests/tempdir.h"

namespace {

std::string ReadFile(const std::string& AName)
{
  std::string Text;
  ReadWholeFile(AName, Text);
  return Text;
}

std::string ReplaceAll(std::string AText, const std::string& AFrom, const std::string& ATo)
{
  // Stepping past ATo keeps inserted text from being searched again, so a replacement that
  // contains AFrom cannot loop. AFrom must not be empty, as an empty string is found at every
  // position.
  for (size_t At = 0; (At = AText.find(AFrom, At)) != std::string::npos; At += ATo.size())
    AText.replace(At, AFrom.size(), ATo);
  return AText;
}

// The value of AKey's line in a desktop entry.
std::string EntryValue(const std::string& AEntry, const std::string& AKey)
{
  // The newline in front ties the key to the start of a line, so "Name" is not found inside
  // another key; the first line, the group header, is out of reach.
  size_t At = AEntry.find("\n" + AKey + "=");
  if (At == std::string::npos)
    return "<missing>";
  // Skips the newline, the key and the "=": for "\nExec=/opt/v" found at 0, the value starts at 6.
  // On a last line without a newline the length is huge and substr stops at the end.
  At += AKey.size() + 2;
  return AEntry.substr(At, AEntry.find('\n', At) - At);
}

// In the table, "@" stands for the test's temporary directory; a null column is unset.
TEST(XdgFolders, FromEnvironmentAndUserDirs)
{
  struct {
    const char* Home;
    const char* ConfigHome;
    const char* DataHome;
    const char* UserDirsAt;  // where user-dirs.dirs is written, relative to "@"
    const char* UserDirs;
    // Null here or in Programs means the folder is not compared in that row.
    const char* Desktop;
    const char* Programs;
  } const Cases[] = {
    {"@h", nullptr, nullptr, nullptr, nullptr, "@h/Desktop/", "@h/.local/share/applications/"},
    {"@h", "", "", nullptr, nullptr, "@h/Desktop/", "@h/.local/share/applications/"},
    {"@h", nullptr, nullptr, "h/.config", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n", "@h/桌面/", nullptr},
    {"@h", nullptr, nullptr, "h/.config", "XDG_DESKTOP_DIR=\"/srv/desk/\"", "/srv/desk/", nullptr},
    {"@h", nullptr, nullptr, "h/.config", "XDG_DESKTOP_DIR=\"$HOME/\"", "@h/", nullptr},
    {"@h", nullptr, nullptr, "h/.config",
     "# XDG_DESKTOP_DIR=\"$HOME/comment\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
     "  XDG_DESKTOP_DIR =\t\"$HOME/first\"\nXDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n",
     "@h/My \"Desk\"/", nullptr},
    // Forms xdg-user-dirs does not accept leave the default.
    {"@h", nullptr, nullptr, "h/.config", "XDG_DESKTOP_DIR=$HOME/bare\n", "@h/Desktop/", nullptr},
    {"@h", nullptr, nullptr, "h/.config", "XDG_DESKTOP_DIR=\"~/tilde\"\n", "@h/Desktop/", nullptr},
    {"@h", nullptr, nullptr, "h/.config", "XDG_DESKTOP_DIRX=\"/other\"\n", "@h/Desktop/", nullptr},
    {"@h", "@cfg", nullptr, "cfg", "XDG_DESKTOP_DIR=\"/from/cfg\"", "/from/cfg/", nullptr},
    {"@h", "@cfg", nullptr, "h/.config", "XDG_DESKTOP_DIR=\"/from/home\"", "@h/Desktop/", nullptr},
    // A relative base directory is ignored, as freedesktop's base directory rules ask.
    {"@h", "cfg", "data", "h/.config", "XDG_DESKTOP_DIR=\"/from/home\"", "/from/home/",
     "@h/.local/share/applications/"},
    {"@h", nullptr, "@d/", nullptr, nullptr, nullptr, "@d/applications/"},
    // Without HOME, the home folder of the password database ("~") stands in.
    {nullptr, "@cfg", "/x/data", "cfg", "XDG_DESKTOP_DIR=\"/from/cfg\"", "/from/cfg/", "/x/data/applications/"},
    {"", nullptr, nullptr, nullptr, nullptr, "~/Desktop/", "~/.local/share/applications/"},
  };
  const struct passwd* Entry = ::getpwuid(::getuid());
  const std::string PasswordHome = Entry && DirectoryExists(Entry->pw_dir) ? Entry->pw_dir : "";
  for (const auto& Case : Cases) {
    if ((!Case.Home || !*Case.Home) && PasswordHome.empty())
      continue;  // the test's user has no home folder at all
    TTempDir Tmp;
    const std::string Root = Tmp.Dir();
    // Null becomes nullopt, which is not the same as "": the second row sets both XDG variables to
    // an empty string and expects the defaults all the same.
    auto Fill = [&](const char* AText) {
      return AText ? std::optional<std::string>(ReplaceAll(ReplaceAll(AText, "@", Root), "~", PasswordHome))
                   : std::nullopt;
    };
    TEnvOverride Env;
    // All three are set for each row that runs, null ones too, or the values of the account
    // running the test would decide the result.
    Env.Set("HOME", Fill(Case.Home));
    Env.Set("XDG_CONFIG_HOME", Fill(Case.ConfigHome));
    Env.Set("XDG_DATA_HOME", Fill(Case.DataHome));
    if (Case.UserDirsAt) {
      std::filesystem::create_directories(Root + Case.UserDirsAt);
      // Written as it stands, without Fill, so "~/tilde" reaches the parser with its tilde and
      // "$HOME" is left for the parser to replace.
      ReplaceFile(Root + Case.UserDirsAt + "/user-dirs.dirs", Case.UserDirs);
    }
    const std::string Label = std::string(Case.Home ? Case.Home : "(no HOME)") + " / " +
                              (Case.UserDirs ? Case.UserDirs : "(no user-dirs)");
    if (Case.Desktop) {
      EXPECT_EQ(GetDesktopDir(), *Fill(Case.Desktop)) << Label;
    }
    if (Case.Programs) {
      EXPECT_EQ(GetProgramsDir(), *Fill(Case.Programs)) << Label;
    }
  }
}

TEST(CreateShortcut, ExecLineQuotesEveryArgumentThatNeedsIt)
{
  // Expected values as they stand in the file: the quoting rules of Exec, then the escapes of
  // every string value (so a backslash inside quotes is four of them).
  struct {
    std::string Target;
    std::vector<std::string> Args;
    // Two steps show in /opt/$HOME/v: quoting puts one backslash before the dollar sign, and the
    // string escape doubles it. A per cent sign is doubled too, but does not call for quotes by
    // itself, while an empty argument must be written as "" to be kept.
    const char* Exec;
  } const Cases[] = {
    {"/opt/velmora/velmora", {}, "/opt/velmora/velmora"},
    {"/opt/my app/velmora", {}, R"("/opt/my app/velmora")"},
    {"/opt/a\"b/v", {}, R"("/opt/a\\"b/v")"},
    {"/opt/$HOME/v", {}, R"("/opt/\\$HOME/v")"},
    {"/opt/a\\b/v", {}, R"("/opt/a\\\\b/v")"},
    {"/opt/a`id`/v", {}, R"("/opt/a\\`id\\`/v")"},
    {"/opt/it's;(x)|y&z/v", {}, R"("/opt/it's;(x)|y&z/v")"},
    {"/opt/100%/v", {}, "/opt/100%%/v"},
    {"/opt/100% f/v", {}, R"("/opt/100%% f/v")"},
    {"/opt/a\nb/v", {}, R"("/opt/a\nb/v")"},
    {"/opt/a\tb/v", {}, R"("/opt/a\tb/v")"},
    {"/opt/a\rb/v", {}, R"(/opt/a\rb/v)"},
    {"/opt/v", {"--x", "two words", "", "%f"}, R"(/opt/v --x "two words" "" %%f)"},
  };
  TTempDir Tmp;
  for (const auto& Case : Cases) {
    const std::string Link = Tmp.File("s.desktop");
    CreateShortcut(Case.Target, Case.Args, Link, "d");
    const std::string Entry = ReadFile(Link);
    EXPECT_EQ(EntryValue(Entry, "Exec"), Case.Exec) << Entry;
    // Nothing in a target may start a line of its own.
    EXPECT_EQ(std::count(Entry.begin(), Entry.end(), '\n'), 7) << Entry;
  }
}

TEST(CreateShortcut, WritesAnExecutableDesktopEntry)
{
  TTempDir Tmp;
  const std::string Link = Tmp.File("Velmora第12版.desktop");
  CreateShortcut("/opt/v 1/velmora", {}, Link, "Velmora");
  // Name comes from the file name without its extension. The space puts quotes round Exec, but
  // Path, which is no command line, holds the folder unquoted with its closing slash.
  EXPECT_EQ(ReadFile(Link), "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Velmora第12版\n"
                            "Exec=\"/opt/v 1/velmora\"\n"
                            "Path=/opt/v 1/\n"
                            "Comment=Velmora\n"
                            "Terminal=false\n");
  struct stat St {};
  ASSERT_EQ(::stat(Link.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0755u);

  // An existing entry is saved over, executable whatever its bits were; values cannot break
  // their line.
  ASSERT_EQ(::chmod(Link.c_str(), 0600), 0);
  CreateShortcut("/opt/v 1/velmora", {}, Link, "Velmora");
  ASSERT_EQ(::stat(Link.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0755u);
  CreateShortcut("/opt/new\nline/velmora", {}, Tmp.File(" x\\y.Desktop"), "two\nlines");
  const std::string Entry = ReadFile(Tmp.File(" x\\y.Desktop"));
  // In the file this reads \sx\\y: a leading space is written as \s and a backslash is doubled.
  // The extension is cut off although its letter case differs.
  EXPECT_EQ(EntryValue(Entry, "Name"), "\\sx\\\\y");
  EXPECT_EQ(EntryValue(Entry, "Path"), "/opt/new\\nline/");
  EXPECT_EQ(EntryValue(Entry, "Comment"), "two\\nlines");

  // An icon, by theme name or file, is named after the comment.
  CreateShortcut("/opt/v", {}, Tmp.File("i.desktop"), "d", "io.velmora.Velmora");
  EXPECT_EQ(EntryValue(ReadFile(Tmp.File("i.desktop")), "Icon"), "io.velmora.Velmora");
  CreateShortcut("/opt/v", {}, Tmp.File("i.desktop"), "d", "/opt/a b/velmora.svg");
  EXPECT_EQ(EntryValue(ReadFile(Tmp.File("i.desktop")), "Icon"), "/opt/a b/velmora.svg");

  // A folder that does not exist: skipped without a word.
  EXPECT_NO_THROW(CreateShortcut("/opt/v", {}, Tmp.File("gone/x.desktop"), "d"));
  EXPECT_FALSE(std::filesystem::exists(Tmp.File("gone")));
}

// What desktop-file-validate says of AFile ("" when it finds nothing, or is not installed).
std::string ValidatorComplaints(const std::string& AFile)
{
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
    return "";
  std::string Out;
  // AFile goes into single quotes, so its path must not contain one. Error output is merged in,
  // because any text at all counts as a complaint.
  FILE* Pipe = ::popen(("desktop-file-validate '" + AFile + "' 2>&1").c_str(), "r");
  char Buffer[4096];
  for (size_t Got; Pipe && (Got = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
    Out.append(Buffer, Got);
  if (Pipe)
    ::pclose(Pipe);
  return Out;
}

// A program path with bytes no desktop entry can hold gives no entry and a message that shows
// them as %XX; every other path gives an entry the validator takes.
TEST(CreateShortcut, ValuesThatNoEntryCanHold)
{
  struct {
    std::string Target;
    std::string Icon;
    // The offending bytes alone turn into %XX: in the first row ESC becomes %1B and "[31m" stays.
    // When the icon is at fault, the message shows the icon's path, not the target's.
    const char* Shown;  // nullptr: the entry is written
  } const Cases[] = {
    {"/opt/a\x1b[31m/v", "", "/opt/a%1B[31m/v"},
    {"/opt/a\vb\fc/v", "", "/opt/a%0Bb%0Cc/v"},
    {"/opt/a\x7f/v", "", "/opt/a%7F/v"},
    {"/opt/\xff\xfe/v", "", "/opt/%FF%FE/v"},
    {"/opt/\xc0\xaf/v", "", "/opt/%C0%AF/v"},               // overlong "/"
    {"/opt/\xed\xa0\x80/v", "", "/opt/%ED%A0%80/v"},        // a surrogate
    {"/opt/\xf4\x90\x80\x80/v", "", "/opt/%F4%90%80%80/v"},  // beyond U+10FFFF
    {"/opt/\xe4\xb8", "", "/opt/%E4%B8"},                    // cut short
    {"/opt/v", "/opt/\x1b.svg", "/opt/%1B.svg"},
    {"/opt/中文/v", "/opt/中文/velmora.svg", nullptr},
    {"/opt/a\nb\tc\rd/v", "", nullptr},
    {"/opt/\xc2\x85\xf0\x9f\x98\x80/v", "", nullptr},
  };
  TTempDir Tmp;
  const std::string Link = Tmp.File("s.desktop");
  for (const auto& Case : Cases) {
    std::filesystem::remove(Link);
    try {
      CreateShortcut(Case.Target, {}, Link, "d", Case.Icon);
      EXPECT_EQ(Case.Shown, nullptr) << Case.Target;
      EXPECT_EQ(ValidatorComplaints(Link), "") << Case.Target;
    } catch (const std::runtime_error& E) {
      // This has to stop the test: a null Shown would go into std::string on the next line.
      ASSERT_NE(Case.Shown, nullptr) << Case.Target << ": " << E.what();
      EXPECT_EQ(E.what(), UnwritableShortcutText + std::string(Case.Shown));
      EXPECT_FALSE(std::filesystem::exists(Link)) << Case.Target;
    }
  }
}

TEST(CreateShortcut, ExtensionMustBeDesktop)
{
  // A bare .desktop passes, though std::filesystem would see a file name without an extension
  // there; in a.desktop/b the ending belongs to the folder and does not count.
  struct {
    const char* Name;
    bool Accepted;
  } const Cases[] = {
    {"a.desktop", true},   {"a.DESKTOP", true},      {"a.b.DeskTop", true},
    {".desktop", true},    {"a.lnk", false},         {"a", false},
    {"a.desktop.bak", false}, {"a.desktop/b", false}, {"a.desktopx", false},
    {"a.desk top", false},
  };
  TTempDir Tmp;
  for (const auto& Case : Cases) {
    const std::string Link = Tmp.File(std::string("d/") + Case.Name);
    // The first row leaves a file d/a.desktop, and a later one needs a folder of that name, so d
    // is cleared each time.
    std::filesystem::remove_all(Tmp.File("d"));
    // The folder must exist, since a missing one is skipped without an error and the accepted rows
    // would then find no file.
    std::filesystem::create_directories(std::filesystem::path(Link).parent_path());
    try {
      CreateShortcut("/opt/v", {}, Link, "d");
      EXPECT_TRUE(Case.Accepted) << Case.Name;
      EXPECT_TRUE(FileExists(Link)) << Case.Name;
    } catch (const std::runtime_error& E) {
      EXPECT_FALSE(Case.Accepted) << Case.Name;
      EXPECT_STREQ(E.what(), "快捷方式的扩展名必须是'LNK'!");
      EXPECT_FALSE(std::filesystem::exists(Link)) << Case.Name;
    }
  }
}

TEST(CreateStartShortcuts, DesktopAndOwnProgramsFolder)
{
  TTempDir Tmp;
  const TFakeHome Home(Tmp.Dir() + "home");
  // The entries start the running program, here the test itself. The path is compared without
  // quoting, so the test must be run from a path with no spaces or other characters that Exec
  // escapes.
  const std::string Exe = std::filesystem::read_symlink("/proc/self/exe").string();

  for (int Round = 0; Round < 2; ++Round) {  // the second reuses the folder and saves over
    CreateStartShortcuts("Velmora第12版", "Velmora");
    for (const char* Name : {"home/Desktop/Velmora第12版.desktop",
                             "home/.local/share/applications/Velmora第12版/Velmora第12版.desktop"}) {
      const std::string Entry = ReadFile(Tmp.File(Name));
      EXPECT_EQ(EntryValue(Entry, "Exec"), Exe) << Name;
      EXPECT_EQ(EntryValue(Entry, "Name"), "Velmora第12版") << Name;
      EXPECT_EQ(EntryValue(Entry, "Comment"), "Velmora") << Name;
      EXPECT_EQ(EntryValue(Entry, "Terminal"), "false") << Name;
    }
  }
}

TEST(CreateStartShortcuts, MenuEntryOnAFreshAccountWithoutApplicationsFolder)
{
  struct {
    const char* Label;
    std::optional<std::string> DataHome;  // "@" stands for the temporary directory
    const char* MadeFolders;               // below the temporary directory, each 0700
  } const Cases[] = {
    {"default data home", std::nullopt, "home/.local|home/.local/share|home/.local/share/applications"},
    {"own data home", "@data/deep", "data|data/deep|data/deep/applications"},
  };
  for (const auto& Case : Cases) {
    TTempDir Tmp;
    const TFakeHome Home(Tmp.Dir() + "home", false);
    TEnvOverride Env;
    if (Case.DataHome)
      Env.Set("XDG_DATA_HOME", ReplaceAll(*Case.DataHome, "@", Tmp.Dir()));
    // With the folder already there, the modes checked below would not be those of folders the
    // call made.
    ASSERT_FALSE(std::filesystem::exists(GetProgramsDir())) << Case.Label;

    CreateStartShortcuts("Velmora第12版", "Velmora", "io.velmora.Velmora");
    const std::string Menu = GetProgramsDir() + "Velmora第12版/Velmora第12版.desktop";
    const std::string Entry = ReadFile(Menu);
    EXPECT_EQ(EntryValue(Entry, "Icon"), "io.velmora.Velmora") << Case.Label;
    EXPECT_EQ(EntryValue(Entry, "Terminal"), "false") << Case.Label;
    std::string Folders = Case.MadeFolders;
    // Removes the temporary directory from the front, leaving home/.local/share/applications/ in
    // the first case, and adds the shortcut's own folder to the list.
    Folders += "|" + GetProgramsDir().substr(Tmp.Dir().size()) + "Velmora第12版";
    // Walks the parts between the bars. In "a|bc" At goes 0, 2, 5 and stops past the size of 4.
    // The last part has no bar, so min turns npos into the size; npos + 1 would wrap to 0 and
    // start over.
    for (size_t At = 0; At <= Folders.size();) {
      size_t Bar = std::min(Folders.find('|', At), Folders.size());
      const std::string Folder = Tmp.File(Folders.substr(At, Bar - At));
      struct stat St {};
      ASSERT_EQ(::stat(Folder.c_str(), &St), 0) << Case.Label << ": " << Folder;
      // The mask leaves out setgid, which a folder may inherit from its parent.
      EXPECT_EQ(St.st_mode & 0777, 0700u) << Case.Label << ": " << Folder;
      At = Bar + 1;
    }
  }
}

TEST(CreateStartShortcuts, WithoutMenuEntryOnlyTheDesktopOne)
{
  TTempDir Tmp;
  const TFakeHome Home(Tmp.Dir() + "home", false);
  CreateStartShortcuts("Velmora第12版", "Velmora", "io.velmora.Velmora", false);
  EXPECT_TRUE(FileExists(Tmp.File("home/Desktop/Velmora第12版.desktop")));
  // Nothing of the menu path may appear, not even its folders.
  EXPECT_FALSE(std::filesystem::exists(Tmp.File("home/.local")));
}

} // namespace
