// FIELD descriptions: name, type and the type's range.
#include <limits>
#include <unordered_set>

#include "platform/dataset/packet_reader.h"
#include "platform/dataset/packet_values.h"
#include "platform/failure/failure.h"

namespace hr::packet {
namespace {

// Turns the FIELD elements of a packet's metadata into the field list that the row reader works
// from. ReadFields walks the elements in document order and has ReadField check and fill one
// description at a time: the fieldtype is looked up in a table that gives type, kind and range,
// and a blob's subtype may then replace the type. A field's place in the list matters later, as
// the row reader uses it as the column index. Anything wrong is thrown, so no partial list is
// returned.
struct TypeInfo {
  const char* name;
  TFieldType type;
  ValueKind kind;
  // Only the integer kinds set a range; the others leave both at 0, and the row reader does not
  // look at it for them.
  int64_t min = 0, max = 0;
};

constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();

constexpr TypeInfo kTypes[] = {
    {"string", ftString, ValueKind::kText},
    {"string.uni", ftWideString, ValueKind::kText},
    {"i1", ftShortint, ValueKind::kInteger, -128, 127},
    {"i2", ftSmallint, ValueKind::kInteger, -32768, 32767},
    {"i4", ftInteger, ValueKind::kInteger, -2147483648LL, 2147483647LL},
    {"i8", ftLargeint, ValueKind::kInteger, kI64Min, kI64Max},
    {"ui1", ftByte, ValueKind::kInteger, 0, 255},
    {"ui2", ftWord, ValueKind::kInteger, 0, 65535},
    {"ui4", ftLongWord, ValueKind::kInteger, 0, 4294967295LL},
    {"r8", ftFloat, ValueKind::kFloat},
    {"fixed", ftBCD, ValueKind::kDecimal},
    {"fixedFMT", ftFMTBcd, ValueKind::kDecimal},
    {"boolean", ftBoolean, ValueKind::kBoolean},
    {"date", ftDate, ValueKind::kDate},
    {"time", ftTime, ValueKind::kTime},
    {"dateTime", ftDateTime, ValueKind::kDateTime},
    {"SQLdateTime", ftTimeStamp, ValueKind::kDateTime},
    {"bin.hex", ftBytes, ValueKind::kBlob},
};

struct BlobSubtype {
  const char* name;
  TFieldType type;
};

constexpr BlobSubtype kBlobSubtypes[] = {
    {"Binary", ftBlob}, {"Text", ftMemo}, {"WideText", ftWideMemo}, {"Graphics", ftGraphic}};

// FIELD attribute names are matched without regard to case ("WIDTH", "required").
pugi::xml_attribute Attr(pugi::xml_node node, const char* name) {
  // When two attributes differ only in case, the first in the element wins.
  for (pugi::xml_attribute a : node.attributes())
    if (SameAscii(a.name(), name)) return a;
  // The empty attribute tests false and its value reads as "", so callers may take the value
  // without a test first.
  return {};
}

[[noreturn]] void Fail(const std::string& field, const std::string& what) {
  throw Exception("Field '" + field + "': " + what);
}

// A missing attribute gives 0, the same as a written "0"; 2147483648 is one past the limit and is
// refused.
int32_t ReadCount(pugi::xml_node node, const char* name, const std::string& field) {
  pugi::xml_attribute a = Attr(node, name);
  if (!a) return 0;
  int64_t value;
  if (ParseInteger(a.value(), 0, std::numeric_limits<int32_t>::max(), value) != ParseResult::kOk)
    Fail(field, std::string(name) + " '" + Excerpt(a.value()) + "' is not a valid count");
  return static_cast<int32_t>(value);
}

FieldDesc ReadField(pugi::xml_node node, size_t position) {
  FieldDesc f;
  f.attr_name = Attr(node, "attrname").value();
  if (f.attr_name.empty())
    throw Exception("Field " + std::to_string(position) + " of the data packet has no attrname");
  pugi::xml_attribute display = Attr(node, "fieldname");
  // An empty fieldname counts as a missing one, so the field then goes by its attrname.
  const std::string name = display && *display.value() ? display.value() : f.attr_name;
  f.name = FromUtf8(name);

  f.type_name = Attr(node, "fieldtype").value();
  if (f.type_name.empty()) Fail(name, "no fieldtype");
  if (SameAscii(f.type_name.c_str(), "nested")) Fail(name, "nested datasets are not supported");
  const TypeInfo* info = nullptr;
  for (const TypeInfo& t : kTypes)
    if (SameAscii(t.name, f.type_name.c_str())) info = &t;
  if (info == nullptr) Fail(name, "unknown field type '" + Excerpt(f.type_name) + "'");
  f.type = info->type;
  f.kind = info->kind;
  f.min = info->min;
  f.max = info->max;
  // bin.hex without a SUBTYPE stays ftBytes, and with "Text" becomes ftMemo. The kind remains
  // kBlob either way, so the row reader checks the values as base64 whatever the subtype.
  if (f.kind == ValueKind::kBlob) {
    if (pugi::xml_attribute sub = Attr(node, "SUBTYPE")) {
      f.type = ftBlob;  // a subtype not listed holds bytes all the same
      for (const BlobSubtype& s : kBlobSubtypes)
        if (SameAscii(s.name, sub.value())) f.type = s.type;
    }
  }

  f.width = ReadCount(node, "WIDTH", name);
  f.decimals = ReadCount(node, "DECIMALS", name);
  if (pugi::xml_attribute req = Attr(node, "required"))
    if (!ParseBoolean(req.value(), f.required)) Fail(name, "required '" + Excerpt(req.value()) + "' is not a Boolean");
  return f;
}

}  // namespace

std::vector<FieldDesc> ReadFields(pugi::xml_node fields) {
  std::vector<FieldDesc> out;
  // Names must differ by more than case, while attrnames are compared exactly, as the row reader
  // matches them. Attrnames "a" and "A" can therefore stand together if their fieldnames differ.
  std::unordered_set<String> names;
  std::unordered_set<std::string> attr_names;
  for (pugi::xml_node node : fields.children("FIELD")) {
    // Positions in messages count from 1: with two fields already in the list, the next one is
    // field 3.
    FieldDesc f = ReadField(node, out.size() + 1);
    if (!names.insert(UpperCase(f.name)).second) throw Exception("Duplicate field name '" + ToUtf8(f.name) + "'");
    if (!attr_names.insert(f.attr_name).second) throw Exception("Duplicate field attrname '" + f.attr_name + "'");
    out.push_back(std::move(f));
  }
  if (out.empty()) throw Exception(std::string_view("Data packet declares no fields"));
  return out;
}

}  // namespace hr::packet
