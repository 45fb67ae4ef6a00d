#include <cerrno>
#include <exception>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "cipher/crack.h"
#include "client/answer_decoder.h"
#include "client/call_failure.h"
#include "client/query.h"
#include "platform/base64/base64.h"
#include "platform/failure/failure.h"
#include "platform/host/host.h"
#include "platform/inflate/inflate.h"

namespace hr {

namespace {

bool IsSessionLost(TClientDataSet& dataset) {
  String first = dataset.Fields(0).AsString();
  return UpperCase(Trim(first)) == u"YOU HAVE NOT LOGIN";
}

}  // namespace

int64_t MaxInflatedAnswer() {
  // What the process can surely hold beside everything else: a 32-bit
  // process has 2 GiB of address space, and the inflated answer, its packet
  // and the dataset each need room of about that size.
  constexpr int64_t kDefault = sizeof(void*) == 4 ? int64_t{256} << 20 : int64_t{1} << 30;
  const char* setting = std::getenv("HR_INFLATE_LIMIT");
  if (!setting || !*setting) return kDefault;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(setting, &end, 10);
  if (errno != 0 || !end || *end != '\0' || value <= 0)
    throw Exception("HR_INFLATE_LIMIT is not a positive number of bytes: \"" + std::string(setting) + "\"");
  return value;
}

void InflateAnswer(THRWebServiceClient&, std::string& stream) {
  stream = Inflate(stream, MaxInflatedAnswer(), "compressed answer");
}

namespace {

bool IsAsciiBytes(std::string_view text) {
  unsigned char seen = 0;
  for (const char c : text) seen |= static_cast<unsigned char>(c);
  return seen < 0x80;
}

}  // namespace

namespace {

// How the service breaks its base64 lines, as the answer's body holds it:
// CR LF, the CR written as a reference (one way in one text).
constexpr std::string_view kBase64LineBreaks[] = {"&#xD;\n", "&#13;\n", "&#xd;\n"};
// Lines decoded together: on threads, each a piece of at least this many characters.
constexpr size_t kBase64BatchChars = size_t{1} << 20;
constexpr size_t kBase64PieceChars = size_t{128} << 10;
// What a plain text keeps of its first characters (AnswerHead reads 256).
constexpr size_t kPlainHeadChars = 256;

}  // namespace

TAnswerDecoder::TAnswerDecoder(std::optional<TCrackObj> keys) : keys_(std::move(keys)) {
  if (keys_) decipher_.emplace(*keys_);
}

TAnswerDecoder::TAnswerDecoder(PlainText) : packet(/*utf8=*/true), plain_(true) {}

void TAnswerDecoder::BeginInBody(char* front, size_t most_bytes) {
  chars_ = 0;
  in_body_ = true;
  plain_head_.clear();
  plain_tail_.clear();
  ticket_ = false;
  // The characters are never more than the text's bytes.
  packet.Begin(front, most_bytes);
}

void TAnswerDecoder::Pause() noexcept {
  // The deciphered pieces lie in the body, which may go now: a text cut short
  // (never ended) has pieces still queued.
  if (decipher_thread_) {
    try {
      decipher_thread_->Drain();
    } catch (const std::system_error&) {
      std::terminate();  // a thread that cannot be joined would read freed memory
    }
  }
  if (!in_body_) return;
  try {
    packet.Settle();
  } catch (const std::system_error&) {
    packet.Stop();  // not settled: read nothing more (the answer's reading, if any, reads whole)
  }
}

void TAnswerDecoder::Leave() { packet.Stop(); }

void TAnswerDecoder::Begin(size_t most_bytes) {
  in_body_ = false;
  if (plain_) return;  // a plain text is read only where it is made in the body
  // A thread left from a text begun before appends to the packet: it is
  // ended (deciphering what it was still given) before the packet starts
  // again.
  decipher_thread_.reset();
  if (!keys_) {
    base64_.emplace(std::vector<std::string>(std::begin(kBase64LineBreaks), std::end(kBase64LineBreaks)),
                    Base64DecodeOptions{0, kBase64PieceChars}, kBase64BatchChars);
  }
  // Two hexadecimal digits or four base64 digits make at most one or three
  // bytes (a pair cut by a piece waits for its second digit).
  room_ = keys_ ? most_bytes / 2 + 1 : most_bytes / 4 * 3 + 3;
  packet.Begin(room_);
  if (keys_) {
    try {
      decipher_thread_ = std::make_unique<TDecipherThread>(*decipher_, packet);
    } catch (const std::system_error&) {
      decipher_thread_.reset();  // deciphered on the stream's thread
    }
  }
}

namespace {

// Plain arithmetic, which the compiler runs on many characters at once.
inline unsigned NotHexDigit(unsigned char c) {
  return !((static_cast<unsigned char>(c - '0') < 10) | (static_cast<unsigned char>(c - 'A') < 6));
}

// Whether text, whole pairs, is uppercase hexadecimal with no pair "00". One
// pass, its flags a byte wide, so that the compiler takes many pairs at once.
bool AllNonZeroHexPairs(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  unsigned char bad = 0;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const unsigned char a = p[i], b = p[i + 1];
    bad |= static_cast<unsigned char>(NotHexDigit(a) | NotHexDigit(b) | ((a == '0') & (b == '0')));
  }
  return bad == 0;
}

}  // namespace

