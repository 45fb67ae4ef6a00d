// Loading the module enters the loading thread into a single-threaded COM
// apartment, which the controls rely on; unloading leaves it again if the
// entry succeeded. (A static object: its constructor runs when the library is
// loaded, its destructor when it is unloaded.)
#include "platform/com/apartment.h"

namespace hr {
namespace {

const ComApartment apartment;

}  // namespace
}  // namespace hr
