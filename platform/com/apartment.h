// The calling thread in a single-threaded COM apartment for the object's
// lifetime: entered on construction, left again on destruction if the entry
// succeeded (a thread already in one is entered again, and left once more).
#pragma once

#include "platform/com/com.h"

namespace hr {

class ComApartment {
 public:
  ComApartment() : entered_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComApartment() {
    if (entered_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool entered_;
};

}  // namespace hr
