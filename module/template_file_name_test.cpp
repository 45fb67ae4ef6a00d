// Report names from a hostile server become safe template file names, the
// same on both targets; each name is also written and read back in a folder
// of the test's own, where on Windows a device name would open the device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "module/template_file_name.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

TEST(TemplateFileName, HostileNamesBecomeOrdinaryFilesInTheFolder) {
  const struct {
    const char* report;
    const char* file;
  } cases[] = {
      {"Staff List", "Staff List.cll"},
      {"员工花名册", "员工花名册.cll"},
      {"v1.2 final", "v1.2 final.cll"},
      {"consoles", "consoles.cll"},
      {"COM10", "COM10.cll"},
      {"LPT", "LPT.cll"},
      {"nul_x", "nul_x.cll"},
      // Outside the folder, or not a file name at all.
      {"../escape", ".._escape.cll"},
      {"a/b\\c", "a_b_c.cll"},
      {"/etc/passwd", "_etc_passwd.cll"},
      {"x:y*?\"<>|", "x_y______.cll"},
      {"tab\there", "tab_here.cll"},
      {".", "_.cll"},
      {"..", "__.cll"},
      // Dots and blanks that Windows drops at the end.
      {"Report.", "Report_.cll"},
      {"Report. .", "Report___.cll"},
      {"aux.", "aux_.cll"},
      // Devices, with any extension and case.
      {"CON", "_CON.cll"},
      {"con", "_con.cll"},
      {"con.txt", "_con.txt.cll"},
      {"NUL.tar", "_NUL.tar.cll"},
      {"COM1.x", "_COM1.x.cll"},
      {"com0", "_com0.cll"},
      {"Lpt9.a.b", "_Lpt9.a.b.cll"},
      {"prn ", "prn_.cll"},
      {"Aux .x", "_Aux .x.cll"},
      {"CONIN$", "_CONIN$.cll"},
      {"conout$.log", "_conout$.log.cll"},
      {"COM¹", "_COM¹.cll"},
      {"lpt³.txt", "_lpt³.txt.cll"},
  };
  const fs::path dir = fs::temp_directory_path() / ("hr_template_names_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    const String file = TemplateFileName(FromUtf8(c.report));
    EXPECT_EQ(ToUtf8(file), c.file);
    const fs::path path = dir / fs::path(std::u16string(file));
    std::ofstream(path, std::ios::binary) << c.report;
    EXPECT_TRUE(fs::is_regular_file(path));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.report);
    in.close();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove(path);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hr
