#include "platform/transfercode.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/bytetext.h"

namespace {

// The blanks between a soft line break's "=" and the line's end are held up to this length;
// an "=" followed by more is taken for itself.
constexpr size_t BlankSlack = 80;

class TIdentityDecoder final : public TDecoder {
public:
  std::string_view Decode(std::string_view AIn) override { return AIn; }
  std::string_view Finish() override { return {}; }
};

class TQuotedPrintableDecoder final : public TDecoder {
public:
  std::string_view Decode(std::string_view AIn) override
  {
    FOut.clear();
    while (!AIn.empty()) {
      if (!FPending.empty()) {
        Put(AIn.front());
        AIn.remove_prefix(1);
        continue;
      }
      // Between escapes the bytes stand as they are.
      const size_t Equals = AIn.find('=');
      FOut.append(AIn.substr(0, Equals));
      if (Equals == std::string_view::npos)
        break;
      FPending = "=";
      AIn.remove_prefix(Equals + 1);
    }
    return FOut;
  }

  std::string_view Finish() override
  {
    FOut = std::exchange(FPending, {});
    return FOut;
  }

private:
  void Put(char C)
  {
    if (FPending.empty()) {
      if (C == '=')
        FPending = "=";
      else
        FOut += C;
      return;
    }
    FPending += C;
    const std::string_view After = std::string_view(FPending).substr(1);
    if (HexValue(After[0]) >= 0) {
      if (After.size() == 1)
        return;
      if (HexValue(After[1]) >= 0) {
        FOut += static_cast<char>(HexValue(After[0]) * 16 + HexValue(After[1]));
        FPending.clear();
        return;
      }
    } else {
      const size_t Blanks = After.find_first_not_of(" \t");
      if (Blanks == std::string_view::npos) {
        if (FPending.size() <= BlankSlack)
          return;
      } else if (After[Blanks] == '\n') {
        FPending.clear();
        return;
      } else if (After[Blanks] == '\r' && Blanks + 1 == After.size()) {
        return;
      } else if (After[Blanks] == '\r' && After[Blanks + 1] == '\n') {
        FPending.clear();
        return;
      }
    }
    // Not an escape: the "=" is itself, and what followed it is read again.
    const std::string Rest = FPending.substr(1);
    FPending.clear();
    FOut += '=';
    for (char R : Rest)
      Put(R);
  }

  std::string FOut;
  std::string FPending;  // an "=" and what followed it, while they may still be an escape
};

constexpr int8_t Skipped = -1;
constexpr int8_t Padding = -2;

// Each byte's six bits, or Skipped, or Padding for "=".
constexpr std::array<int8_t, 256> Base64Values = [] {
  std::array<int8_t, 256> Values{};
  Values.fill(Skipped);
  constexpr std::string_view Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t I = 0; I < Digits.size(); ++I)
    Values[static_cast<unsigned char>(Digits[I])] = static_cast<int8_t>(I);
  Values['-'] = 62;
  Values['_'] = 63;
  Values['='] = Padding;
  return Values;
}();

class TBase64Decoder final : public TDecoder {
public:
  std::string_view Decode(std::string_view AIn) override
  {
    FOut.clear();
    FOut.reserve(AIn.size() / 4 * 3 + 3);
    for (char C : AIn) {
      const int8_t Value = Base64Values[static_cast<unsigned char>(C)];
      if (Value == Padding) {
        FBits = 0;
        FBitCount = 0;
        continue;
      }
      if (Value == Skipped)
        continue;
      FBits = (FBits << 6) | static_cast<uint32_t>(Value);
      FBitCount += 6;
      if (FBitCount >= 8) {
        FBitCount -= 8;
        FOut += static_cast<char>((FBits >> FBitCount) & 0xFF);
        FBits &= (1u << FBitCount) - 1;
      }
    }
    return FOut;
  }

  std::string_view Finish() override { return {}; }

private:
  std::string FOut;
  uint32_t FBits = 0;
  int FBitCount = 0;
};

template <class TCode>
std::unique_ptr<TDecoder> Make()
{
  return std::make_unique<TCode>();
}

struct TTransferCode {
  std::string_view Name;
  std::unique_ptr<TDecoder> (*MakeDecoder)();
};

constexpr TTransferCode TransferCodes[] = {
  {"7bit", Make<TIdentityDecoder>},
  {"8bit", Make<TIdentityDecoder>},
  {"binary", Make<TIdentityDecoder>},
  {"quoted-printable", Make<TQuotedPrintableDecoder>},
  {"base64", Make<TBase64Decoder>},
};

} // namespace

std::unique_ptr<TDecoder> TransferDecoder(std::string_view AName)
{
  for (const TTransferCode& Code : TransferCodes)
    if (SameText(AName, Code.Name))
      return Code.MakeDecoder();
  return nullptr;
}
