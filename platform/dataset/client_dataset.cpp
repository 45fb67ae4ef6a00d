/*
 * Holds one parsed packet and a cursor over its rows. Each way of loading ends in Install, which
 * builds the new fields aside and only then replaces the old state, so a failed load changes
 * nothing. The fields read whatever row current_ points at, so moving the cursor changes the
 * answers of all of them at once.
 */
#include "platform/dataset/client_dataset.h"

#include <climits>

#include "platform/dataset/packet.h"
#include "platform/failure/failure.h"

namespace hr {

TClientDataSet::TClientDataSet(TComponent* owner) : TComponent(owner) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::LoadFromPacket(std::string packet) {
  Install(std::make_unique<packet::Packet>(packet::LoadPacket(std::move(packet))));
}

void TClientDataSet::LoadFromPacketText(StringView packet) { LoadFromPacketUtf8(ToUtf8(packet)); }

void TClientDataSet::LoadFromPacketText(String&& packet) {
  std::string utf8 = ToUtf8(packet);
  // Swapping with an empty string gives the UTF-16 buffer back before the parse starts; clear()
  // would keep its capacity.
  String().swap(packet);
  LoadFromPacketUtf8(std::move(utf8));
}

void TClientDataSet::LoadFromPacketUtf8(std::string packet) {
  Install(std::make_unique<packet::Packet>(packet::LoadPacket(std::move(packet), /*utf8=*/true)));
}

void TClientDataSet::LoadFromLoadedPacket(packet::Packet packet) {
  Install(std::make_unique<packet::Packet>(std::move(packet)));
}

void TClientDataSet::Install(std::unique_ptr<packet::Packet> data) {
  // Row indexes and RecordCount are int, so a larger count would not fit them.
  if (data->row_count > static_cast<size_t>(INT_MAX)) throw Exception(std::string_view("Data packet has too many rows"));
  std::vector<std::unique_ptr<TField>> fields;
  std::vector<String> keys;
  for (size_t i = 0; i < data->fields.size(); ++i) {
    // The field refers to the packet itself, whose address stays the same when its unique_ptr
    // moves into data_ below.
    fields.push_back(std::make_unique<TField>(*this, *data, static_cast<int>(i)));
    keys.push_back(UpperCase(data->fields[i].name));
  }
  // All that can fail is done by now. The old fields go before the old packet, because they hold
  // references into it.
  fields_ = std::move(fields);
  field_keys_ = std::move(keys);
  data_ = std::move(data);
  active_ = true;
  First();
}

void TClientDataSet::ResetData() {
  // Fields first, since they refer to the packet that data_ frees. The index definitions and the
  // count of disabled controls stay.
  fields_.clear();
  field_keys_.clear();
  data_.reset();
  active_ = false;
  current_ = -1;
  eof_ = bof_ = true;
}

void TClientDataSet::Close() { ResetData(); }

void TClientDataSet::Open() {
  if (!active_) throw Exception(std::string_view("Missing data provider or data packet"));
}

void TClientDataSet::RequireActive() const {
  if (!active_) throw Exception(std::string_view("Cannot perform this operation on a closed dataset"));
}

void TClientDataSet::EmptyDataSet() {
  RequireActive();
  for (packet::Column& c : data_->columns) {
    c.cells = {};
    c.present = {};
  }
  data_->row_count = 0;
  data_->buffer = {};  // nothing points into it any more
  First();
}

void TClientDataSet::First() {
  RequireActive();
  const bool empty = data_->row_count == 0;
  // With -1, RecNo answers 0, which the fields take as "no record" and read as null.
  current_ = empty ? -1 : 0;
  bof_ = true;
  eof_ = empty;
}

void TClientDataSet::Next() {
  RequireActive();
  // With three rows and current_ at 2, 3 < 3 fails: only eof_ changes and the last record stays
  // current. An empty dataset compares 0 < 0 and also ends here.
  if (static_cast<size_t>(current_ + 1) < data_->row_count) {
    ++current_;
    bof_ = false;
  } else {
    eof_ = true;
  }
}

int TClientDataSet::RecordCount() const { return active_ ? static_cast<int>(data_->row_count) : 0; }

TField& TClientDataSet::Fields(int index) const {
  // A closed dataset has no fields, so every index is refused.
  if (index < 0 || index >= FieldCount())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return *fields_[static_cast<size_t>(index)];
}

TField* TClientDataSet::FindField(StringView name) const {
  // Both sides are upper-cased, and of two names equal in that form the first field wins.
  const String key = UpperCase(name);
  for (size_t i = 0; i < field_keys_.size(); ++i)
    if (field_keys_[i] == key) return fields_[i].get();
  return nullptr;
}

TField& TClientDataSet::FieldByName(StringView name) const {
  if (TField* f = FindField(name)) return *f;
  throw Exception(u"Field '" + String(name) + u"' not found");
}

}  // namespace hr
