// The pieces of the answer path alone, each on an input of the size the
// largest answers have, in bytes (or items) per second.
#include <fstream>
#include <stdexcept>
#include <string>

#include "bench/answers.h"
#include "bench/bench.h"
#include "cipher/crack.h"
#include "client/hr_web_service_client.h"
#include "client/query.h"
#include "environment/lang_table.h"
#include "environment/work_dirs.h"
#include "platform/base64/base64.h"
#include "platform/dataset/client_dataset.h"
#include "platform/soap/soap_call.h"

namespace hr::bench {

namespace {

constexpr size_t kMB = size_t{1} << 20;

// Holds references to the caller's options and rows, so both must outlive it; one Piece serves all
// the pieces of a run.
struct Piece {
  const Options& opts;
  Rows& rows;
  // Copied into every row Add makes; left empty, the report leaves out its comparison with the
  // transfer.
  std::optional<double> transfer;

  // The median of reps runs of run, each after an untimed prepare.
  void Add(const char* name, const std::string& mode, int64_t bytes, int64_t items, int reps,
           const std::function<void()>& prepare, const std::function<void()>& run) {
    std::vector<double> seconds;
    for (int i = 0; i < reps; ++i) {
      // Runs before every repetition, not once, because several runs consume or overwrite their
      // input.
      prepare();
      seconds.push_back(TimeOnce(run));
    }
    Row r;
    r.name = name;
    r.mode = mode;
    r.bytes = bytes;
    r.items = items;
    // The median keeps one disturbed run out of the figure: of 5 runs the third fastest counts, of
    // 3 the second.
    r.seconds = Median(seconds);
    r.transfer_per_second = transfer;
    rows.push_back(std::move(r));
  }
};

void SoapPieces(Piece& piece, size_t size) {
  const std::string answer = QueryAnswer(Wrap(MakeRowsPacket(PacketBytesFor(size, Mode::kBase64)).text, Mode::kBase64));
  // The rate is taken over the whole wrapped answer, not over the packet inside it.
  const auto bytes = static_cast<int64_t>(answer.size());
  std::string copy;
  std::optional<TSoapAnswer> parsed;
  // The parser takes the text by move, so each repetition needs a fresh copy. Resetting parsed
  // here also keeps the destruction of the previous answer out of the time.
  if (piece.opts.Wants("soap-parse"))
    piece.Add("soap-parse", "base64 answer", bytes, 0, 5, [&] { copy = answer; parsed.reset(); },
              [&] { parsed.emplace(std::move(copy)); });
  if (piece.opts.Wants("soap-text")) {
    // Parsed again here because the filter may have skipped soap-parse, and then parsed would be
    // empty.
    parsed.emplace(std::string(answer));
    String text;
    piece.Add("soap-text", "utf-8 to utf-16", bytes, 0, 5, [&] { text = String(); },
              [&] { text = parsed->Text(); });
  }
}

void DecodePieces(Piece& piece, size_t size) {
  // One packet feeds all three pieces; size is asked of the packet itself here, not of the wrapped
  // answer.
  const Packet packet = MakeRowsPacket(size);
  if (piece.opts.Wants("base64-decode")) {
    const std::string text = Wrap(packet.text, Mode::kBase64);
    std::string out;
    piece.Add("base64-decode", "76-char lines", static_cast<int64_t>(text.size()), 0, 5, [&] { out = std::string(); },
              [&] { out = Base64Decode(text); });
  }
  if (piece.opts.Wants("inflate")) {
    // The stream a compressed answer carries, inflated as the client does.
    const std::string stream = Base64Decode(Wrap(packet.text, Mode::kZip));
    THRWebServiceClient client;
    std::string copy;
    // InflateAnswer replaces the stream in copy with its inflated text, so prepare puts the stream
    // back each time. The bytes counted are those that come out, whereas base64-decode and decrypt
    // count what goes in.
    piece.Add("inflate", "answer stream", static_cast<int64_t>(packet.text.size()), 0, 5, [&] { copy = stream; },
              [&] { InflateAnswer(client, copy); });
    // Checks what the last repetition left, outside the timed part.
    if (copy != packet.text) throw std::runtime_error("the compressed answer did not inflate to its packet");
  }
  if (piece.opts.Wants("decrypt")) {
    const std::string hex = Wrap(packet.text, Mode::kCipher);
    std::string out;
    // Each run builds its own TCrackObj, so reading HR_CIPHER_KEYS is timed too and the variable
    // must be set. The size counts hex characters, two for each byte that comes out.
    piece.Add("decrypt", "hex text", static_cast<int64_t>(hex.size()), 0, 5, [&] { out = std::string(); },
              [&] { out = CrackDecryptStr(hex); });
  }
}

void PacketLoad(Piece& piece, int rows) {
  // About 125 bytes a row: grow the size until the packet holds the rows.
  Packet packet = MakeRowsPacket(static_cast<size_t>(rows) * 125);
  // A second try with more room: for 100000 rows the first asks for 12.5 million bytes, this one
  // for 14 million. The packet may hold more rows than asked, so packet.rows is what gets reported
  // and checked.
  if (packet.rows < rows) packet = MakeRowsPacket(static_cast<size_t>(rows) * 140);
  std::string copy;
  TClientDataSet dataset;
  piece.Add("packet-load", "5 fields",
            static_cast<int64_t>(packet.text.size()), packet.rows, 3,
            [&] {
              // Clearing the records of the previous load here keeps that work out of the time;
              // the text is copied again because the load takes it by move.
              dataset.ResetData();
              copy = packet.text;
            },
            [&] { dataset.LoadFromPacket(std::move(copy)); });
  if (dataset.RecordCount() != packet.rows) throw std::runtime_error("the packet did not load");
}

void LangLookups(Piece& piece, const std::string& folder, int lines, int lookups) {
  {
    std::ofstream file(folder + "/lang.txt", std::ios::binary);
    for (int i = 0; i < lines; ++i) file << "L" << i << "," << (i % 2) << ",Label number " << i << " text,0\r\n";
  }
  LangFileLanguageScope language(0);
  InstallDir = FromUtf8(folder + "/");
  // Drops a table loaded earlier, so that the first lookup reads the file just written.
  ResetLangTable();
  std::vector<String> codes;
  // 7919 is prime and does not divide the line counts used, so the 1000 codes are distinct and
  // scattered: with 10000 lines they begin L0, L7919, L5838.
  for (int i = 0; i < 1000; ++i) codes.push_back(u"L" + IntToStr((i * 7919) % lines));
  String text;
  GetLangText(codes[0], u"0", text);  // reads the file
  // Getting the code itself back is taken as a miss. This first lookup also keeps the reading of
  // the file out of the timed runs.
  if (text == codes[0]) throw std::runtime_error("the language table did not load");
  piece.Add("lang-lookup", std::to_string(lines) + "-line table", 0, lookups, 3, [] {},
            [&] {
              for (int i = 0; i < lookups; ++i) GetLangText(codes[static_cast<size_t>(i) % codes.size()], u"0", text);
            });
  // Table and folder are global, so neither may go on pointing at the bench file. InstallDir ends
  // up empty, whatever it held before.
  ResetLangTable();
  InstallDir.clear();
}

}  // namespace

void RunPieces(const Options& opts, Rows& rows, std::optional<double> transfer_rate) {
  Piece piece{opts, rows, transfer_rate};
  const size_t size = (opts.quick ? 4 : 64) * kMB;
  // Asked here as well as inside, so that no large input is built when the filter leaves out every
  // piece that needs it.
  if (opts.Wants("soap-parse") || opts.Wants("soap-text")) SoapPieces(piece, size);
  if (opts.Wants("base64-decode") || opts.Wants("inflate") || opts.Wants("decrypt")) DecodePieces(piece, size);
  if (opts.Wants("packet-load")) PacketLoad(piece, opts.quick ? 100000 : 1000000);
  // TMPDIR must be set, since its value is turned into a std::string.
  if (opts.Wants("lang-lookup")) LangLookups(piece, getenv("TMPDIR"), opts.quick ? 10000 : 100000, 200000);
}

}  // namespace hr::bench
