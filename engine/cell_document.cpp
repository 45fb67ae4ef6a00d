// A template is nearly all sheet content. Parsed as one document, its entries
// become a node tree some three times the file's size that is written once,
// read once and thrown away, and the fresh memory under it costs more than
// the parse. So the frame (everything but the sheet's content) is parsed on
// its own, and the content in pieces of a few kilobytes, each into the same
// small document that stays in the cache; a large file is read a window at a
// time as the pieces go. A file of another shape takes the parse of the whole
// document; both ways accept and refuse the same files.
//
// That holds by construction: pieces are read only from content that is
// plain entries and white space (platform/markup), and every piece ends right
// after a whole entry that the scan found, so the parse of a piece reads the
// same tags as the parse of the whole file. Content in memory is scanned
// whole before any piece is parsed; a file read a window at a time is scanned
// a piece ahead, and once it turns out not plain it is read again whole.
#include "engine/cell_document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content_window.h"
#include "engine/sheet_entries.h"
#include "platform/markup/plain_tags.h"

namespace hr::engine {

namespace {

// A DOCTYPE is parsed only so that it can be refused. A cell's text stays in
// its element instead of a node of its own: half the nodes, and text() reads
// it the same.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_doctype | pugi::parse_embed_pcdata;

// The sheet: the one element at the top, when there is no DOCTYPE (no entity
// declarations, however harmless) and no other element beside it.
pugi::xml_node SheetOf(const pugi::xml_document& xml) {
  pugi::xml_node root;
  for (pugi::xml_node node = xml.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_doctype || (node.type() == pugi::node_element && root)) return {};
    if (node.type() == pugi::node_element) root = node;
  }
  return root && std::strcmp(root.name(), "sheet") == 0 ? root : pugi::xml_node();
}

// The entries from first on. A piece of content parsed alone takes a DOCTYPE
// that the whole document refuses inside the sheet, so it is refused here.
bool ReadEntries(pugi::xml_node first, CellDocument& doc) {
  for (pugi::xml_node node = first; node; node = node.next_sibling()) {
    if (node.type() == pugi::node_doctype) return false;
    if (node.type() == pugi::node_element && !ReadEntry(node, doc)) return false;
  }
  return true;
}

bool ReadWhole(char* bytes, size_t size, CellDocument& doc) {
  pugi::xml_document xml;
  if (!xml.load_buffer_inplace(bytes, size, kParseOptions, pugi::encoding_auto)) return false;
  pugi::xml_node sheet = SheetOf(xml);
  return sheet && ReadSheetSize(sheet, doc) && ReadEntries(sheet.first_child(), doc);
}

using markup::IsXmlSpace;

// Where the sheet's content lies (offsets in the file).
struct Content {
  size_t name = 0;   // of "sheet" in the start tag
  size_t begin = 0;  // after the start tag
  size_t end = 0;    // at the close tag
};

// The content found by searching the text: after the first "<sheet" start tag
// in head (the file's first bytes), up to a close tag in tail (its last bytes)
// that only white space follows. Trusted only once the frame around it has
// parsed as that element, empty.
std::optional<Content> FindContent(std::string_view head, std::string_view tail, size_t size) {
  const size_t open = head.find("<sheet");
  if (open == head.npos) return std::nullopt;
  const size_t gt = head.find('>', open);
  if (gt == head.npos || head[gt - 1] == '/') return std::nullopt;
  const size_t close = tail.rfind("</sheet");
  if (close == tail.npos || size - tail.size() + close <= gt) return std::nullopt;
  std::string_view rest = tail.substr(close + 7);
  while (!rest.empty() && IsXmlSpace(rest.front())) rest.remove_prefix(1);
  if (!rest.starts_with('>')) return std::nullopt;
  rest.remove_prefix(1);
  while (!rest.empty() && IsXmlSpace(rest.front())) rest.remove_prefix(1);
  if (!rest.empty()) return std::nullopt;
  return Content{open + 1, gt + 1, size - tail.size() + close};
}

// The frame parsed on its own: where the content lies and the sheet's size.
// Nothing when the file has another shape and nothing was read.
std::optional<bool> ReadFrame(std::string_view head, std::string_view tail, size_t size, Content& content,
                              CellDocument& doc) {
  const std::optional<Content> found = FindContent(head, tail, size);
  if (!found) return std::nullopt;
  std::string frame(head.substr(0, found->begin));
  frame.append(tail.substr(found->end - (size - tail.size())));
  pugi::xml_document xml;
  pugi::xml_parse_result parsed =
      xml.load_buffer_inplace(frame.data(), frame.size(), kParseOptions, pugi::encoding_auto);
  // Text in another encoding is converted by the whole parse, not here.
  if (!parsed || parsed.encoding != pugi::encoding_utf8) return std::nullopt;
  pugi::xml_node sheet = SheetOf(xml);
  if (!sheet || sheet.offset_debug() != static_cast<ptrdiff_t>(found->name) || sheet.first_child() ||
      *sheet.value() != 0)
    return std::nullopt;
  content = *found;
  return ReadSheetSize(sheet, doc);
}

// Where the pieces of the content end, one offset past each, as a scan finds
// them: Next(at) is the end of the piece that starts at at, 0 when the bytes
// cannot be had, kNotPlain when the content there is not plain.
constexpr size_t kNotPlain = markup::kNotPlain;

// The pieces of content in memory, all found before the first is parsed.
class CutsInMemory {
 public:
  CutsInMemory(const char* bytes, const Content& content, size_t piece_bytes) {
    const auto cut = [this](size_t at) {
      cuts_.push_back(at);
      return true;
    };
    plain_ = markup::ScanPlainEntries(bytes, content.begin, content.end, piece_bytes, cut);
    cuts_.push_back(content.end);
  }
  bool Plain() const { return plain_; }
  size_t Next(size_t) { return cuts_[next_++]; }

