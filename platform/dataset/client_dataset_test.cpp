// The dataset around a loaded packet: lookup, positioning, its life cycle,
// conversions and saving a blob.
#include "platform/dataset/client_dataset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "platform/dataset/packet_fixture.h"
#include "platform/failure/failure.h"
#include "platform/fs/fs.h"

namespace hr {
namespace {

namespace fs = std::filesystem;
using testing::kReportPacket;
using testing::kReportTemplate;
using testing::MakePacket;

std::string Message(const std::exception& e) { return e.what(); }

// Answers the message of the hr::Exception that f raises, or a fixed text when it raises none, so
// a test can compare a single string. An exception of another kind passes through and fails the
// test.
template <typename F>
std::string FailureOf(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return Message(e);
  }
  return "(no failure)";
}

// The second row leaves out its second field, which makes a null, and the third gives its
// attributes in reverse order, so values must be matched by name and not by position.
const std::string kThreeRows = MakePacket(
    R"(<FIELD attrname="N" fieldtype="i4"/><FIELD attrname="Über" fieldtype="string" WIDTH="5"/>)",
    R"(<ROW N="1" Über="a"/><ROW N="2"/><ROW Über="c" N="3"/>)");

TEST(ClientDataSet, FieldsByPositionAndByNameIgnoringCase) {
  TClientDataSet ds;
  ds.LoadFromPacket(std::string(kReportPacket));
  ASSERT_EQ(ds.FieldCount(), 5);
  EXPECT_EQ(ds.Fields(2).FieldName(), u"CLL_FILE");
  // Compares addresses: both lookups must give the same field object, not just equal values.
  EXPECT_EQ(&ds.FieldByName(u"rpt_name"), &ds.Fields(1));
  EXPECT_EQ(&ds.FieldByName(u"Rpt_Id"), &ds.Fields(0));
  EXPECT_TRUE(ds.Fields(0).Required());
  // The blanks around the text belong to the value and must survive the load.
  EXPECT_EQ(ds.FieldByName(u"RPT_NAME").AsString(), u"  Monthly 月报 ");
  EXPECT_TRUE(ds.FieldByName(u"RPT_CLASS").IsNull());
  // The beginning of a name is not a match.
  EXPECT_EQ(ds.FindField(u"RPT"), nullptr);
  EXPECT_EQ(FailureOf([&] { ds.FieldByName(u"NOPE"); }), "Field 'NOPE' not found");
  EXPECT_EQ(FailureOf([&] { ds.Fields(5); }), "List index out of bounds (5)");
  EXPECT_EQ(FailureOf([&] { ds.Fields(-1); }), "List index out of bounds (-1)");

  // Loading again replaces the first packet's fields. The lookups below need case folding beyond
  // ASCII, as "ü" and "Ü" must meet.
  ds.LoadFromPacket(kThreeRows);
  EXPECT_EQ(ds.FieldByName(u"über").FieldName(), u"Über");
  EXPECT_EQ(ds.FieldByName(u"ÜBER").Index(), 1);
}

// When a field has both names, lookup goes by fieldname, while attrname only ties the field to the
// attributes of ROW.
TEST(ClientDataSet, FieldnameNamesTheFieldAttrnameItsValues) {
  TClientDataSet ds;
  ds.LoadFromPacket(MakePacket(R"(<FIELD fieldname="Full Name" attrname="Full_Name" fieldtype="string"/>)",
                               R"(<ROW Full_Name="Ann"/>)"));
  EXPECT_EQ(ds.FieldByName(u"full name").AsString(), u"Ann");
  EXPECT_EQ(ds.FindField(u"Full_Name"), nullptr);
}

TEST(ClientDataSet, WalksTheRecordsAndStaysOnTheLast) {
  TClientDataSet ds;
  ds.LoadFromPacket(kThreeRows);
  EXPECT_EQ(ds.RecordCount(), 3);
  std::u16string seen;
  for (ds.First(); !ds.Eof(); ds.Next())
    seen += ds.Fields(0).AsString() + u":" + ds.Fields(1).AsString() + u";";
  // The second row has no value for its second field; a null reads as empty text, hence "2:;".
  EXPECT_EQ(seen, u"1:a;2:;3:c;");
  EXPECT_EQ(ds.RecNo(), 3);  // Eof keeps the last record current
  EXPECT_EQ(ds.Fields(0).AsString(), u"3");
  // Another step past the end changes nothing.
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 3);

  ds.First();
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  EXPECT_EQ(ds.Fields(0).AsString(), u"1");
  ds.Next();
  EXPECT_FALSE(ds.Bof());
}

