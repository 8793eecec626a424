// The texts of the user interface by position, and the main dialog template behind them.
#pragma once
#include <string>

#include "text_ids.h"

// The unpacked catalogue, texts converted to ANSI, kept for the program's life.
void TakeCatalogue(char* unpacked);
const char* CatalogueText(TextId id);
unsigned CatalogueMainTemplateSize();
// A text with its arguments, formatted as wsprintf formats them (ANSI, as long as MessageBuffer holds).
std::string CatalogueFormatted(TextId id, ...);
