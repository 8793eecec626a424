/*
 * Unpacks the built-in texts and the main dialog template into one block, from which CatalogueText
 * hands out pointers by offset, so UnpackCatalogue must run first.
 */
#include "startup/catalogue.h"

#include <cstring>

#include "extract/streams.h"
#include "platform/keyboard.h"
#include "startup/fatal.h"
#include "startup/resources.h"

namespace {
char* catalogue;

unsigned Offset(TextId id) { return CatalogueOffsets[static_cast<int>(id)]; }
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
  // Only the texts in front of the template are converted; the template is binary and must keep
  // its bytes.
  OemToAnsiBuff(catalogue, catalogue, Offset(TextId::MainDialogTemplate));
}

const char* CatalogueText(TextId id) { return catalogue + Offset(id); }

unsigned CatalogueMainTemplateSize() { return CatalogueSize - Offset(TextId::MainDialogTemplate); }
