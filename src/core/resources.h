// The stub's own compressed data, made at build time from resources/.
#pragma once
#include <cstdint>

extern const uint8_t CatalogueBlob[];
extern const uint16_t CatalogueBlobSize;
extern const uint16_t CatalogueSize;  // unpacked: the texts, then the main dialog template
extern const uint16_t CatalogueOffsets[38];
extern const uint8_t PasswordTemplateBlob[];
extern const uint16_t PasswordTemplateBlobSize;
extern const uint16_t PasswordTemplateSize;
