// The texts of the user interface by position, and the main dialog template behind them.
#pragma once
#include "text_ids.h"

// The unpacked catalogue, texts converted to ANSI, kept for the program's life.
void TakeCatalogue(char* unpacked);
const char* CatalogueText(TextId id);
unsigned CatalogueMainTemplateSize();
