// The file name a report's template is saved under in the temporary
// directory, made from the report name the server sends.
#pragma once

#include "platform/text/text.h"

namespace hr {

// report_name + ".cll", made safe by the stricter platform's rules and the
// same on both targets, so one report gets one file name everywhere:
// - every character that cannot stand in a Windows file name (controls,
//   / \ : * ? " < > |) becomes "_", so no name reaches outside the folder;
// - dots and blanks at the end become "_" (Windows drops them, so "a." and
//   "a" would be one file, and "." and ".." are folders);
// - a name Windows keeps for a device (CON, PRN, AUX, NUL, COM0-9, LPT0-9,
//   COM and LPT with a superscript 1-3, CONIN$, CONOUT$) gets a leading "_".
//   Windows reads the part before the first dot, without the blanks that end
//   it, and case-blind: "con.txt", "NUL.tar", "Aux .x" are devices too.
String TemplateFileName(StringView report_name);

}  // namespace hr
