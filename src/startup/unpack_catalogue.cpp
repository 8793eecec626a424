#include "startup/unpack_catalogue.h"

#include <cstring>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/resources.h"
#include "extract/streams.h"
#include "platform/keyboard.h"

void UnpackCatalogue() {
  const CatalogueResource& resources = LanguageResources();
  uint8_t* copy = static_cast<uint8_t*>(LocalAlloc(LPTR, resources.blobSize));
  if (!copy) ReportHeaderInvalid();
  std::memcpy(copy, resources.blob, resources.blobSize);
  uint8_t* unpacked = static_cast<uint8_t*>(LocalAlloc(LPTR, resources.size + 1));
  if (!unpacked) {
    LocalFree(copy);
    ReportHeaderInvalid();
  }
  RecordMemoryModeBlocks(copy, unpacked);
  InflateMemory(copy, resources.blobSize, unpacked, resources.size);
  ClearMemoryModeBlocks();
  LocalFree(copy);
  char* texts = reinterpret_cast<char*>(unpacked);
  OemToAnsiBuff(texts, texts, resources.offsets[static_cast<int>(TextId::MainDialogTemplate)]);
  TakeCatalogue(texts);
}
