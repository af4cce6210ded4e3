/*
 * Builds the Chinese texts of a worker's status line and sorts a shown text back into its kind by
 * its opening words. Builders and KindOf draw on the same constants, so both follow a change of
 * wording.
 */
#include "search/workertexts.h"

namespace {

constexpr std::string_view RetryWords = "5秒种后再试一次";
constexpr std::string_view PageSizeWords = "网页大小:";
constexpr std::string_view ReceivedWords = "取得";
constexpr std::string_view ReceivedOfWords = "已取";
constexpr std::string_view OfWords = "字节/共";
constexpr std::string_view BytesWord = "字节";
constexpr std::string_view TransferEndWords = "取毕";

} // namespace

std::string RetryText()
{
  return std::string(RetryWords);
}

std::string PageSizeText(int64_t ASize)
{
  return std::string(PageSizeWords) + std::to_string(ASize) + std::string(BytesWord);
}

std::string ReceivedText(int64_t ACount)
{
  return std::string(ReceivedWords) + std::to_string(ACount) + std::string(BytesWord);
}

std::string ReceivedOfText(int64_t ACount, int32_t AMax)
{
  return std::string(ReceivedOfWords) + std::to_string(ACount) + std::string(OfWords) + std::to_string(AMax) +
         std::string(BytesWord);
}

std::string TransferEndText()
{
  return std::string(TransferEndWords);
}

TWorkerTextKind KindOf(std::string_view AText)
{
  // Neither opening is a prefix of the other, so both are tested: "取得5字节" and "已取5字节/共9字节" are
  // both byte counts.
  if (AText.starts_with(ReceivedOfWords) || AText.starts_with(ReceivedWords))
    return TWorkerTextKind::ByteCount;
  // The size text is matched by its start because digits follow; the end text carries no number
  // and must match whole.
  if (AText.starts_with(PageSizeWords) || AText == TransferEndWords)
    return TWorkerTextKind::Transfer;
  return TWorkerTextKind::Other;
}
