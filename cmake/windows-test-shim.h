// Force-included into test programs of the Windows build: the few POSIX
// environment calls the tests use, mapped onto the C runtime's own.
#pragma once

#ifdef __cplusplus
#include <cstdlib>
#include <process.h>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  return _putenv_s(name, value);
}

inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif
