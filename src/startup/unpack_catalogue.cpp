/*
 * Inflates the packed catalogue into a new block, converts its texts to ANSI and hands the block
 * to TakeCatalogue.
 */
#include "startup/unpack_catalogue.h"

#include <cstring>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/resources.h"
#include "extract/streams.h"
#include "platform/keyboard.h"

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
  char* texts = reinterpret_cast<char*>(unpacked);
  // The conversion stops at the template's offset: the template is binary data, which a change of
  // character set would damage.
  OemToAnsiBuff(texts, texts, CatalogueOffsets[static_cast<int>(TextId::MainDialogTemplate)]);
  TakeCatalogue(texts);
}
