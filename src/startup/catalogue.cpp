#include "startup/catalogue.h"

#include <cstring>

#include "extract/streams.h"
#include "platform/keyboard.h"
#include "startup/fatal.h"
#include "startup/resources.h"

namespace {
char* catalogue;
}

void UnpackCatalogue() {
  uint8_t* copy = static_cast<uint8_t*>(LocalAlloc(LPTR, CatalogueBlobSize));
  if (!copy) ReportHeaderInvalid();
  std::memcpy(copy, CatalogueBlob, CatalogueBlobSize);
  uint8_t* unpacked = static_cast<uint8_t*>(LocalAlloc(LPTR, CatalogueSize + 1));
  if (!unpacked) {
    LocalFree(copy);
    ReportHeaderInvalid();
  }
  RecordMemoryModeBlocks(copy, unpacked);
  InflateMemory(copy, CatalogueBlobSize, unpacked, CatalogueSize);
  ClearMemoryModeBlocks();
  LocalFree(copy);
  catalogue = reinterpret_cast<char*>(unpacked);
  OemToAnsiBuff(catalogue, catalogue, CatalogueOffsets[MainDialogTemplatePosition]);
}

const char* CatalogueText(int position) { return catalogue + CatalogueOffsets[position]; }

unsigned CatalogueMainTemplateSize() { return CatalogueSize - CatalogueOffsets[MainDialogTemplatePosition]; }
