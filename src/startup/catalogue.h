// The texts of the user interface by position, and the main dialog template behind them.
#pragma once
#include "text_ids.h"

void UnpackCatalogue();
const char* CatalogueText(TextId id);
unsigned CatalogueMainTemplateSize();
