#include <dlfcn.h>
#include <link.h>

#include "platform/parallel/worker_pool.h"

namespace hr {

bool KeepThisBinaryLoaded() {
  Dl_info info{};
  link_map* map = nullptr;
  if (!::dladdr1(reinterpret_cast<void*>(&KeepThisBinaryLoaded), &info, reinterpret_cast<void**>(&map),
                 RTLD_DL_LINKMAP) ||
      !map)
    return false;
  // The program itself (no name in the loader's list) is never unloaded. A
  // library opened once more, already loaded and never to be deleted, stays.
  return !*map->l_name || ::dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

}  // namespace hr
