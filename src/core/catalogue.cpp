/*
 * Finds interface texts in one unpacked buffer, adding the offset that the interface language's
 * resource gives for the id; TakeCatalogue must come first, with that same language's catalogue.
 */
#include "core/catalogue.h"

#include <cstdarg>

#include "core/resources.h"
#include "core/stub_state.h"
#include "platform/language.h"
#include "platform/user.h"

namespace {
char* catalogue;

unsigned Offset(TextId id) { return LanguageResources().offsets[static_cast<int>(id)]; }
}  // namespace

const CatalogueResource& LanguageResources() { return CatalogueResources[InterfaceLanguage()]; }

void TakeCatalogue(char* unpacked) { catalogue = unpacked; }

const char* CatalogueText(TextId id) { return catalogue + Offset(id); }

// The template comes last, so it reaches from its offset to the unpacked end.
unsigned CatalogueMainTemplateSize() { return LanguageResources().size - Offset(TextId::MainDialogTemplate); }

std::string CatalogueFormatted(TextId id, ...) {
  char text[MessageBufferSize];
  va_list arguments;
  va_start(arguments, id);
  wvsprintfBounded(text, sizeof text, CatalogueText(id), arguments);
  va_end(arguments);
  return text;
}
