#pragma once

// A decoder of a byte stream that arrives in pieces. Decode takes each piece in turn and gives
// back what it decodes to; a sequence that a piece's end cuts short is held and completed by the
// next piece, so the output never depends on where the pieces were cut. Finish follows the last
// piece and gives what the held bytes come to (each decoder says what that is). The view either
// returns stays valid until the next call on the same decoder.
// One object per stream, used by one thread at a time; nothing here throws but std::bad_alloc.

#include <string_view>

class TDecoder {
public:
  virtual ~TDecoder() = default;
  virtual std::string_view Decode(std::string_view AIn) = 0;
  virtual std::string_view Finish() = 0;
};
