// Template documents come from the server's report table: the engine's loader
// must answer false for any bytes it cannot take, and leave the document empty.
#include <cstdint>
#include <string>

#include "engine/cell_document.h"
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
  return 0;
}
