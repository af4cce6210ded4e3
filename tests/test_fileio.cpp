#include "platform/fileio.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/tempdir.h"

namespace {

std::string AllBytes()
{
  std::string Text;
  for (int Round = 0; Round < 3; ++Round)
    for (int B = 0; B < 256; ++B)
      Text += static_cast<char>(B);
  return Text;
}

TEST(TextFiles, RoundTripEveryByteAndReplace)
{
  TTempDir Tmp;
  const std::string Name = Tmp.File("ORQ0.htm");
  SaveTextFile("old content that is longer", Name);
  const std::string Text = AllBytes();
  SaveTextFile(Text, Name);
  EXPECT_EQ(LoadTextFile(Name), Text + "\r\n");

  SaveTextFile("", Name);
  EXPECT_EQ(LoadTextFile(Name), "\r\n");
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Tmp.Dir()), {}), 1);
}

TEST(TextFiles, MissingFileOrDirectoryReadsEmpty)
{
  TTempDir Tmp;
  EXPECT_EQ(LoadTextFile(Tmp.File("missing.htm")), "");
  EXPECT_EQ(LoadTextFile(Tmp.Dir()), "");

  // A file that comes and goes while it is read is missing or read, never an error: a file
  // created just after the open found nothing must not be reported with the open's ENOENT.
  const std::string Flicker = Tmp.File("flicker.txt");
  std::atomic<bool> Done{false};
  std::thread Writer([&] {
    while (!Done) {
      ::close(::open(Flicker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      ::unlink(Flicker.c_str());
    }
  });
  int Errors = 0;
  std::string Error;
  for (int I = 0; I < 10000; ++I) {
    try {
      LoadTextFile(Flicker);
    } catch (const EInOutError& E) {
      ++Errors;
      Error = E.what();
    }
  }
  Done = true;
  Writer.join();
  EXPECT_EQ(Errors, 0) << Error;
}

// A file read in blocks keeps to its size bound: one of exactly the bound is read whole, block
// by block; one longer is refused at the open; one whose size the system does not tell (of
// /proc) is refused once its blocks pass the bound; a missing one is not found.
TEST(FileBlocks, KeepToTheSizeBound)
{
  TTempDir Tmp;
  std::string Big(2 * TFileBlocks::BlockSize + 5, 'x');
  for (size_t I = 0; I < Big.size(); I += 4099)
    Big[I] = static_cast<char>('a' + I % 26);
  ReplaceFile(Tmp.File("big.htm"), Big);
  enum TOutcome { Whole, RefusedAtOpen, RefusedWhileRead, NotFound };
  const struct {
    const char* Name;
    std::string File;
    uint64_t Max;
    TOutcome Outcome;
  } Rows[] = {
    {"exactly the bound", Tmp.File("big.htm"), Big.size(), Whole},
    {"a byte over", Tmp.File("big.htm"), Big.size() - 1, RefusedAtOpen},
    {"no size told", "/proc/self/status", 10, RefusedWhileRead},
    {"missing", Tmp.File("missing.htm"), 10, NotFound},
    {"a folder", Tmp.Dir(), 10, NotFound},
  };
  for (const auto& Row : Rows) {
    std::unique_ptr<TFileBlocks> Blocks;
    try {
      Blocks = std::make_unique<TFileBlocks>(Row.File, Row.Max);
    } catch (const EInOutError& E) {
      EXPECT_EQ(Row.Outcome, RefusedAtOpen) << Row.Name << ": " << E.what();
      EXPECT_EQ(E.ErrorCode(), EFBIG) << Row.Name;
      continue;
    }
    EXPECT_NE(Row.Outcome, RefusedAtOpen) << Row.Name;
    EXPECT_EQ(Blocks->Found(), Row.Outcome != NotFound) << Row.Name;
    std::string Read;
    size_t Count = 0;
    try {
      for (std::string_view Block = Blocks->Next(); !Block.empty(); Block = Blocks->Next(), ++Count)
        Read += Block;
      EXPECT_TRUE(Row.Outcome == Whole || Row.Outcome == NotFound) << Row.Name;
    } catch (const EInOutError& E) {
      EXPECT_EQ(Row.Outcome, RefusedWhileRead) << Row.Name << ": " << E.what();
      EXPECT_EQ(E.ErrorCode(), EFBIG) << Row.Name;
    }
    if (Row.Outcome == Whole) {
      EXPECT_TRUE(Read == Big) << Row.Name << ": " << Read.size() << " bytes read";
      EXPECT_EQ(Count, 3u) << Row.Name;
    }
  }
}

TEST(TextFiles, FailuresNameTheSystemReason)
{
  TTempDir Tmp;
  // A socket exists but cannot be opened as a file, even by root.
  const std::string SocketName = Tmp.File("sock");
  int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un Addr{};
  Addr.sun_family = AF_UNIX;
  std::strncpy(Addr.sun_path, SocketName.c_str(), sizeof(Addr.sun_path) - 1);
  ASSERT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)), 0);
  try {
    LoadTextFile(SocketName);
    ADD_FAILURE() << "no error for a socket";
  } catch (const EInOutError& E) {
    EXPECT_NE(std::string(E.what()).find(SocketName), std::string::npos) << E.what();
    EXPECT_NE(std::string(E.what()).find(std::strerror(ENXIO)), std::string::npos) << E.what();
  }
  ::close(Fd);

  // Opens, then fails to read.
  EXPECT_THROW(LoadTextFile("/proc/self/mem"), EInOutError);
  // The directory is never created for a page.
  EXPECT_THROW(SaveTextFile("x", Tmp.File("no-such-dir/ORQ1.htm")), EInOutError);

  // A page that cannot take the place of what holds its name leaves no temporary file.
  std::filesystem::create_directories(Tmp.File("ORQ2.htm/inside"));
  EXPECT_THROW(SaveTextFile("x", Tmp.File("ORQ2.htm")), EInOutError);
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Tmp.Dir()))
    Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"ORQ2.htm", "sock"}));
}

// The check before a long job fails where the file could not be replaced, and leaves the
// folder as it was where it could.
TEST(TextFiles, CheckReplaceableLeavesNothing)
{
  TTempDir Tmp;
  SaveTextFile("old", Tmp.File("r.csv"));
  CheckReplaceable(Tmp.File("r.csv"));
  CheckReplaceable(Tmp.File("new.csv"));
  EXPECT_EQ(LoadTextFile(Tmp.File("r.csv")), "old\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Tmp.Dir()), {}), 1);
  EXPECT_THROW(CheckReplaceable(Tmp.File("no-such-dir/r.csv")), EInOutError);
  EXPECT_THROW(CheckReplaceable("/proc/r.csv"), EInOutError);
  EXPECT_THROW(CheckReplaceable(Tmp.File(std::string(250, 'r'))), EInOutError);
}

} // namespace
