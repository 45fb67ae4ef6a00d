// The in-memory client dataset: a table loaded from an XML data packet, read
// record by record through its fields.
//
//   TClientDataSet ds;
//   ds.LoadFromPacket(std::move(answer));      // open, on the first record
//   for (ds.First(); !ds.Eof(); ds.Next())
//     use(ds.FieldByName(u"RPT_NAME").AsString());
//
// A packet is
//   <DATAPACKET Version="2.0"><METADATA><FIELDS>
//     <FIELD attrname="RPT_ID" fieldtype="i4"/> ...
//   </FIELDS><PARAMS/></METADATA>
//   <ROWDATA><ROW RPT_ID="7" .../> ...</ROWDATA></DATAPACKET>
// with one ROW per record; an attribute left out is a null value. The field
// types and the value forms are those of field_type.h and packet_values.h;
// bin.hex values are base64. METADATA PARAMS, FIELD PARAMS and the ROW
// attribute RowState are accepted and not used.
//
// Failures raise hr::Exception (conversions of field values EConvertError).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/component/component.h"
#include "platform/dataset/field.h"
#include "platform/dataset/index_defs.h"
#include "platform/text/text.h"

namespace hr {

class TClientDataSet : public TComponent {
 public:
  explicit TClientDataSet(TComponent* owner = nullptr);
  ~TClientDataSet() override;

  // Loads a packet and opens the dataset on its first record, replacing what it
  // held. The bytes are parsed where they lie and kept as the record store.
  // Their encoding is the packet's own (byte-order mark or XML declaration;
  // UTF-8 when it names none). A packet that is malformed, declares a DOCTYPE,
  // breaks its own field list or holds a value its field cannot take raises an
  // hr::Exception saying what and where (field name, row number counted from
  // 1); the dataset then stays as it was.
  void LoadFromPacket(std::string packet);
  // The same for packet text already decoded: its XML declaration's encoding is
  // not applied a second time.
  void LoadFromPacketText(StringView packet);
  // The same for text the caller gives up: it is released once converted, so a
  // large packet is not held twice while it is parsed.
  void LoadFromPacketText(String&& packet);
  // The same for packet text already decoded to UTF-8: the bytes are parsed
  // where they lie, and their XML declaration's encoding is not applied.
  void LoadFromPacketUtf8(std::string packet);
  // The same for a packet loaded already (LoadPacket, or a PacketStream of
  // packet_stream.h that read it while it arrived).
  void LoadFromLoadedPacket(packet::Packet packet);

  TIndexDefs& IndexDefs() { return index_defs_; }

  // The records of the open dataset as the packet holds them, column by
  // column (nullptr when closed), for readers that go through every value.
  const packet::Packet* Records() const { return data_.get(); }

  // Drops data and fields; the dataset is closed afterwards.
  void ResetData();
  // Drops every record and keeps the fields. Raises "Cannot perform this
  // operation on a closed dataset" when closed.
  void EmptyDataSet();

  // Open without data raises "Missing data provider or data packet"; an open
  // dataset stays as it is. Close frees the data and the fields (they are not
  // kept for a later Open).
  void Open();
  void Close();
  bool Active() const { return active_; }
  void SetActive(bool active) { active ? Open() : Close(); }

  // Positioning. First and Next raise on a closed dataset. Next on the last
  // record sets Eof and stays there. A closed or empty dataset is at Eof and
  // Bof, with RecNo 0; RecNo counts from 1.
  void First();
  void Next();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  int RecordCount() const;
  int RecNo() const { return current_ + 1; }

  // Fields of the open dataset; a closed one has none. Fields raises "List
  // index out of bounds (i)"; FieldByName compares names without regard to
  // case and raises "Field 'NAME' not found" (also on a closed dataset);
  // FindField answers nullptr instead.
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Fields(int index) const;
  TField& FieldByName(StringView name) const;
  TField* FindField(StringView name) const;

  // No controls are ever attached here; the count is kept for callers that
  // bracket their work with the pair. EnableControls below zero does nothing.
  void DisableControls() { ++disable_count_; }
  void EnableControls() {
    if (disable_count_ > 0) --disable_count_;
  }
  bool ControlsDisabled() const { return disable_count_ > 0; }

 private:
  void Install(std::unique_ptr<packet::Packet> data);
  void RequireActive() const;

  std::unique_ptr<packet::Packet> data_;
  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<String> field_keys_;  // the field names upper-cased, for FindField
  TIndexDefs index_defs_;
  bool active_ = false;
  bool eof_ = true, bof_ = true;
  int current_ = -1;  // row index of the current record, -1 when none
  int disable_count_ = 0;
};

}  // namespace hr
