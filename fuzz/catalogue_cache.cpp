// The harnesses that start the whole program link with --wrap for the catalogue's unpacking:
// every start inflated the same texts from the stub's resources, a tenth of a differential
// input's time. They are unpacked once for the process's language, and every later run takes a
// copy of its own, as the program's own unpacking gives it (freed by the run's end). The stored
// copy is a fixed buffer, so that no run looks like a leak to libFuzzer.
#include <cstddef>
#include <cstring>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/resources.h"
#include "platform/kernel.h"
#include "platform/language.h"

extern "C" void __real__Z15UnpackCataloguev();

namespace {
constexpr size_t NoLanguage = ~size_t{0};
size_t language = NoLanguage;
char unpacked[65536 + 1];
}  // namespace

extern "C" void __wrap__Z15UnpackCataloguev() {
  const CatalogueResource& resources = LanguageResources();
  size_t size = resources.size + size_t{1};
  if (language != InterfaceLanguage()) {
    __real__Z15UnpackCataloguev();
    std::memcpy(unpacked, CatalogueText(TextId::NoPassword) - resources.offsets[0], size);
    language = InterfaceLanguage();
    return;
  }
  char* copy = static_cast<char*>(LocalAlloc(LPTR, static_cast<UINT>(size)));
  if (!copy) ReportHeaderInvalid();
  std::memcpy(copy, unpacked, size);
  TakeCatalogue(copy);
}
