// The catalogue's texts and the main dialog template, inflated from the stub's data at start.
#pragma once

void UnpackCatalogue();