bool TAnswerDecoder::StaysRemakeable(std::string_view text) {
  if (text.empty()) return true;
  // A pair of zeros is what no enciphering writes; it deciphers like the
  // pair of the mask, which is what would be written again.
  size_t at = 0;
  if (chars_ % 2) {
    if (NotHexDigit(text[0]) || (pending_digit_ == '0' && text[0] == '0')) return false;
    at = 1;
  }
  if (!AllNonZeroHexPairs(text.substr(at))) return false;
  if ((text.size() - at) % 2 && NotHexDigit(text.back())) return false;
  if ((chars_ + text.size()) % 2) pending_digit_ = text.back();
  return true;
}

size_t TAnswerDecoder::Remakeable() const {
  if (plain_) return 0;  // made in the body instead
  if (!keys_) return base64_->CharsDone();
  // Every character taken is as the service writes it; pushed pieces lie in
  // the body until the thread has deciphered them.
  return (decipher_thread_ ? decipher_thread_->Deciphered() : chars_) / 2 * 2;
}

void TAnswerDecoder::Remake(size_t chars, std::string& out) const {
  // The pairs or lines that hold the characters (all of them remakeable, so
  // whole), then cut to their number.
  if (decipher_thread_) decipher_thread_->Drain();
  packet.Stop();
  const std::string_view bytes = packet.Buffer();
  const size_t start = out.size();
  if (keys_) {
    out += keys_->Encrypt(bytes.substr(0, (chars + 1) / 2));
  } else {
    const std::string_view line_break = base64_->LineBreak();
    const size_t line = Base64LineDecoder::kLineChars + line_break.size();
    out += Base64Encode(bytes.substr(0, (chars + line - 1) / line * Base64LineDecoder::kLineBytes), line_break);
  }
  out.resize(start + chars);
}

bool TAnswerDecoder::WriteBase64(std::string_view text) {
  if (start_.size() < 3) {
    start_.append(text.substr(0, 3 - start_.size()));
    if (start_ == "SYS") return false;  // a refusal is shown whole
  }
  chars_ += text.size();
  if (chars_ / 4 * 3 + 3 > room_) return false;  // the packet's room never moves
  const bool taken = base64_->Append(text, packet.Buffer());
  packet.Grew();
  return taken;
}

// The characters are looked at before the packet's readers are shown them.
bool TAnswerDecoder::WritePlain(std::string_view text) {
  if (!in_body_ || text.empty() || (chars_ == 0 && text[0] != '<')) return false;
  chars_ += text.size();
  if (plain_head_.size() < kPlainHeadChars) plain_head_.append(text.substr(0, kPlainHeadChars - plain_head_.size()));
  // A ticket within the piece, or across it and the pieces before (whose
  // last characters, one fewer than a ticket's, are kept).
  const size_t before = kThreadTicket.size() - 1;
  ticket_ = ticket_ || HoldsThreadTicket(text) ||
            HoldsThreadTicket(plain_tail_ + std::string(text.substr(0, std::min(text.size(), before))));
  plain_tail_ += text.substr(text.size() - std::min(text.size(), before));
  plain_tail_.erase(0, plain_tail_.size() - std::min(plain_tail_.size(), before));
  packet.Grew(chars_);
  return true;
}

