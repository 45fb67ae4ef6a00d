// A query's ciphered, base64 or plain answer decoded while it arrives: the
// sink its long text is handed to (soap_answer_stream.h), whose packet
// LoadAnswerUtf8 takes in place of decoding the text once it is whole.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/crack.h"
#include "client/decipher_thread.h"
#include "client/hr_web_service_client.h"
#include "platform/base64/base64.h"
#include "platform/dataset/packet_stream.h"
#include "platform/soap/soap_answer_stream.h"

namespace hr {

class TAnswerDecoder final : public TSoapTextSink {
 public:
  // For ciphered text when keys are given, read where it lies in the body
  // and deciphered as it arrives: only uppercase hexadecimal pairs, none of
  // them "00", as the service writes it; any other text is declined and
  // deciphered whole as before. Else for base64 text as the
  // service writes it, read where it lies in the body: lines of 76 digits,
  // each ending in CR LF with the CR written "&#13;". The lines are decoded
  // many at a time on several threads as they arrive; a base64 text of any
  // other form (or one that starts as a refusal, "SYS") is declined and
  // decoded whole as before.
  explicit TAnswerDecoder(std::optional<TCrackObj> keys);
  // For a plain text (PlainAnswers), which is the packet itself: it is taken
  // as the stream makes it in the received body (TakesTextInBody), where the
  // packet's rows are read as it arrives, so that the body becomes the
  // packet's buffer. A text that does not start as markup, or that holds
  // "THREAD_" (which the query would take for a thread's ticket) is
  // declined, and read whole as before.
  struct PlainText {};
  explicit TAnswerDecoder(PlainText);

  void Begin(size_t most_bytes) override;
  bool Write(std::string_view text) override;
  bool End() override;
  // The text as the service writes it can be made again from the packet:
  // the pairs deciphered so far (uppercase hexadecimal, none "00": what
  // Encrypt writes), or the base64 lines decoded so far. Nothing of a text that starts as a
  // refusal ("SYS", never hexadecimal; declined as base64), which is shown
  // whole.
  size_t Remakeable() const override;
  // Puts back first what the packet's readers changed (they read nothing
  // more afterwards).
  void Remake(size_t chars, std::string& out) const override;
  bool ReadsInPlace() const override { return true; }
  // The decipher chain is serial: slower than the wire.
  bool SlowerThanTheWire() const override { return keys_.has_value(); }
  bool TakesTextInBody() const override { return plain_; }
  void BeginInBody(char* front, size_t most_bytes) override;
  void Pause() noexcept override;
  void Leave() override;
  // A plain text's first characters as the stream made them, before the
  // packet's readers wrote into them (for the hint of a load that fails).
  std::string_view PlainHead() const { return plain_head_; }

  // What the text decoded to, as the whole text decodes: the packet, its
  // rows read as it grows. Taken by the load (Finish), or dropped.
  mutable packet::PacketStream packet;

 private:
  // Whether text, the next characters, keeps the text remakeable.
  bool StaysRemakeable(std::string_view text);
  bool WriteBase64(std::string_view text);
  bool WritePlain(std::string_view text);

  std::optional<TCrackObj> keys_;
  std::optional<TCrackDecipher> decipher_;
  // Where a thread can be started, the decipher runs there (declared after
  // what it uses, so that it is drained first).
  std::unique_ptr<TDecipherThread> decipher_thread_;
  std::optional<Base64LineDecoder> base64_;
  size_t chars_ = 0;       // written so far
  size_t room_ = 0;        // bytes the packet has room for
  std::string start_;      // the first three characters of a base64 text
  char pending_digit_ = 0;  // the first of a hexadecimal pair cut by a piece
  const bool plain_ = false;
  bool in_body_ = false;    // a plain text made in the body
  std::string plain_head_;  // its first characters
  std::string plain_tail_;  // its last few, where a ticket may begin
  bool ticket_ = false;     // it holds "THREAD_"
};

// The decoder for the answers the client's flags ask for: for ciphered,
// base64 and plain answers (not for compressed ones, see answer_loading.cpp), and none
// when the cipher has no keys (the decoding of the whole text then says so
// where it always has).
std::unique_ptr<TAnswerDecoder> NewAnswerDecoder(const THRWebServiceClient& client);

}  // namespace hr