TEST(ClientDataSet, EmptyCloseResetAndOpen) {
  TClientDataSet ds;
  // A dataset never loaded behaves as a closed one.
  EXPECT_FALSE(ds.Active());
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_EQ(FailureOf([&] { ds.EmptyDataSet(); }), "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(FailureOf([&] { ds.First(); }), "Cannot perform this operation on a closed dataset");
  // Open cannot fetch anything by itself; it succeeds only where a load has already opened the
  // dataset.
  EXPECT_EQ(FailureOf([&] { ds.Open(); }), "Missing data provider or data packet");

  ds.LoadFromPacket(kThreeRows);
  ds.Next();
  ds.Open();  // open already: stays where it is
  EXPECT_EQ(ds.RecNo(), 2);

  ds.EmptyDataSet();
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_TRUE(ds.Eof());
  // Dropping the records leaves both fields in place. With no current record they read as null
  // instead of raising, as the next checks show.
  EXPECT_EQ(ds.FieldCount(), 2);
  EXPECT_TRUE(ds.FieldByName(u"N").IsNull());
  EXPECT_EQ(ds.FieldByName(u"N").AsString(), u"");

  ds.Close();
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.FieldCount(), 0);
  EXPECT_EQ(ds.RecordCount(), 0);
  // The lookup fails because the fields are gone, so the message speaks of the name and not of a
  // closed dataset.
  EXPECT_EQ(FailureOf([&] { ds.FieldByName(u"RPT_NAME"); }), "Field 'RPT_NAME' not found");
  EXPECT_EQ(FailureOf([&] { ds.Open(); }), "Missing data provider or data packet");
  EXPECT_EQ(FailureOf([&] { ds.Next(); }), "Cannot perform this operation on a closed dataset");

  ds.LoadFromPacket(kThreeRows);
  ds.ResetData();
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.FindField(u"N"), nullptr);
  // Closing a closed dataset is allowed. Opening it is not, since ResetData dropped the packet.
  ds.SetActive(false);
  EXPECT_THROW(ds.SetActive(true), Exception);
}

TEST(ClientDataSet, FailedLoadKeepsWhatWasThere) {
  TClientDataSet ds;
  ds.LoadFromPacket(kThreeRows);
  ds.Next();
  // "x" is no i4, so the packet is refused while it is being loaded, before Install can touch the
  // dataset.
  EXPECT_THROW(ds.LoadFromPacket(MakePacket(R"(<FIELD attrname="N" fieldtype="i4"/>)", R"(<ROW N="x"/>)")),
               Exception);
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.RecordCount(), 3);
  // The cursor was kept as well: it still stands on the second record, where Next had put it.
  EXPECT_EQ(ds.Fields(0).AsString(), u"2");

  ds.Close();
  // The same from the closed state: a failed load must not leave the dataset half open.
  EXPECT_THROW(ds.LoadFromPacket("<DATAPACKET>"), Exception);
  EXPECT_FALSE(ds.Active());
}

TEST(ClientDataSet, IndexDefsAndControls) {
  TClientDataSet ds;
  TIndexDefs& defs = ds.IndexDefs();
  defs.Add(u"ByName", u"RPT_NAME");
  defs.Add(u"ById", u"RPT_ID");
  defs.Add(u"ByBoth", u"RPT_ID;RPT_NAME");
  // As a caller drops them: from the last to the first.
  defs.Delete(1);
  // Deleting index 1 took ById out of the middle, so ByBoth moved down from 2 to 1.
  EXPECT_EQ(defs.Count(), 2);
  EXPECT_EQ(defs.Items(1).Name, u"ByBoth");
  EXPECT_EQ(FailureOf([&] { defs.Delete(2); }), "List index out of bounds (2)");
  // Counts down because each deletion shifts the later entries; counting up would skip some.
  for (int i = defs.Count() - 1; i >= 0; --i) defs.Delete(i);
  EXPECT_EQ(defs.Count(), 0);
  defs.Add(u"X", u"N");
  ds.LoadFromPacket(kThreeRows);
  EXPECT_EQ(defs.Count(), 1);  // loading data does not touch the definitions
  defs.Clear();
  EXPECT_EQ(defs.Count(), 0);

  ds.EnableControls();  // without DisableControls: no effect
  EXPECT_FALSE(ds.ControlsDisabled());
  ds.DisableControls();
  ds.DisableControls();
  ds.EnableControls();
  // Two disables less one enable leave 1. Had the lone EnableControls above taken the count to -1,
  // it would be 0 here and this check would fail.
  EXPECT_TRUE(ds.ControlsDisabled());
  ds.EnableControls();
  EXPECT_FALSE(ds.ControlsDisabled());
}

