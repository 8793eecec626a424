#include "core/catalogue.h"

#include <cstdarg>

#include "core/resources.h"
#include "core/stub_state.h"
#include "platform/user.h"

namespace {
char* catalogue;

unsigned Offset(TextId id) { return CatalogueOffsets[static_cast<int>(id)]; }
}  // namespace

void TakeCatalogue(char* unpacked) { catalogue = unpacked; }

const char* CatalogueText(TextId id) { return catalogue + Offset(id); }

unsigned CatalogueMainTemplateSize() { return CatalogueSize - Offset(TextId::MainDialogTemplate); }

std::string CatalogueFormatted(TextId id, ...) {
  char text[MessageBufferSize];
  va_list arguments;
  va_start(arguments, id);
  wvsprintfBounded(text, sizeof text, CatalogueText(id), arguments);
  va_end(arguments);
  return text;
}
