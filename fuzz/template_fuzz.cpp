// Template documents come from the server's report table: the engine's loader
// must answer false for any bytes it cannot take, and leave the document empty.
#include <cstdint>
#include <fstream>
#include <string>

#include "engine/cell_document.h"
#include "engine/testing/cell_document_reading.h"
#include "fuzz/fuzz_env.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hr::engine;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CellDocument doc;
  doc.rows = 1;  // a document that held something before
  doc.notes[{0, 0}] = u"old";
  if (!ParseCellDocument(bytes, doc)) {
    HR_FUZZ_CHECK(doc.rows == 0 && doc.cols == 0 && doc.cells.empty() && doc.notes.empty() &&
                  doc.user_strings.empty() && doc.user_doubles.empty());
  }
  // Tight limits refuse big inputs instead of reading them.
  std::string again(reinterpret_cast<const char*>(data), size);
  DocumentLimits tight;
  tight.max_bytes = 64;
  tight.max_markup = 8;
  if (!ParseCellDocument(again, doc, tight)) HR_FUZZ_CHECK(doc.cells.empty() && doc.notes.empty());
  else HR_FUZZ_CHECK(size <= 64);

  // The sheet read in pieces of a few bytes gives what one parse of the whole
  // file gives.
  std::string whole_bytes(reinterpret_cast<const char*>(data), size);
  CellDocument whole_doc;
  DocumentLimits at_once;
  at_once.piece_bytes = 0;
  const bool whole_read = ParseCellDocument(whole_bytes, whole_doc, at_once);
  const std::string whole = testing::Reading(whole_doc, whole_read);
  for (size_t piece : {size_t{1}, size_t{7}}) {
    std::string bytes_again(reinterpret_cast<const char*>(data), size);
    CellDocument pieces_doc;
    DocumentLimits limits;
    limits.piece_bytes = piece;
    const bool read = ParseCellDocument(bytes_again, pieces_doc, limits);
    HR_FUZZ_CHECK(testing::Reading(pieces_doc, read) == whole);
  }
  // The same from a file read a window of sixteen pieces at a time (a file of
  // two windows or less is read at once, as above).
  DocumentLimits small_windows;
  small_windows.piece_bytes = 5;
  if (size <= 2 * 16 * small_windows.piece_bytes) return 0;
  static const std::string file = hr::ToUtf8(hr::fuzz::ScratchFolder()) + "t.cll";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  CellDocument file_doc;
  const bool file_read = LoadCellDocument(file, file_doc, small_windows);
  HR_FUZZ_CHECK(testing::Reading(file_doc, file_read) == whole);
  return 0;
}
