#pragma once

// Pages as browsers save them, built from an HTML text: UTF-16 and MHTML (MIME) with its parts
// in quoted-printable or base64, in the forms browsers write.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// AText (UTF-8, characters of the first plane) as UTF-16LE without a byte-order mark.
inline std::string Utf16Le(const std::string& AText)
{
  std::string Result;
  for (size_t I = 0; I < AText.size();) {
    const auto Lead = static_cast<unsigned char>(AText[I]);
    const size_t Length = Lead < 0x80 ? 1 : Lead < 0xE0 ? 2 : 3;
    uint32_t Code = Length == 1 ? Lead : Length == 2 ? (Lead & 0x1Fu) : (Lead & 0x0Fu);
    for (size_t K = 1; K < Length; ++K)
      Code = (Code << 6) | (static_cast<unsigned char>(AText[I + K]) & 0x3Fu);
    Result += static_cast<char>(Code & 0xFF);
    Result += static_cast<char>(Code >> 8);
    I += Length;
  }
  return Result;
}

// Every "=", every byte outside printable ASCII and every line break encoded, lines cut by soft
// breaks at 60 bytes, also inside a word.
inline std::string QuotedPrintable(const std::string& AText)
{
  static const char* const Hex = "0123456789ABCDEF";
  std::string Result;
  size_t Line = 0;
  for (char C : AText) {
    const auto Byte = static_cast<unsigned char>(C);
    std::string Piece = (Byte == '=' || Byte < 0x20 || Byte > 0x7E) ? std::string{'=', Hex[Byte >> 4], Hex[Byte & 15]}
                                                                   : std::string(1, C);
    if (Line + Piece.size() > 60) {
      Result += "=\r\n";
      Line = 0;
    }
    Result += Piece;
    Line += Piece.size();
  }
  return Result;
}

inline std::string Base64(const std::string& AData)
{
  static const char* const Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Result;
  for (size_t I = 0; I < AData.size(); I += 3) {
    uint32_t Bits = 0;
    const size_t N = std::min<size_t>(3, AData.size() - I);
    for (size_t K = 0; K < 3; ++K)
      Bits = (Bits << 8) | (K < N ? static_cast<unsigned char>(AData[I + K]) : 0u);
    for (size_t K = 0; K < 4; ++K)
      Result += K <= N ? Digits[(Bits >> (18 - 6 * K)) & 63] : '=';
    if ((I / 3 + 1) % 19 == 0)
      Result += "\r\n";
  }
  return Result;
}

struct TMimePart {
  std::string Type;      // Content-Type
  std::string Encoding;  // Content-Transfer-Encoding, none when empty
  std::string Body;      // as encoded
};

// A page saved as one file: a multipart/related message, as Chrome writes it; with
// AAlternative, its parts inside a multipart/alternative, as Internet Explorer wrote them.
inline std::string Mhtml(const std::vector<TMimePart>& AParts, bool AAlternative = false)
{
  const std::string Outer = "----MultipartBoundary--x7Q----";
  const std::string Inner = "----=_NextPart_001_0001_01D9";
  std::string Result = "From: <Saved by Blink>\r\n"
                       "Snapshot-Content-Location: http://dir.test/\r\n"
                       "Subject: =?utf-8?Q?=E7=BD=91=E5=9D=80?=\r\n"
                       "MIME-Version: 1.0\r\n"
                       "Content-Type: multipart/related;\r\n"
                       "\ttype=\"text/html\";\r\n"
                       "\tboundary=\"" + Outer + "\"\r\n\r\n";
  const std::string& Boundary = AAlternative ? Inner : Outer;
  if (AAlternative)
    Result += "--" + Outer + "\r\nContent-Type: multipart/alternative;\r\n\tboundary=\"" + Inner + "\"\r\n\r\n"
              "This is a multi-part message in MIME format.\r\n\r\n";
  for (const TMimePart& Part : AParts)
    Result += "--" + Boundary + "\r\nContent-Type: " + Part.Type
              + (Part.Encoding.empty() ? "" : "\r\nContent-Transfer-Encoding: " + Part.Encoding)
              + "\r\nContent-Location: http://dir.test/\r\n\r\n" + Part.Body + "\r\n";
  Result += "--" + Boundary + "--\r\n";
  if (AAlternative)
    Result += "\r\n--" + Outer + "--\r\n";
  return Result;
}
