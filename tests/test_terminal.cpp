#include "headless/terminal.h"

#include <functional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "headless/headlessview.h"
#include "platform/fileio.h"
#include "search/workertexts.h"
#include "tests/tempdir.h"

namespace {

// What a terminal would obey or draw in another order is shown as %XX, byte by byte; what it
// shows as it stands stays.
TEST(TerminalText, EscapesWhatATerminalObeys)
{
  struct TCase {
    const char* Name;
    std::string_view Text;
    bool Message;
    std::string_view Shown;
  } Cases[] = {
    {"plain", "http://a.test/x", false, "http://a.test/x"},
    {"Chinese kept", "正在提取文件:a.htm", true, "正在提取文件:a.htm"},
    {"ESC title", "a\x1b]0;x\x07" "b", false, "a%1B]0;x%07b"},
    {"DEL and line feed", "a\x7f\n", true, "a%7F%0A"},
    {"message line break", "Socket 错误: # 111\r\nConnection refused.", true,
     "Socket 错误: # 111 Connection refused."},
    {"address line break", "a\r\nb", false, "a%0D%0Ab"},
    // C1 controls as UTF-8: CSI (U+009B) clears a screen as ESC [ does; NEL is a line break.
    {"C1 CSI", "a\xC2\x9B" "2J", true, "a%C2%9B2J"},
    {"C1 first and last", "\xC2\x80\xC2\x9F", false, "%C2%80%C2%9F"},
    {"after C1", "\xC2\xA0\xC2\xA9", false, "\xC2\xA0\xC2\xA9"},
    // Bidirectional controls turn what follows them around: "moc.a" reads as "a.com".
    {"RLO", "http://x.test/\xE2\x80\xAEmoc.a", false, "http://x.test/%E2%80%AEmoc.a"},
    {"embeddings and PDF", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", true,
     "%E2%80%AA%E2%80%AB%E2%80%AC%E2%80%AD"},
    {"isolates", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", false,
     "%E2%81%A6%E2%81%A7%E2%81%A8%E2%81%A9"},
    {"marks", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", true, "%E2%80%8E%E2%80%8F%D8%9C"},
    {"next to the bidi controls", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B", true,
     "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B"},
    // Bytes that are no UTF-8, and an address that is not UTF-8 throughout (from a GBK page).
    {"broken UTF-8", "\xE2\x80", true, "%E2%80"},
    {"GBK address", "http://\xD6\xD0.test/中", false, "http://%D6%D0.test/%E4%B8%AD"},
    // 這網 in GBK: their second bytes "@" and "W" are part of them, written as %XX too.
    {"GBK address read by its characters", "http://\xDF\x40\xBE\x57.tw/", false, "http://%DF%40%BE%57.tw/"},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TerminalText(Case.Text, Case.Message), Case.Shown) << Case.Name;
}

// What AWrite writes on stderr.
std::string Stderr(const std::function<void()>& AWrite)
{
  TTempDir Tmp;
  const int File = ::open(Tmp.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int Saved = ::dup(STDERR_FILENO);
  ::dup2(File, STDERR_FILENO);
  AWrite();
  ::dup2(Saved, STDERR_FILENO);
  ::close(Saved);
  ::close(File);
  return LoadTextFile(Tmp.File("err"));
}

// A transfer's texts that came within a second of the last one shown are held; the next other
// text brings out the newest count, then the transfer's end, then itself.
TEST(HeadlessLine, HeldTransferTextsComeOutCountFirst)
{
  THeadlessLine Line;
  Line.SetSlot(2);
  const std::string Err = Stderr([&] {
    Line.SetText(PageSizeText(10));
    Line.SetText(ReceivedOfText(4, 10));
    Line.SetText(ReceivedOfText(10, 10));
    Line.SetText(TransferEndText());
    Line.SetText("没有连接.");
  });
  EXPECT_EQ(Err, "线程3: " + PageSizeText(10) + "\n线程3: " + ReceivedOfText(10, 10) + "\n线程3: " +
                   TransferEndText() + "\n线程3: 没有连接.\n");
}

} // namespace