 private:
  std::vector<size_t> cuts_;
  size_t next_ = 0;
  bool plain_ = false;
};

// The pieces of a file read a window at a time, each found as it is needed:
// whole entries up to the first that starts piece_bytes or more on, or the
// rest of the content.
class CutsInFile {
 public:
  CutsInFile(ContentWindow& window, size_t content_end, size_t piece_bytes)
      : window_(window), end_(content_end), piece_bytes_(piece_bytes) {}
  size_t Next(size_t at) {
    for (size_t want = piece_bytes_ + piece_bytes_ / 4 + 64;;) {
      const std::span<char> bytes = window_.From(at, want);
      if (bytes.empty()) return 0;
      size_t length = 0;
      const auto cut = [&length](size_t offset) {
        length = offset;
        return false;
      };
      const bool plain = markup::ScanPlainEntries(bytes.data(), 0, bytes.size(), piece_bytes_, cut);
      if (length != 0) return at + length;
      if (at + bytes.size() == end_) return plain ? end_ : kNotPlain;
      want = 2 * bytes.size();  // no entry ends in sight: look further
    }
  }

 private:
  ContentWindow& window_;
  size_t end_;
  size_t piece_bytes_;
};

// How reading the content in pieces ended.
enum class PiecesRead { kRead, kRefused, kOtherShape };

// Reads the content piece by piece, each cut where cuts says.
template <class Cuts>
PiecesRead ReadPieces(ContentWindow& window, const Content& content, Cuts& cuts, CellDocument& doc) {
  constexpr unsigned kPiece = kParseOptions | pugi::parse_fragment;
  pugi::xml_document piece;
  for (size_t at = content.begin; at < content.end;) {
    const size_t stop = cuts.Next(at);
    if (stop == kNotPlain) return PiecesRead::kOtherShape;
    if (stop == 0) return PiecesRead::kRefused;
    const std::span<char> bytes = window.From(at, stop - at);
    if (bytes.size() < stop - at) return PiecesRead::kRefused;
    const size_t length = stop - at;
    // The parser takes a NUL for the end of its text: a piece would end
    // there quietly, where the whole file is refused.
    if (std::memchr(bytes.data(), '\0', length)) return PiecesRead::kRefused;
    if (!piece.load_buffer_inplace(bytes.data(), length, kPiece, pugi::encoding_utf8) ||
        !ReadEntries(piece.first_child(), doc))
      return PiecesRead::kRefused;
    // The first piece tells how much the rest holds.
    if (at == content.begin && stop != content.end)
      doc.cells.GrowBy(1.05 * static_cast<double>(content.end - content.begin) / static_cast<double>(length));
    at = stop;
  }
  return PiecesRead::kRead;
}

bool Finish(bool read, CellDocument& doc) {
  if (!read) {
    doc.Clear();
    return false;
  }
  doc.cells.EndLoad();
  return true;
}

bool ParseInPlace(char* bytes, size_t size, CellDocument& doc, const DocumentLimits& limits) {
  doc.Clear();
  if (size > limits.max_bytes || MarkupCount(bytes, size) > limits.max_markup) return false;
  // No NUL is XML; the parser would take one for the end of the file and
  // keep whatever stood before it.
  if (std::memchr(bytes, '\0', size)) return false;
  const std::string_view text(bytes, size);
  Content content;
  const std::optional<bool> frame =
      limits.piece_bytes == 0 ? std::nullopt : ReadFrame(text, text, size, content, doc);
  if (!frame) return Finish(ReadWhole(bytes, size, doc), doc);
  if (!*frame) return Finish(false, doc);
  CutsInMemory cuts(bytes, content, std::max<size_t>(limits.piece_bytes, 1));
  if (!cuts.Plain()) {
    doc.Clear();
    return Finish(ReadWhole(bytes, size, doc), doc);
  }
  ContentWindow window(bytes, content.end);
  return Finish(ReadPieces(window, content, cuts, doc) == PiecesRead::kRead, doc);
}

bool ReadAt(std::filebuf& file, size_t at, char* bytes, size_t size) {
  const auto offset = static_cast<std::streamoff>(at);
  return file.pubseekpos(offset, std::ios::in) == std::streampos(offset) &&
         file.sgetn(bytes, static_cast<std::streamsize>(size)) == static_cast<std::streamsize>(size);
}

// A large file read a window at a time. Nothing when it has another shape or
// its content is not plain (then it is read whole).
std::optional<bool> StreamPieces(std::filebuf& file, size_t size, size_t window_bytes, CellDocument& doc,
                                 const DocumentLimits& limits) {
  std::string head(window_bytes, '\0'), tail(window_bytes, '\0');
  if (!ReadAt(file, size - tail.size(), tail.data(), tail.size()) || !ReadAt(file, 0, head.data(), head.size()))
    return false;
  if (head.find('\0') != head.npos || tail.find('\0') != tail.npos) return false;
  Content content;
  const std::optional<bool> frame = ReadFrame(head, tail, size, content, doc);
  if (!frame) return std::nullopt;
  size_t markup = MarkupCount(head.data(), content.begin) +
                  MarkupCount(tail.data() + (content.end - (size - tail.size())), size - content.end);
  if (!*frame || markup > limits.max_markup) return false;
  ContentWindow window(file, content.begin, content.end, std::span(head).subspan(content.begin), window_bytes,
                       markup, limits.max_markup);
  CutsInFile cuts(window, content.end, std::max<size_t>(limits.piece_bytes, 1));
  switch (ReadPieces(window, content, cuts, doc)) {
    case PiecesRead::kRead: return true;
    case PiecesRead::kRefused: return false;
    case PiecesRead::kOtherShape: return std::nullopt;
  }
  return false;
}

}  // namespace

