#include "platform/textcode.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include <iconv.h>

namespace {

constexpr std::string_view ReplacementChar = "\xEF\xBF\xBD";

bool InRange(unsigned char AByte, unsigned char ALow, unsigned char AHigh)
{
  return AByte >= ALow && AByte <= AHigh;
}

// The length of the GB18030 character that begins at APos by its byte pattern (one byte, two
// bytes, or four alternating between lead and digit bytes), 0 when none can begin there.
std::size_t Gb18030SequenceAt(std::string_view AText, std::size_t APos)
{
  const auto At = [&](std::size_t AOffset) {
    return APos + AOffset < AText.size() ? static_cast<unsigned char>(AText[APos + AOffset]) : 0;
  };
  if (At(0) < 0x80 && APos < AText.size())
    return 1;
  if (!InRange(At(0), 0x81, 0xFE))
    return 0;
  if (InRange(At(1), 0x40, 0x7E) || InRange(At(1), 0x80, 0xFE))
    return 2;
  if (InRange(At(1), 0x30, 0x39) && InRange(At(2), 0x81, 0xFE) && InRange(At(3), 0x30, 0x39))
    return 4;
  return 0;
}

// A GB18030 to UTF-8 converter: the one of the calling thread, opened at its first use and kept
// for the thread's life, since opening one costs more than reading a link with it. Every use
// starts from the initial state.
class TGbDecoder {
public:
  TGbDecoder() : FHandle(ThreadHandle()) {}
  TGbDecoder(const TGbDecoder&) = delete;
  TGbDecoder& operator=(const TGbDecoder&) = delete;

  // One whole character (Gb18030SequenceAt's length) in UTF-8, or nullopt when it maps to none.
  std::optional<std::string> Char(std::string_view AChar)
  {
    if (AChar.size() == 1)
      return std::string(AChar);
    if (FHandle == reinterpret_cast<iconv_t>(-1))
      return std::nullopt;
    char In[4];
    AChar.copy(In, sizeof In);
    char Out[8];
    char* InPtr = In;
    char* OutPtr = Out;
    std::size_t InLeft = AChar.size();
    std::size_t OutLeft = sizeof Out;
    ::iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    if (::iconv(FHandle, &InPtr, &InLeft, &OutPtr, &OutLeft) == static_cast<std::size_t>(-1) || InLeft != 0)
      return std::nullopt;
    return std::string(Out, static_cast<std::size_t>(OutPtr - Out));
  }

  // True when the whole of AText reads as GB18030, in one pass of the converter.
  bool Reads(std::string_view AText)
  {
    if (FHandle == reinterpret_cast<iconv_t>(-1))
      return false;
    std::string In(AText);
    char* InPtr = In.data();
    std::size_t InLeft = In.size();
    ::iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    while (InLeft > 0) {
      char Out[256];
      char* OutPtr = Out;
      std::size_t OutLeft = sizeof Out;
      if (::iconv(FHandle, &InPtr, &InLeft, &OutPtr, &OutLeft) == static_cast<std::size_t>(-1) && errno != E2BIG)
        return false;
    }
    return true;
  }

private:
  static iconv_t ThreadHandle()
  {
    struct TKept {
      iconv_t Handle = ::iconv_open("UTF-8", "GB18030");
      ~TKept()
      {
        if (Handle != reinterpret_cast<iconv_t>(-1))
          ::iconv_close(Handle);
      }
    };
    thread_local const TKept Kept;
    return Kept.Handle;
  }

