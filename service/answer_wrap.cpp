/*
 * Turns a finished packet into the form its mode tag selects; the zipped form is compressed first,
 * then base64 encoded so that it stays text.
 */
#include "service/answer_wrap.h"

#include <zlib.h>

#include "cipher/crack.h"
#include "platform/base64/base64.h"

namespace hr {

std::string ZlibCompress(std::string_view bytes) {
  // compressBound gives the worst case, so the buffer cannot be too small. compress2 takes size as
  // the room available and sets it to the length written, hence the resize.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                           reinterpret_cast<const Bytef*>(bytes.data()),
                           static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) throw Exception(std::string_view("cannot compress the answer"));
  out.resize(size);
  return out;
}

std::string WrapAnswer(std::string packet, ModeTag tag, AnswerMode mode) {
  switch (tag) {
    case ModeTag::kPlain:
    case ModeTag::kThreaded:
      return packet;
    case ModeTag::kWrapped:
      return mode == AnswerMode::kCipher ? CrackEncryptStr(packet) : Base64Encode(packet);
    case ModeTag::kZipped:
      return Base64Encode(ZlibCompress(packet));
  }
  return packet;
}

}  // namespace hr
