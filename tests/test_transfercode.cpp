#include "platform/transfercode.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/decoderrun.h"

namespace {

struct TCase {
  const char* Name;
  const char* Code;  // the Content-Transfer-Encoding
  std::string In;
  std::string Out;
};

const TCase Cases[] = {
  {"identity keeps every byte", "8bit", std::string("a=3D\r\n\0\xFF", 8), std::string("a=3D\r\n\0\xFF", 8)},
  {"identity by any case of its name", "BINARY", "=41", "=41"},
  {"qp escapes in either case", "quoted-printable", "a=3Db=3d=C4=e3", "a=b=\xC4\xE3"},
  {"qp soft breaks after CR LF, LF and blanks", "quoted-printable", "a=\r\nb=\nc= \t\r\nd", "abcd"},
  {"qp line breaks of the text stay", "quoted-printable", "a\r\nb\n", "a\r\nb\n"},
  {"qp = before no escape stands for itself", "quoted-printable", "=ZZ=4Z=\rX= x", "=ZZ=4Z=\rX= x"},
  {"qp a second = reads again", "quoted-printable", "=4=\n=4=41", "=4=4A"},
  {"qp cut short by the end", "quoted-printable", "a=4", "a=4"},
  {"qp = at the end", "quoted-printable", "a=", "a="},
  {"qp = CR at the end", "quoted-printable", "a=\r", "a=\r"},
  {"qp blanks past the slack", "quoted-printable", "=" + std::string(80, ' ') + "x", "=" + std::string(80, ' ') + "x"},
  {"qp blanks within the slack", "quoted-printable", "=" + std::string(79, ' ') + "\r\nx", "x"},
  {"base64 with line breaks", "Base64", "aGVs\r\nbG8s\nIHdv cmxk", "hello, world"},
  {"base64 padding ends a group", "base64", "YQ==YmM=", "abc"},
  {"base64 URL-safe alphabet", "base64", "-_-_", "\xFB\xFF\xBF"},
  {"base64 bytes outside the alphabet skipped", "base64", std::string("Y\0W*J\xFFj", 8), "abc"},
  {"base64 bits left at the end dropped", "base64", "YWJ", "ab"},
  {"base64 empty", "base64", "", ""},
};

TEST(TransferCode, TableWholeAndBytewise)
{
  for (const TCase& Case : Cases) {
    const auto Whole = TransferDecoder(Case.Code);
    const auto Bytewise = TransferDecoder(Case.Code);
    ASSERT_TRUE(Whole && Bytewise) << Case.Name;
    EXPECT_EQ(DecodeWhole(*Whole, Case.In), Case.Out) << Case.Name << " whole";
    EXPECT_EQ(DecodeBytewise(*Bytewise, Case.In), Case.Out) << Case.Name << " byte by byte";
  }
}

TEST(TransferCode, NamesNotKnown)
{
  for (const char* Name : {"", "x-uuencode", "base-64", "7bits", "quoted-printable "})
    EXPECT_EQ(TransferDecoder(Name), nullptr) << Name;
}

} // namespace
