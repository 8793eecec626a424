// LoadLibrary and GetProcAddress over the modules built into the program.
#include <map>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/user.h"

namespace {
struct Module {
  std::string name;
  std::vector<BuiltInExport> exports;
};
std::vector<Module> modules;
// A handle is this base plus the module's index, so the third registered module is 0x102 and the
// not-found value 2 can never look like one.
constexpr uintptr_t FirstHandle = 0x100;
enum : uintptr_t { LoadFileNotFound = 2 };
}  // namespace

void RegisterBuiltInModule(const char* name, const BuiltInExport* exports, int count) {
  modules.push_back({name, std::vector<BuiltInExport>(exports, exports + count)});
}

// Handles given out earlier now fail the range check in GetProcAddress, until newly registered
// modules take the same indices.
void ClearBuiltInModules() { modules.clear(); }

HINSTANCE LoadLibrary(const char* name) {
  for (size_t i = 0; i < modules.size(); i++)
    if (lstrcmpi(modules[i].name.c_str(), name) == 0) return reinterpret_cast<HINSTANCE>(FirstHandle + i);
  return reinterpret_cast<HINSTANCE>(LoadFileNotFound);
}

FARPROC GetProcAddress(HINSTANCE module, const char* name) {
  uintptr_t handle = reinterpret_cast<uintptr_t>(module);
  // Turns away null and the 2 of a failed load before the subtraction could wrap around.
  if (handle < FirstHandle || handle - FirstHandle >= modules.size()) return nullptr;
  for (const BuiltInExport& e : modules[handle - FirstHandle].exports)
    if (lstrcmpi(e.name, name) == 0) return e.address;
  return nullptr;
}
