#pragma once

// A decoder's output for a whole input, fed in one piece or a byte at a time: the two must
// agree, so a table of cases runs both ways.

#include <string>
#include <string_view>

#include "platform/decoder.h"

inline std::string DecodeWhole(TDecoder& ADecoder, std::string_view AIn)
{
  std::string Out(ADecoder.Decode(AIn));
  Out += ADecoder.Finish();
  return Out;
}

inline std::string DecodeBytewise(TDecoder& ADecoder, std::string_view AIn)
{
  std::string Out;
  for (size_t I = 0; I < AIn.size(); ++I)
    Out += ADecoder.Decode(AIn.substr(I, 1));
  Out += ADecoder.Finish();
  return Out;
}
