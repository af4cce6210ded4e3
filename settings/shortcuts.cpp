#include "settings/shortcuts.h"

#include <stdexcept>
#include <string_view>

#include "platform/bytetext.h"
#include "platform/fileio.h"
#include "platform/programfile.h"
#include "platform/textcode.h"
#include "platform/xdgdirs.h"

namespace {

std::string WithFinalSlash(std::string APath)
{
  if (!APath.empty() && APath.back() != '/')
    APath += '/';
  return APath;
}

// The text from the last "." after the last "/", or "" when there is none.
std::string Extension(const std::string& AFileName)
{
  size_t Dot = AFileName.rfind('.');
  size_t Slash = AFileName.rfind('/');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash))
    return "";
  return AFileName.substr(Dot);
}

// The escapes every string value of a desktop entry needs, so that no value can end its line
// or lose a leading blank.
std::string EscapeValue(std::string_view AText)
{
  std::string Out;
  for (size_t I = 0; I < AText.size(); ++I) {
    switch (AText[I]) {
    case '\\': Out += "\\\\"; break;
    case '\n': Out += "\\n"; break;
    case '\t': Out += "\\t"; break;
    case '\r': Out += "\\r"; break;
    case ' ': Out += I == 0 ? "\\s" : " "; break;
    default: Out += AText[I];
    }
  }
  return Out;
}

// One argument of an Exec line: quoted when it holds a reserved character, "%" doubled so that
// it is no field code.
std::string QuoteArgument(std::string_view AArg)
{
  constexpr std::string_view Reserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool Quote = AArg.empty() || AArg.find_first_of(Reserved) != std::string_view::npos;
  std::string Out;
  if (Quote)
    Out += '"';
  for (char C : AArg) {
    if (Quote && (C == '"' || C == '`' || C == '$' || C == '\\'))
      Out += '\\';
    Out += C;
    if (C == '%')
      Out += '%';
  }
  if (Quote)
    Out += '"';
  return Out;
}

// False when AText holds a byte that no desktop entry value can hold, escaped or not: a control
// byte without an escape of its own, or a byte that is not part of UTF-8 (launchers and the
// validator read values as UTF-8). AShown is AText with each such byte as %XX.
bool WritableValue(std::string_view AText, std::string& AShown)
{
  bool Writable = true;
  AShown.clear();
  for (size_t At = 0; At < AText.size();) {
    const auto C = static_cast<unsigned char>(AText[At]);
    const bool Control = (C < 0x20 && C != '\n' && C != '\t' && C != '\r') || C == 0x7F;
    const size_t Length = Control ? 0 : Utf8SequenceAt(AText, At);
    if (Length == 0) {
      AppendPercentByte(AShown, C);
      Writable = false;
      ++At;
    } else {
      AShown.append(AText, At, Length);
      At += Length;
    }
  }
  return Writable;
}

std::string ExecLine(const std::string& ATarget, const std::vector<std::string>& AArgs)
{
  std::string Line = QuoteArgument(ATarget);
  for (const std::string& Arg : AArgs)
    Line += " " + QuoteArgument(Arg);
  return EscapeValue(Line);
}

} // namespace

std::string GetDesktopDir()
{
  return WithFinalSlash(XdgDesktopDir());
}

std::string GetProgramsDir()
{
  std::string Data = XdgDataHome();
  return Data.empty() ? std::string() : WithFinalSlash(Data + "/applications");
}

void CreateShortcut(const std::string& ATarget, const std::vector<std::string>& AArgs,
                    const std::string& ALinkFile, const std::string& ADescription,
                    const std::string& AIcon)
{
  if (!SameText(Extension(ALinkFile), ".desktop"))
    throw std::runtime_error("快捷方式的扩展名必须是'LNK'!");

  const size_t Slash = ALinkFile.rfind('/');
  std::string Name = Slash == std::string::npos ? ALinkFile : ALinkFile.substr(Slash + 1);
  Name.erase(Name.rfind('.'));
  const size_t TargetSlash = ATarget.rfind('/');

  std::vector<std::string_view> Values{Name, ATarget, ADescription, AIcon};
  Values.insert(Values.end(), AArgs.begin(), AArgs.end());
  for (std::string_view Value : Values)
    if (std::string Shown; !WritableValue(Value, Shown))
      throw std::runtime_error(UnwritableShortcutText + Shown);

  std::string Entry = "[Desktop Entry]\nType=Application\n";
  Entry += "Name=" + EscapeValue(Name) + "\n";
  Entry += "Exec=" + ExecLine(ATarget, AArgs) + "\n";
  if (TargetSlash != std::string::npos)
    Entry += "Path=" + EscapeValue(ATarget.substr(0, TargetSlash + 1)) + "\n";
  Entry += "Comment=" + EscapeValue(ADescription) + "\n";
  if (!AIcon.empty())
    Entry += "Icon=" + EscapeValue(AIcon) + "\n";
  Entry += "Terminal=false\n";
  try {
    // Launchers want an entry outside their own folders to be executable.
    ReplaceFile(ALinkFile, Entry, 0755);
  } catch (const EInOutError&) {
    // a shortcut that cannot be written is left out
  }
}

void CreateStartShortcuts(const std::string& AName, const std::string& ADescription,
                          const std::string& AIcon, bool AMenuEntry)
{
  const std::string Target = ProgramFile();
  CreateShortcut(Target, {}, GetDesktopDir() + AName + ".desktop", ADescription, AIcon);
  if (!AMenuEntry)
    return;

  const std::string Folder = GetProgramsDir() + AName;
  // A fresh account often has no applications folder yet. When the folder cannot be made, the
  // save into it fails without a word.
  if (!DirectoryExists(Folder))
    CreateXdgDirectory(Folder);
  CreateShortcut(Target, {}, Folder + "/" + AName + ".desktop", ADescription, AIcon);
}