bool ParseCellDocument(std::string& bytes, CellDocument& doc, const DocumentLimits& limits) {
  return ParseInPlace(bytes.data(), bytes.size(), doc, limits);
}

bool LoadCellDocument(const std::filesystem::path& path, CellDocument& doc,
                      const DocumentLimits& limits) {
  doc.Clear();
  std::filebuf file;
  if (!file.open(path, std::ios::in | std::ios::binary)) return false;
  const std::streamoff measured = file.pubseekoff(0, std::ios::end, std::ios::in);
  if (measured < 0 || static_cast<uint64_t>(measured) > limits.max_bytes) return false;
  const auto size = static_cast<size_t>(measured);
  // Windows of sixteen pieces; a file of two windows or less is read at once.
  const size_t window_bytes = std::clamp<size_t>(limits.piece_bytes, 1, SIZE_MAX >> 6) << 4;
  if (size > 2 * window_bytes && limits.piece_bytes != 0) {
    const std::optional<bool> streamed = StreamPieces(file, size, window_bytes, doc, limits);
    if (streamed) return Finish(*streamed, doc);
  }
  // Left unfilled: the read writes every byte. A file that grows meanwhile
  // is read only as far as it was measured.
  auto bytes = std::make_unique_for_overwrite<char[]>(size);
  if (!ReadAt(file, 0, bytes.get(), size)) return false;
  return ParseInPlace(bytes.get(), size, doc, limits);
}

}  // namespace hr::engine
