#pragma once

// One import of sites from saved pages: a job with a beginning, progress and an end. It owns
// the reader chain of its files, in the order given: each file read block by block
// (platform/fileio), turned from what a browser saved into its HTML (search/savedpage) and
// scanned for link targets (search/pagetext); every target that begins with "http:" goes to
// the sink, lower-cased.
//
// The job never runs an event loop of its own. Start() does the first slice of the work at
// once; a slice reads blocks until it has read ASliceBytes (opening a file counts as 64 KB)
// and, when more is left, hands the next slice to the poster, which runs it on a later turn of
// the caller's event loop. Between two slices anything may run: commands, workers' ends, Stop(), the job's
// destruction. The sink hears of the slices' ends (Progress) and of the end (ImportEnded).
//
// Main thread (the thread whose event loop the poster feeds) only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the job reads a file through: its bytes, block after block.
class TBlockSource {
public:
  virtual ~TBlockSource() = default;
  // The next block, valid until the next call; empty at the end. Throws EInOutError when the
  // file cannot be read on, EFBIG once it is longer than TSiteImport::MaxImportSize.
  virtual std::string_view Next() = 0;
};

// Opens AFile for the job: nullptr when no file of that name exists. Throws EInOutError for
// one that cannot be opened or is longer than TSiteImport::MaxImportSize.
using TOpenSource = std::function<std::unique_ptr<TBlockSource>(const std::string& AFile)>;
// The file itself, read in blocks of TFileBlocks::BlockSize.
std::unique_ptr<TBlockSource> OpenFileSource(const std::string& AFile);

// How an import ended, whole or cut short by an error.
struct TImportEnd {
  uint64_t Sites = 0;  // sites handed to the sink
  // The words for each file that gave no site ("没有导入站点:FILE (reason)") or left out links
  // too long to be sites ("已跳过过长的链接(超过2MB)3个:FILE"), in file order.
  std::vector<std::string> Words;
  // What ended the import before the end of its last file, in words for the user ("" when
  // every file was read): a file that cannot be read, or one longer than MaxImportSize. The
  // sites found before it stay handed on; the files after it are not read.
  std::string Error;
};

class TImportSink {
public:
  virtual ~TImportSink() = default;

  // AFile, as the job was given it, is opened now.
  virtual void FileStarted(const std::string& AFile) = 0;
  // A site, lower-cased.
  virtual void SiteFound(std::string ASite) = 0;
  // A slice has ended and the next waits for a later turn: what was handed on may be shown.
  virtual void Progress() = 0;
  // The job is over; nothing follows. Not called for a job that was stopped.
  virtual void ImportEnded(const TImportEnd& AEnd) = 0;
};

// The sink may stop or destroy the job from any of its calls; what the job had not handed on
// yet then goes nowhere.
class TSiteImport {
public:
  // Runs AStep on a later turn of the event loop.
  using TPost = std::function<void(std::function<void()> AStep)>;

  // A file longer than this is no saved page (the largest, MHTML with its pictures inside, stay
  // far below it): the import ends with an error rather than reading on.
  static constexpr uint64_t MaxImportSize = uint64_t{1} << 30;
  // What one slice reads: about 3 ms of work on a page of nothing but links (30,000 of them),
  // well inside a frame, and few enough turns that the turns themselves cost nothing to speak
  // of (1 MB slices made a million-site import 5% slower in the window; 4 MB ones 7 ms long).
  static constexpr uint64_t SliceBytes = uint64_t{1} << 21;

  TSiteImport(std::vector<std::string> AFiles, TImportSink& ASink, TPost APost,
              TOpenSource AOpen = OpenFileSource, uint64_t ASliceBytes = SliceBytes);
  // Stops the job.
  ~TSiteImport();
  TSiteImport(const TSiteImport&) = delete;
  TSiteImport& operator=(const TSiteImport&) = delete;

  // Runs the first slice now. Once only.
  void Start();
  // Ends the job where it stands: the sink hears nothing more, a slice posted does nothing.
  void Stop();

  // Started, and neither ended nor stopped.
  bool UnderWay() const;
  const std::vector<std::string>& Files() const;
  // The file being read, "" when none is.
  const std::string& File() const;

private:
  struct TImpl;
  std::shared_ptr<TImpl> FImpl;
};

// The import's words on the status line.
std::string ReadingFileText(const std::string& AFile);    // "正在提取文件:..."
std::string ImportStoppedText(const std::string& AFile);  // "已停止导入:..."
// AFile added no site, for AReason.
std::string NoSitesText(const std::string& AFile, const std::string& AReason);
inline const char* const NoSuchFileReason = "文件不存在";
inline const char* const NoHrefReason = "没有链接(\"href=\")";
inline const char* const NoHttpReason = "有链接, 但没有一个以\"http:\"开头";
// Every http: link of the file was longer than MaxTargetLength: "以"http:"开头的链接都过长(超过2MB)".
std::string LongLinksReason();
// AFile gave sites, but ACount of its http: links were too long to be: "已跳过过长的链接(超过2MB)3个:...".
std::string LongLinksText(const std::string& AFile, uint64_t ACount);