  iconv_t FHandle;
};

// One character as shown, and the original bytes it stands for.
struct TPiece {
  std::string_view Bytes;
  std::string Shown;
};

// AUtf8 written in GB18030, which has a form for every character; AUtf8 itself where iconv
// cannot convert it.
std::string Utf8ToGb18030(std::string_view AUtf8)
{
  const iconv_t Handle = ::iconv_open("GB18030", "UTF-8");
  if (Handle == reinterpret_cast<iconv_t>(-1))
    return std::string(AUtf8);
  std::string In(AUtf8);
  std::string Out(AUtf8.size() * 2 + 4, '\0');
  char* InPtr = In.data();
  char* OutPtr = Out.data();
  std::size_t InLeft = In.size();
  std::size_t OutLeft = Out.size();
  const bool Done = ::iconv(Handle, &InPtr, &InLeft, &OutPtr, &OutLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(Handle);
  if (!Done || InLeft != 0)
    return std::string(AUtf8);
  Out.resize(Out.size() - OutLeft);
  return Out;
}

std::vector<TPiece> GbPieces(std::string_view AText)
{
  TGbDecoder Decoder;
  std::vector<TPiece> Pieces;
  for (std::size_t Pos = 0; Pos < AText.size();) {
    std::size_t Length = Gb18030SequenceAt(AText, Pos);
    std::optional<std::string> Shown;
    if (Length > 0)
      Shown = Decoder.Char(AText.substr(Pos, Length));
    if (!Shown)
      Length = 1;
    Pieces.push_back({AText.substr(Pos, Length), Shown ? std::move(*Shown) : std::string(ReplacementChar)});
    Pos += Length;
  }
  return Pieces;
}

// UTF-16 to UTF-8 in pieces. iconv keeps no state between units here: a unit or a pair cut
// short by a piece's end is held and converted with the bytes that complete it.
class TUtf16Decoder final : public TDecoder {
public:
  explicit TUtf16Decoder(TByteOrder AOrder)
    : FHandle(::iconv_open("UTF-8", AOrder == TByteOrder::BigEndian ? "UTF-16BE" : "UTF-16LE"))
  {
    // glibc has UTF-16 built in: only a failed allocation can refuse it.
    if (FHandle == reinterpret_cast<iconv_t>(-1))
      throw std::system_error(errno, std::generic_category(), "iconv_open");
  }
  ~TUtf16Decoder() override { ::iconv_close(FHandle); }
  TUtf16Decoder(const TUtf16Decoder&) = delete;
  TUtf16Decoder& operator=(const TUtf16Decoder&) = delete;

  std::string_view Decode(std::string_view AIn) override
  {
    FOut.clear();
    // What the last piece left is completed first, a byte at a time as far as it takes.
    while (!FHeld.empty() && !AIn.empty()) {
      const std::size_t Old = FHeld.size();
      const std::size_t Take = std::min(AIn.size(), MaxHeld + 1 - Old);
      FHeld.append(AIn.substr(0, Take));
      const std::size_t Used = FHeld.size() - Convert(FHeld);
      if (Used >= Old) {
        AIn.remove_prefix(Used - Old);
        FHeld.clear();
      } else {
        FHeld.erase(0, Used);
        AIn.remove_prefix(Take);
      }
    }
    if (FHeld.empty())
      FHeld.assign(AIn.substr(AIn.size() - Convert(AIn)));
    return FOut;
  }

  std::string_view Finish() override
  {
    FOut.clear();
    if (!FHeld.empty())
      FOut = ReplacementChar;
    FHeld.clear();
    return FOut;
  }

private:
  // A high surrogate and one byte of the next unit.
  static constexpr std::size_t MaxHeld = 3;

  // Appends AIn's UTF-8 to FOut; returns how many bytes at AIn's end are not yet a whole unit
  // or pair.
  std::size_t Convert(std::string_view AIn)
  {
    char* In = const_cast<char*>(AIn.data());  // iconv only reads it
    std::size_t InLeft = AIn.size();
    std::size_t Start = FOut.size();
    // A unit of two bytes gives at most three of UTF-8, a pair of four bytes four.
    FOut.resize(Start + InLeft / 2 * 3 + ReplacementChar.size());
    char* Out = FOut.data() + Start;
    std::size_t OutLeft = FOut.size() - Start;
    while (InLeft > 0 && ::iconv(FHandle, &In, &InLeft, &Out, &OutLeft) == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) {
        Start = static_cast<std::size_t>(Out - FOut.data());
        FOut.resize(FOut.size() * 2);
        Out = FOut.data() + Start;
        OutLeft = FOut.size() - Start;
        continue;
      }
      if (errno != EILSEQ || InLeft < 2)
        break;  // EINVAL: the input ends inside a unit or a pair
      // A surrogate without its pair: one unit stands for U+FFFD.
      if (OutLeft < ReplacementChar.size()) {
        Start = static_cast<std::size_t>(Out - FOut.data());
        FOut.resize(FOut.size() + ReplacementChar.size());
        Out = FOut.data() + Start;
        OutLeft = FOut.size() - Start;
      }
      Out = std::copy(ReplacementChar.begin(), ReplacementChar.end(), Out);
      OutLeft -= ReplacementChar.size();
      In += 2;
      InLeft -= 2;
    }
    FOut.resize(static_cast<std::size_t>(Out - FOut.data()));
    return InLeft;
  }

  iconv_t FHandle;
  std::string FHeld;
  std::string FOut;
};

} // namespace

std::unique_ptr<TDecoder> Utf16Decoder(TByteOrder AOrder)
{
  return std::make_unique<TUtf16Decoder>(AOrder);
}

