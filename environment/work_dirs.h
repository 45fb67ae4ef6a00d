// The client's working folders: the system's temporary directory, the install
// folder (service-address file and shared language files), and the per-user
// data and skin folders.
//
// Module-wide values, empty until set; every value set is a folder path that
// ends with kPathDelim. Used from the thread that calls into the module only.
#pragma once

#include "platform/text/text.h"

namespace hr {

// Set by GetTempDirectory on its first call and kept from then on.
extern String TempDir;
// Set by InitClientDirs: "OrvHRMis/bin/" on the first suitable drive, else
// TempDir + "Brimwell/".
extern String InstallDir;
// Set by InitClientDirs: under TempDir + "Brimwell/" when that folder can be
// made private to this user, else under InstallDir. Always private to the user
// (MakePrivateFolder).
extern String UserDataDir;
extern String SkinDir;

// The system's temporary directory, ending with a separator. Asked of the
// system once; later calls answer the cached TempDir. A path the system does
// not give, or gives longer than 254 characters, is replaced by "/tmp/"
// ("C:\" on Windows).
String GetTempDirectory();

// Where a report's template is written: the temporary directory and the
// report name, trimmed, as a file name with the extension ".cll". Every
// character that cannot stand in a file name becomes "_" and a device name
// gains a "_" in front, so no name reaches outside that folder.
String TemplatePath(StringView report_name);

// Finds or makes the install folder and the per-user folders and sets the
// values. A drive that is missing or cannot be written is passed over, and
// without any usable drive everything lies under the temporary directory.
// "Brimwell/" there and the per-user folders are made private to this user;
// one that belongs to another user or is a symbolic link is passed over too,
// for the install folder. Raises Exception, saying which folders were refused
// and why, when no private place is left for them. Runs at every connect.
void InitClientDirs();

// Empties the four values, as they are when the module is loaded (tests start
// from there).
void ClearClientDirs();

}  // namespace hr