bool TAnswerDecoder::Write(std::string_view text) {
  if (plain_) return WritePlain(text);
  if (!keys_) return WriteBase64(text);
  // The body's bytes are the text's characters where they are hexadecimal as
  // the service writes it; any other text is declined and deciphered whole.
  if (!StaysRemakeable(text)) return false;
  if ((chars_ + text.size()) / 2 + 1 > room_) return false;  // the packet's room never moves
  chars_ += text.size();
  if (decipher_thread_) {
    decipher_thread_->Push(text);
  } else {
    decipher_->Append(text, packet.Buffer());
    packet.Grew();
  }
  return true;
}

bool TAnswerDecoder::End() {
  if (plain_) return in_body_ && !ticket_;
  // A base64 text is taken only as lines that hold nothing but digits, so
  // never with a "_".
  if (!keys_) {
    const bool taken = base64_->Finish(packet.Buffer());
    packet.Grew();
    return taken;
  }
  // (A text taken is hexadecimal alone: it holds no "_", which the query
  // would look for in the whole text, not in the head it reads where pages
  // were given back.)
  return !decipher_thread_ || decipher_thread_->Drain();
}

std::unique_ptr<TAnswerDecoder> NewAnswerDecoder(const THRWebServiceClient& client) {
  // In the order Load reads the flags. The base64 around a compressed packet
  // is left to decode on several threads once the text is whole: it is a
  // quarter of the packet's size, and the inflate needs the whole stream.
  if (client.ZipAnswers) return nullptr;
  if (client.PlainAnswers) return std::make_unique<TAnswerDecoder>(TAnswerDecoder::PlainText{});
  if (client.AnswerBase64) return std::make_unique<TAnswerDecoder>(std::nullopt);
  try {
    return std::make_unique<TAnswerDecoder>(TCrackObj());
  } catch (const Exception&) {
    return nullptr;  // no keys: the decipher of the whole text raises it
  }
}

namespace {

// The cipher reads its hexadecimal text as ANSI bytes; ASCII text is read
// where it lies.
AnsiString Decipher(const String& answer) {
  return IsAsciiText(answer) ? TCrackObj().Decrypt(StringView(answer)) : CrackDecryptStr(ToAnsi(answer));
}
AnsiString Decipher(const std::string& answer) {
  return IsAsciiBytes(answer) ? TCrackObj().Decrypt(std::string_view(answer))
                              : CrackDecryptStr(ToAnsi(FromUtf8(answer)));
}

// A UTF-8 answer that is ours to change and ASCII, as hexadecimal armour is,
// is deciphered over itself.
AnsiString Decipher(const String& answer, String*) { return Decipher(answer); }
AnsiString Decipher(const std::string& answer, std::string* owned) {
  if (!owned || !IsAsciiBytes(*owned)) return Decipher(answer);
  TCrackObj().DecryptInPlace(*owned);
  return std::move(*owned);
}

void LoadPlain(TClientDataSet& dataset, const String& answer, String* owned) {
  if (owned) dataset.LoadFromPacketText(std::move(*owned));
  else dataset.LoadFromPacketText(answer);
}
void LoadPlain(TClientDataSet& dataset, const std::string& answer, std::string* owned) {
  if (owned) dataset.LoadFromPacketUtf8(std::move(*owned));
  else dataset.LoadFromPacketUtf8(answer);
}

// The bytes of a base64 answer. A UTF-8 answer that is ours to change is
// decoded over itself: no fresh memory for the bytes, and nothing to free.
std::string DecodeBase64(const String& answer, String*) {
  std::string bytes;
  Base64DecodeAppend(StringView(answer), bytes);
  return bytes;
}
std::string DecodeBase64(const std::string& answer, std::string* owned) {
  if (!owned) return Base64Decode(answer);
  Base64DecodeInPlace(*owned);
  return std::move(*owned);
}

// The first characters of an answer, kept past its release for the hint a
// failed load gives (call_failure.h); a fixed copy, so the loads that succeed
// allocate nothing for it.
class AnswerHead {
 public:
  template <class View>
  explicit AnswerHead(View answer) {
    using Unit = std::make_unsigned_t<typename View::value_type>;
    size_t i = 0;
    while (i < answer.size() && static_cast<Unit>(answer[i]) <= 0x20) ++i;
    for (; i < answer.size() && size_ < sizeof(bytes_); ++i)
      bytes_[size_++] = static_cast<Unit>(answer[i]) < 0x80 ? static_cast<char>(answer[i]) : '?';
  }
  std::string_view View() const { return {bytes_, size_}; }

