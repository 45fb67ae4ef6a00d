/*
 * Turns the rows of a SQLite statement into one XML packet, with the field list ahead of the rows.
 * The field types depend on the values found, so BuildDataPacket writes the rows first, while
 * AppendValue notes in each Column what it saw, and AppendField describes the columns afterwards.
 * The size limit is checked as the text grows, and passing it raises AnswerTooLarge.
 * OneValuePacket writes the same layout for a single text without a statement or a limit.
 */
#include "service/data_packet.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

#include "platform/base64/base64.h"
#include "platform/text/text.h"
#include "service/sqlite_util.h"
#include "service/xml_text.h"

namespace hr {
namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
constexpr std::string_view kMiddle = "</FIELDS><PARAMS/></METADATA><ROWDATA>";
constexpr std::string_view kTail = "</ROWDATA></DATAPACKET>";

enum class Declared { kInteger, kReal, kText, kBlob, kNone };

// SQLite's own affinity rules, applied to the declared column type.
Declared DeclaredKind(const char* decltype_text) {
  // A result column that is an expression has no declared type; without values to go by, it ends
  // up as a string field.
  if (!decltype_text || !*decltype_text) return Declared::kNone;
  std::string upper(decltype_text);
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  const auto has = [&](const char* part) { return upper.find(part) != std::string::npos; };
  // The order decides where a type name holds several parts: "CHARINT" is an integer, because INT
  // is looked for before CHAR.
  if (has("INT")) return Declared::kInteger;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return Declared::kText;
  if (has("BLOB")) return Declared::kBlob;
  return Declared::kReal;  // REAL, FLOA, DOUB and NUMERIC all hold numbers
}

// What is known of one result column. The flags gather over all rows and are not cleared, and a
// null sets none of them. For text, width counts the UTF-8 bytes before escaping; for other
// values, the characters written.
struct Column {
  std::string attr;  // the field's name, a valid XML attribute name
  Declared declared = Declared::kNone;
  bool ints = false, wide_ints = false, reals = false, texts = false, blobs = false;
  size_t width = 0;
};

std::vector<Column> ReadColumns(sqlite3_stmt* stmt) {
  const int count = sqlite3_column_count(stmt);
  std::vector<Column> columns(static_cast<size_t>(count));
  // The dataset's field names are one without regard to case, so "a" and "A"
  // must not both be there.
  std::unordered_set<String> taken;
  for (int i = 0; i < count; ++i) {
    Column& col = columns[static_cast<size_t>(i)];
    const char* name = sqlite3_column_name(stmt, i);
    col.declared = DeclaredKind(sqlite3_column_decltype(stmt, i));
    const std::string base = XmlName(name ? name : "");
    col.attr = base;
    // The insert in the condition both tests and claims the name, in upper case. Names a, A, a
    // become a, A_2, a_3: the third finds A and A_2 taken.
    for (int n = 2; !taken.insert(UpperCase(FromUtf8(col.attr))).second; ++n) {
      col.attr = base + "_" + std::to_string(n);
    }
  }
  return columns;
}

template <typename T>
void AppendNumber(std::string& out, T value) {
  // Room for the longest 64-bit integer (20 characters) and the longest shortest-form double (24),
  // so the result needs no error check. A double is written with just enough digits to read back
  // as the same value.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

[[noreturn]] void TooLarge(size_t max_bytes) {
  throw AnswerTooLarge("the answer is larger than the " + std::to_string(max_bytes) +
                       " bytes this service sends");
}

// Base64 of the bytes on one line: the codec breaks lines, an attribute wants none.
void AppendBase64(std::string& out, std::string_view bytes, size_t max_bytes) {
  // Four characters for every three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8. Checking before
  // the encoding spares the work and memory for a blob that cannot fit.
  if (out.size() + (bytes.size() + 2) / 3 * 4 > max_bytes) TooLarge(max_bytes);
  const std::string text = Base64Encode(bytes);
  out.reserve(out.size() + text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') out += c;
  }
}

// Text escaped in pieces, the size checked after each: escaping can make a
// value ten times as long, so a value the store allows may still not fit.
void AppendText(std::string& out, std::string_view utf8, size_t max_bytes) {
  constexpr size_t kPiece = 64 * 1024;
  while (!utf8.empty()) {
    size_t n = std::min(kPiece, utf8.size());
    // A piece ends before a character's continuation bytes.
    while (n < utf8.size() && n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
    // n reaches 0 only if the whole piece is continuation bytes, which is not valid UTF-8. Cutting
    // at the full piece then keeps the loop moving.
    if (n == 0) n = std::min(kPiece, utf8.size());
    AppendXmlEscaped(out, utf8.substr(0, n), XmlPlace::kAttribute, /*ascii_only=*/true);
    if (out.size() > max_bytes) TooLarge(max_bytes);
    utf8.remove_prefix(n);
  }
}

// Writes one value and records what it says about its column.
void AppendValue(std::string& out, sqlite3_stmt* stmt, int i, Column& col, size_t max_bytes) {
  const size_t start = out.size();
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 v = sqlite3_column_int64(stmt, i);
      col.ints = true;
      // A single value outside the 32-bit range makes the whole column i8.
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        col.wide_ints = true;
      }
      AppendNumber(out, static_cast<int64_t>(v));
      col.width = std::max(col.width, out.size() - start);
      break;
    }
    case SQLITE_FLOAT:
      col.reals = true;
      AppendNumber(out, sqlite3_column_double(stmt, i));
      col.width = std::max(col.width, out.size() - start);
      break;
    case SQLITE_BLOB: {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
      const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt, i));
      col.blobs = true;
      // SQLite returns a null pointer for an empty blob, which is written as an empty attribute.
      AppendBase64(out, std::string_view(data ? data : "", size), max_bytes);
      col.width = std::max(col.width, out.size() - start);
      break;
    }
    default: {
      // The text is fetched before its size, because sqlite3_column_bytes reports on the form the
      // value was last converted to. Nulls are skipped by the caller, so only text arrives here.
      const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      const auto size = static_cast<size_t>(sqlite3_column_bytes(stmt, i));
      col.texts = true;
      col.width = std::max(col.width, size);
      AppendText(out, std::string_view(data ? data : "", size), max_bytes);
    }
  }
}