// One row with a field of each kind of value: first the conversions that work, then those refused
// with their exact messages.
TEST(ClientDataSet, TypedReadsAndTheirRefusals) {
  TClientDataSet ds;
  ds.LoadFromPacket(MakePacket(
      R"(<FIELD attrname="I" fieldtype="i8"/><FIELD attrname="F" fieldtype="r8"/>)"
      R"(<FIELD attrname="D" fieldtype="fixed"/><FIELD attrname="S" fieldtype="string"/>)"
      R"(<FIELD attrname="B" fieldtype="boolean"/><FIELD attrname="T" fieldtype="dateTime"/>)"
      R"(<FIELD attrname="X" fieldtype="bin.hex" SUBTYPE="Binary"/><FIELD attrname="NUL" fieldtype="i4"/>)",
      R"(<ROW I="5000000000" F="2.5" D="+7.25" S="42" B="false" T="19000101T06:00:00" X="AA=="/>)"));
  // Looks a field up by name on each call; the const reference keeps the lambda alive to the end
  // of the test.
  const auto& f = [&](const char16_t* name) -> const TField& { return ds.FieldByName(name); };
  // Too large for 32 bits, so it reads as LargeInt here and is refused as Integer below.
  EXPECT_EQ(f(u"I").AsLargeInt(), 5000000000);
  // A half is rounded away from zero, so 2.5 gives 3.
  EXPECT_EQ(f(u"F").AsInteger(), 3);  // rounded
  // The plus sign is part of the stored text and has to be dropped before parsing.
  EXPECT_EQ(f(u"D").AsFloat(), 7.25);
  EXPECT_EQ(f(u"S").AsInteger(), 42);
  EXPECT_EQ(f(u"S").AsFloat(), 42.0);
  EXPECT_FALSE(f(u"B").AsBoolean());
  // Days count from 30 December 1899, so 1 January 1900 is day 2, and six hours add a quarter.
  EXPECT_DOUBLE_EQ(f(u"T").AsFloat(), 2.25);
  // The row has no NUL attribute, and a null reads as zero in the numeric forms.
  EXPECT_EQ(f(u"NUL").AsInteger(), 0);
  EXPECT_EQ(f(u"NUL").AsFloat(), 0.0);

  struct Refusal {
    std::function<void()> read;
    const char* message;
  } refusals[] = {
      {[&] { f(u"I").AsInteger(); }, "Value 5000000000 of field 'I' is out of the range of Integer"},
      {[&] { f(u"S").AsBoolean(); }, "Field 'S': '42' is not a valid Boolean value"},
      {[&] { f(u"B").AsInteger(); }, "Cannot access field 'B' as type LargeInt"},
      {[&] { f(u"X").AsFloat(); }, "Cannot access field 'X' as type Float"},
      {[&] { f(u"S").AsBytes(); }, "Cannot access field 'S' as type Bytes"},
  };
  for (const Refusal& r : refusals) {
    try {
      r.read();
      // Reached only when the read did not raise.
      ADD_FAILURE() << r.message;
    } catch (const EConvertError& e) {
      // Only EConvertError is caught, so a failure of another type fails the test even if its text
      // agrees.
      EXPECT_EQ(Message(e), r.message);
    }
  }
}

// Gives each test a directory of its own under the system's temporary one, named with a random
// number so that runs side by side do not meet, and removes it afterwards.
class SaveToFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hr_dataset_test_" + std::to_string(std::random_device()()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  String P(const std::string& rel) const { return FromUtf8((dir_ / rel).string()); }
  // Counts the entries directly in the directory, which shows up any temporary file a failed save
  // left there.
  size_t FileCount() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  fs::path dir_;
};

TEST_F(SaveToFileTest, WritesTheBlobBytesReplacingTheFile) {
  TClientDataSet ds;
  ds.LoadFromPacket(std::string(kReportPacket));
  // The file exists beforehand, so the save must replace its content, neither failing nor
  // appending.
  WriteFileBytes(P("7.cll"), "an older and longer template");
  ds.FieldByName(u"CLL_FILE").SaveToFile(P("7.cll"));
  EXPECT_EQ(ReadFileBytes(P("7.cll")), kReportTemplate);

  // A failed write names the file and leaves nothing behind.
  EXPECT_THROW(ds.FieldByName(u"CLL_FILE").SaveToFile(P("missing/7.cll")), EFileError);
  // Only 7.cll from the first save: the failed one made neither the missing directory nor a stray
  // file.
  EXPECT_EQ(FileCount(), 1u);
  // A string field is refused before the path is touched, so no file appears.
  EXPECT_THROW(ds.FieldByName(u"RPT_NAME").SaveToFile(P("name.cll")), EConvertError);
  EXPECT_FALSE(FileExists(P("name.cll")));
}

TEST_F(SaveToFileTest, NoRowGivesAnEmptyFile) {
  // What an unknown report number answers: the fields and no row.
  TClientDataSet ds;
  ds.LoadFromPacket(MakePacket(R"(<FIELD attrname="RPT_NAME" fieldtype="string"/>)"
                               R"(<FIELD attrname="CLL_FILE" fieldtype="bin.hex" SUBTYPE="Binary"/>)",
                               ""));
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.FieldByName(u"RPT_NAME").AsString(), u"");
  // Without a current record the blob is null and its bytes are empty, yet the file is still
  // written.
  ds.FieldByName(u"CLL_FILE").SaveToFile(P(".cll"));
  EXPECT_TRUE(FileExists(P(".cll")));
  EXPECT_EQ(ReadFileBytes(P(".cll")), "");
}

}  // namespace
}  // namespace hr