 private:
  char bytes_[256];
  size_t size_ = 0;
};

// The wrapped forms decode straight from the answer's text, String or UTF-8.
// owned, when given, is the answer itself, released as soon as its packet is
// out of it. decoder, when given, made the packet of the answer's text while
// it arrived (for a plain answer, read in the answer itself, which is owned);
// compressed answers have none (NewAnswerDecoder).
template <class Text>
void Load(THRWebServiceClient& client, const Text& answer, Text* owned, TAnswerDecoder* decoder,
          TClientDataSet* dataset, String& error) {
  using View = std::basic_string_view<typename Text::value_type>;
  const auto release = [&] {
    if (owned) Text().swap(*owned);
  };
  packet::PacketStream* const decoded = decoder ? &decoder->packet : nullptr;
  // A plain text read in the answer itself (UTF-8 only) has had its packet's
  // readers write into it: its first characters are kept as they were.
  const bool read_in_answer = decoder && decoder->TakesTextInBody() && owned;
  const AnswerHead head = [&] {
    if constexpr (std::is_same_v<Text, std::string>)
      if (read_in_answer) return AnswerHead(decoder->PlainHead());
    return AnswerHead(View(answer));
  }();
  try {
    if (dataset) {
      if (client.ZipAnswers) {
        // Compressed answers travel as base64, the one lossless form a SOAP
        // text can carry.
        std::string stream = DecodeBase64(answer, owned);
        release();
        InflateAnswer(client, stream);
        dataset->LoadFromPacket(std::move(stream));
      } else if (!client.PlainAnswers) {
        if (decoded) {
          release();
          dataset->LoadFromLoadedPacket(decoded->Finish());
        } else {
          std::string packet;
          if (client.AnswerBase64) packet = DecodeBase64(answer, owned);
          else packet = Decipher(answer, owned);
          release();
          dataset->LoadFromPacket(std::move(packet));
        }
      } else if (read_in_answer) {
        // The answer becomes the packet's buffer.
        if constexpr (std::is_same_v<Text, std::string>)
          dataset->LoadFromLoadedPacket(decoded->Finish(std::move(*owned)));
      } else {
        LoadPlain(*dataset, answer, owned);
      }
      dataset->Open();
      dataset->First();
      if (IsSessionLost(*dataset)) {
        client.LastFailure = {TCallFailure::kNotLoggedIn, Trim(dataset->Fields(0).AsString())};
        ClientLogin(client, client.UserName, client.Password);
      }
    }
    error.clear();
  } catch (const std::exception& e) {
    String message = MessageOf(e);
    // A cause found before the load (a refusal from a thread, a lost session)
    // says more than the loader's message.
    if (client.LastFailure.kind == TCallFailure::kNone)
      client.LastFailure = {TCallFailure::kBadAnswer, message, 0, AnswerHint(client, head.View())};
    error = u"SYS:" + message;
    ShowMessage(u"ERROR010:" + message);
  }
}

}  // namespace

void LoadAnswer(THRWebServiceClient& client, const String& answer, TClientDataSet* dataset, String& error) {
  Load(client, answer, static_cast<String*>(nullptr), nullptr, dataset, error);
}

void LoadAnswer(THRWebServiceClient& client, String&& answer, TClientDataSet* dataset, String& error) {
  Load(client, answer, &answer, nullptr, dataset, error);
}

void LoadAnswerUtf8(THRWebServiceClient& client, std::string&& answer, TClientDataSet* dataset, String& error) {
  Load(client, answer, &answer, nullptr, dataset, error);
}

void LoadAnswerUtf8(THRWebServiceClient& client, std::string&& answer, TAnswerDecoder* decoded,
                    TClientDataSet* dataset, String& error) {
  Load(client, answer, &answer, decoded, dataset, error);
}

}  // namespace hr