void AppendField(std::string& out, const Column& col) {
  Declared kind = col.declared;
  // The values found outweigh the declared type, which counts only when the column had no value
  // but null. Text wins over everything, and blobs mixed with numbers also become text. Otherwise
  // one real is enough for r8: an INTEGER column holding 1 and 2.5 is a real field.
  if (col.texts || (col.blobs && (col.ints || col.reals))) {
    kind = Declared::kText;
  } else if (col.blobs) {
    kind = Declared::kBlob;
  } else if (col.reals) {
    kind = Declared::kReal;
  } else if (col.ints) {
    kind = Declared::kInteger;
  }
  out += "<FIELD attrname=\"";
  out += col.attr;
  out += '"';
  switch (kind) {
    case Declared::kInteger:
      out += col.wide_ints ? " fieldtype=\"i8\"" : " fieldtype=\"i4\"";
      break;
    case Declared::kReal:
      out += " fieldtype=\"r8\"";
      break;
    case Declared::kBlob:
      out += " fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"";
      break;
    default:
      out += " fieldtype=\"string\" WIDTH=\"";
      out += std::to_string(std::max<size_t>(col.width, 1));
      out += '"';
  }
  out += "/>";
}

}  // namespace

// Steps the statement from where it stands to its end, and neither resets nor finalizes it, on
// success or on an exception. db must be the statement's own connection, since the error message
// is read from it.
std::string BuildDataPacket(sqlite3* db, sqlite3_stmt* stmt, size_t max_bytes) {
  std::vector<Column> columns = ReadColumns(stmt);
  std::string rows;
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw SqliteError(std::string_view(sqlite3_errmsg(db)));
    rows += "<ROW";
    for (size_t i = 0; i < columns.size(); ++i) {
      const int index = static_cast<int>(i);
      // A null leaves its attribute out, which tells it apart from empty text, written as an empty
      // attribute.
      if (sqlite3_column_type(stmt, index) == SQLITE_NULL) continue;
      rows += ' ';
      rows += columns[i].attr;
      rows += "=\"";
      AppendValue(rows, stmt, index, columns[i], max_bytes);
      rows += '"';
    }
    rows += "/>";
    // AppendValue does not check numbers, and names and markup add up too, so each finished row is
    // checked as well.
    if (rows.size() > max_bytes) TooLarge(max_bytes);
  }
  // The rows become the packet where they lie: the head goes before them.
  std::string head(kHead);
  for (const Column& col : columns) AppendField(head, col);
  head += kMiddle;
  if (head.size() + rows.size() + kTail.size() > max_bytes) TooLarge(max_bytes);
  rows.insert(0, head);
  rows += kTail;
  return rows;
}

std::string OneValuePacket(std::string_view field, std::string_view text) {
  const std::string attr = XmlName(field);
  std::string packet(kHead);
  // WIDTH is the byte count before escaping, as for text columns above, and at least 1 even for
  // empty text.
  packet += "<FIELD attrname=\"" + attr + "\" fieldtype=\"string\" WIDTH=\"" +
            std::to_string(std::max<size_t>(text.size(), 1)) + "\"/>";
  packet += kMiddle;
  packet += "<ROW " + attr + "=\"";
  AppendXmlEscaped(packet, text, XmlPlace::kAttribute, /*ascii_only=*/true);
  packet += "\"/>";
  packet += kTail;
  return packet;
}

}  // namespace hr
