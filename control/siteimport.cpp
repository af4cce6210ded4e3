#include "control/siteimport.h"

#include <cerrno>
#include <exception>
#include <string_view>
#include <utility>

#include "platform/fileio.h"
#include "search/pagetext.h"
#include "search/savedpage.h"

namespace {

std::string TooLongText(const std::string& AFile)
{
  return EInOutError(AFile, "超过 " + std::to_string(TSiteImport::MaxImportSize >> 20) +
                              " MB, 不是保存的网页, 不再读下去", EFBIG).what();
}

class TFileSource : public TBlockSource {
public:
  explicit TFileSource(const std::string& AFile) : FBlocks(AFile, TSiteImport::MaxImportSize) {}
  bool Found() const { return FBlocks.Found(); }
  std::string_view Next() override { return FBlocks.Next(); }

private:
  TFileBlocks FBlocks;
};

} // namespace

std::unique_ptr<TBlockSource> OpenFileSource(const std::string& AFile)
{
  auto Source = std::make_unique<TFileSource>(AFile);
  if (!Source->Found())
    return nullptr;
  return Source;
}

struct TSiteImport::TImpl : std::enable_shared_from_this<TImpl> {
  // The reader chain of the file being read: blocks, then its HTML, then its links.
  struct TFileRead {
    TFileRead(const std::string& AName, std::unique_ptr<TBlockSource> ABlocks, TImpl& AJob)
      : Name(AName), Blocks(std::move(ABlocks)),
        Scanner([this, &AJob](std::string_view ATarget) { AJob.Found(*this, ATarget); }),
        Page([this](std::string_view AText) { Scanner.Feed(AText); }, [this] { Scanner.Finish(); })
    {
    }
    const std::string& Name;
    const std::unique_ptr<TBlockSource> Blocks;
    TLinkScanner Scanner;
    TSavedPage Page;
    uint64_t Sites = 0;
  };

  TImpl(std::vector<std::string> AFiles, TImportSink& ASink, TPost APost, TOpenSource AOpen, uint64_t ASliceBytes)
    : Files(std::move(AFiles)), Sink(ASink), Post(std::move(APost)), Open(std::move(AOpen)), SliceBytes(ASliceBytes)
  {
  }

  void Found(TFileRead& ARead, std::string_view ATarget)
  {
    if (Stopped)
      return;
    Sink.SiteFound(LowerCaseTarget(ATarget));
    ++ARead.Sites;
    ++End.Sites;
  }

  // The word for a file that gave no site or left links out, once it has been read whole.
  void FileEnded()
  {
    Reading->Page.Finish();
    const TLinkScanner& Scanner = Reading->Scanner;
    if (Reading->Sites == 0 && !Stopped) {
      const std::string& NotRead = Reading->Page.NotRead();
      End.Words.push_back(NoSitesText(Reading->Name, !NotRead.empty()      ? NotRead
                                                     : Scanner.TooLong() > 0 ? LongLinksReason()
                                                     : Scanner.Links() == 0  ? NoHrefReason
                                                                             : NoHttpReason));
    } else if (Scanner.TooLong() > 0 && !Stopped) {
      End.Words.push_back(LongLinksText(Reading->Name, Scanner.TooLong()));
    }
    Reading.reset();
  }

  // One slice of the work; true when more is left.
  bool Slice()
  {
    uint64_t Read = 0;
    while (!Stopped && Read < SliceBytes) {
      if (!Reading) {
        if (Next == Files.size())
          return false;
        const std::string& Name = Files[Next++];
        Sink.FileStarted(Name);
        if (Stopped)
          return false;
        Read += TFileBlocks::BlockSize;
        std::unique_ptr<TBlockSource> Blocks = Open(Name);
        if (Blocks)
          Reading = std::make_unique<TFileRead>(Name, std::move(Blocks), *this);
        else
          End.Words.push_back(NoSitesText(Name, NoSuchFileReason));
        continue;
      }
      const std::string_view Block = Reading->Blocks->Next();
      if (Block.empty()) {
        FileEnded();
        continue;
      }
      Read += Block.size();
      Reading->Page.Feed(Block);
    }
    return !Stopped;
  }

  // Runs a slice and then either posts the next or ends the job. The caller holds the job
  // alive: the sink may drop it from any of its calls.
  void Turn()
  {
    bool More = false;
    try {
      More = Slice();
    } catch (const EInOutError& E) {
      // The file opened last is the one at fault.
      End.Error = E.ErrorCode() == EFBIG ? TooLongText(Files[Next - 1]) : E.what();
    } catch (const std::exception& E) {
      End.Error = E.what();
    }
    if (Stopped)
      return;
    if (More) {
      Sink.Progress();
      if (!Stopped)
        Post([Job = weak_from_this()] {
          if (const std::shared_ptr<TImpl> Held = Job.lock())
            Held->Turn();
        });
      return;
    }
    Ended = true;
    // Closed before the sink hears of the end: the sink may start another import on it.
    Reading.reset();
    Sink.ImportEnded(End);
  }

  const std::vector<std::string> Files;
  TImportSink& Sink;
  const TPost Post;
  const TOpenSource Open;
  const uint64_t SliceBytes;
  size_t Next = 0;  // the file to open next
  std::unique_ptr<TFileRead> Reading;
  TImportEnd End;
  bool Started = false;
  bool Ended = false;
  bool Stopped = false;
};

TSiteImport::TSiteImport(std::vector<std::string> AFiles, TImportSink& ASink, TPost APost, TOpenSource AOpen,
                         uint64_t ASliceBytes)
  : FImpl(std::make_shared<TImpl>(std::move(AFiles), ASink, std::move(APost), std::move(AOpen), ASliceBytes))
{
}

TSiteImport::~TSiteImport()
{
  Stop();
}

void TSiteImport::Start()
{
  if (FImpl->Started)
    return;
  FImpl->Started = true;
  // Held here: the sink may destroy this object during the slice.
  const std::shared_ptr<TImpl> Held = FImpl;
  Held->Turn();
}

void TSiteImport::Stop()
{
  FImpl->Stopped = true;
}

bool TSiteImport::UnderWay() const
{
  return FImpl->Started && !FImpl->Ended && !FImpl->Stopped;
}

const std::vector<std::string>& TSiteImport::Files() const
{
  return FImpl->Files;
}

const std::string& TSiteImport::File() const
{
  static const std::string None;
  return FImpl->Reading ? FImpl->Reading->Name : None;
}

std::string ReadingFileText(const std::string& AFile)
{
  return "正在提取文件:" + AFile;
}

std::string ImportStoppedText(const std::string& AFile)
{
  return "已停止导入:" + AFile;
}

std::string NoSitesText(const std::string& AFile, const std::string& AReason)
{
  return "没有导入站点:" + AFile + " (" + AReason + ")";
}

namespace {

// "(超过2MB)"
std::string BeyondTheBound()
{
  return "(超过" + std::to_string(MaxTargetLength >> 20) + "MB)";
}

} // namespace

std::string LongLinksReason()
{
  return "以\"http:\"开头的链接都过长" + BeyondTheBound();
}

std::string LongLinksText(const std::string& AFile, uint64_t ACount)
{
  return "已跳过过长的链接" + BeyondTheBound() + std::to_string(ACount) + "个:" + AFile;
}
