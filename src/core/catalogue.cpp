/*
 * Hands out texts as pointers into one unpacked block, which TakeCatalogue must have set first.
 */
#include "core/catalogue.h"

#include "core/resources.h"

namespace {
char* catalogue;

unsigned Offset(TextId id) { return CatalogueOffsets[static_cast<int>(id)]; }
}  // namespace

void TakeCatalogue(char* unpacked) { catalogue = unpacked; }

const char* CatalogueText(TextId id) { return catalogue + Offset(id); }

// The template runs to the block's end.
unsigned CatalogueMainTemplateSize() { return CatalogueSize - Offset(TextId::MainDialogTemplate); }
