/*
 * Checks the worker's status texts as a table, where each row pairs a text with its exact wording
 * and with the kind that KindOf must read back from the text alone.
 */
#include "search/workertexts.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(WorkerTexts, TextsAndTheirKinds)
{
  struct TCase {
    std::string Text;
    std::string Expected;  // empty: a text from elsewhere, kept as it is
    TWorkerTextKind Kind;
  } Cases[] = {
    {ReceivedText(0), "取得0字节", TWorkerTextKind::ByteCount},
    {ReceivedText(307201), "取得307201字节", TWorkerTextKind::ByteCount},
    {ReceivedOfText(12, 300), "已取12字节/共300字节", TWorkerTextKind::ByteCount},
    {PageSizeText(5), "网页大小:5字节", TWorkerTextKind::Transfer},
    {TransferEndText(), "取毕", TWorkerTextKind::Transfer},
    {RetryText(), "5秒种后再试一次", TWorkerTextKind::Other},
    // The client's own status texts and errors.
    {"正在连接： 93.184.216.34.", "", TWorkerTextKind::Other},
    {"404 Not Found", "", TWorkerTextKind::Other},
    {"取毕了", "", TWorkerTextKind::Other},
    {"", "", TWorkerTextKind::Other},
  };
  for (const TCase& Case : Cases) {
    // Texts from elsewhere have no wording to compare, so their rows test only the kind; 取毕了 shows
    // that a text merely beginning with 取毕 is not a Transfer.
    if (!Case.Expected.empty()) {
      EXPECT_EQ(Case.Text, Case.Expected);
    }
    EXPECT_EQ(KindOf(Case.Text), Case.Kind) << Case.Text;
  }
}

} // namespace
