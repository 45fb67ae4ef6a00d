// Loading the module enters the loading thread into a single-threaded COM
// apartment, which the controls rely on; unloading leaves it again if the
// entry succeeded. (A static object: its constructor runs when the library is
// loaded, its destructor when it is unloaded.)
#include "platform/com/com.h"

namespace hr {
namespace {

class LoadingThreadApartment {
 public:
  LoadingThreadApartment() : entered_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~LoadingThreadApartment() {
    if (entered_) CoUninitialize();
  }
  LoadingThreadApartment(const LoadingThreadApartment&) = delete;
  LoadingThreadApartment& operator=(const LoadingThreadApartment&) = delete;

 private:
  bool entered_;
};

const LoadingThreadApartment apartment;

}  // namespace
}  // namespace hr