std::size_t Utf8SequenceAt(std::string_view AText, std::size_t APos)
{
  if (APos >= AText.size())
    return 0;
  const auto Lead = static_cast<unsigned char>(AText[APos]);
  if (Lead < 0x80)
    return 1;
  std::size_t Length = 0;
  // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
  unsigned char Low = 0x80, High = 0xBF;
  if (InRange(Lead, 0xC2, 0xDF)) {
    Length = 2;
  } else if (InRange(Lead, 0xE0, 0xEF)) {
    Length = 3;
    if (Lead == 0xE0)
      Low = 0xA0;
    else if (Lead == 0xED)
      High = 0x9F;
  } else if (InRange(Lead, 0xF0, 0xF4)) {
    Length = 4;
    if (Lead == 0xF0)
      Low = 0x90;
    else if (Lead == 0xF4)
      High = 0x8F;
  } else {
    return 0;
  }
  if (AText.size() - APos < Length)
    return 0;
  if (!InRange(static_cast<unsigned char>(AText[APos + 1]), Low, High))
    return 0;
  for (std::size_t I = 2; I < Length; ++I) {
    if (!InRange(static_cast<unsigned char>(AText[APos + I]), 0x80, 0xBF))
      return 0;
  }
  return Length;
}

bool IsUtf8(std::string_view AText)
{
  for (std::size_t Pos = 0; Pos < AText.size();) {
    const std::size_t Length = Utf8SequenceAt(AText, Pos);
    if (Length == 0)
      return false;
    Pos += Length;
  }
  return true;
}

bool IsAscii(std::string_view AText)
{
  return std::all_of(AText.begin(), AText.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; });
}

std::optional<std::string> Gb18030ToUtf8(std::string_view AText)
{
  TGbDecoder Decoder;
  std::string Result;
  Result.reserve(AText.size() * 3 / 2);
  for (std::size_t Pos = 0; Pos < AText.size();) {
    const std::size_t Length = Gb18030SequenceAt(AText, Pos);
    if (Length == 0)
      return std::nullopt;
    const auto Char = Decoder.Char(AText.substr(Pos, Length));
    if (!Char)
      return std::nullopt;
    Result += *Char;
    Pos += Length;
  }
  return Result;
}

std::optional<std::string> Gb18030Shape(std::string_view AText)
{
  if (IsUtf8(AText))
    return std::nullopt;
  std::string Shape(AText);
  for (std::size_t Pos = 0; Pos < AText.size();) {
    const std::size_t Length = Gb18030SequenceAt(AText, Pos);
    if (Length == 0)
      return std::nullopt;
    if (Length > 1)
      Shape.replace(Pos, Length, Length, '\x80');
    Pos += Length;
  }
  // A sequence of the right form that names no character makes the text no GB18030.
  if (!TGbDecoder().Reads(AText))
    return std::nullopt;
  return Shape;
}

std::string DisplayText(std::string_view AText)
{
  if (IsUtf8(AText))
    return std::string(AText);
  std::string Result;
  Result.reserve(AText.size() * 3 / 2);
  for (const auto& Piece : GbPieces(AText))
    Result += Piece.Shown;
  return Result;
}

std::string EditedText(std::string_view AOriginal, std::string_view AEdited)
{
  if (IsUtf8(AOriginal))
    return std::string(AEdited);
  const std::vector<TPiece> Pieces = GbPieces(AOriginal);
  // Characters kept at the start, then at the end of what the prefix left over.
  std::size_t Front = 0, FrontBytes = 0;
  while (Front < Pieces.size() && AEdited.substr(FrontBytes).starts_with(Pieces[Front].Shown))
    FrontBytes += Pieces[Front++].Shown.size();
  std::size_t Back = Pieces.size(), BackBytes = 0;
  while (Back > Front && AEdited.size() - FrontBytes - BackBytes >= Pieces[Back - 1].Shown.size()
         && AEdited.substr(0, AEdited.size() - BackBytes).ends_with(Pieces[Back - 1].Shown))
    BackBytes += Pieces[--Back].Shown.size();
  // While any GB18030 character stays, what was typed joins it in GB18030: an address of two
  // codes could be read neither way.
  const auto NonAscii = [](const TPiece& APiece) { return static_cast<unsigned char>(APiece.Bytes[0]) >= 0x80; };
  const bool KeepsGb = std::any_of(Pieces.begin(), Pieces.begin() + static_cast<std::ptrdiff_t>(Front), NonAscii)
    || std::any_of(Pieces.begin() + static_cast<std::ptrdiff_t>(Back), Pieces.end(), NonAscii);
  const std::string_view Typed = AEdited.substr(FrontBytes, AEdited.size() - FrontBytes - BackBytes);
  std::string Result;
  Result.reserve(AOriginal.size() + AEdited.size());
  for (std::size_t I = 0; I < Front; ++I)
    Result += Pieces[I].Bytes;
  Result += KeepsGb ? Utf8ToGb18030(Typed) : std::string(Typed);
  for (std::size_t I = Back; I < Pieces.size(); ++I)
    Result += Pieces[I].Bytes;
  return Result;
}
