// Loading a shared library at run time and finding its exported functions.
#pragma once

#include <string>

#include "platform/text/text.h"

namespace hr {

class DynamicLibrary {
 public:
  // Loads the library; raises hr::Exception with the loader's message on failure.
  explicit DynamicLibrary(const String& path);
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // The address of an exported symbol; raises hr::Exception when it is missing.
  void* Symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
  String path_;
};

// The folder, ending with a separator, of the program or shared library this
// code is linked into (each links its own copy): what an installed binary
// finds its installed companions from.
String ThisBinaryFolder();

}  // namespace hr
