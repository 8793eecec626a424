// The stub's own compressed data, made at build time from resources/ and po/: for each language
// of the build, in the order of InterfaceLanguageCodes, its catalogue and its password dialog.
#pragma once
#include <cstdint>

struct CatalogueResource {
  const uint8_t* blob;
  uint16_t blobSize;
  uint16_t size;  // unpacked: the texts, then the main dialog template
  uint16_t offsets[38];
  const uint8_t* passwordTemplateBlob;
  uint16_t passwordTemplateBlobSize;
  uint16_t passwordTemplateSize;
};
extern const CatalogueResource CatalogueResources[];

// The resources of the language the interface speaks.
const CatalogueResource& LanguageResources();
