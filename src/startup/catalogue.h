// The texts of the user interface by position, and the main dialog template (position 37).
#pragma once

enum : int { MainDialogTemplatePosition = 37 };

void UnpackCatalogue();
const char* CatalogueText(int position);
unsigned CatalogueMainTemplateSize();
