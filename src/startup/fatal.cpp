/*
 * Shows the stop box and then throws AbortFailed, so callers never get control back.
 */
#include "startup/fatal.h"

#include "platform/user.h"

const char MessageBoxCaption[] = "Stowly Self-Extractor";
const char OutOfMemoryText[] = "Nicht gen\xFCgend Speicher";

void ReportFatal(const char* text) {
  MessageBox(nullptr, text, MessageBoxCaption, MB_ICONSTOP | MB_OK);
  Throw(AbortFailed);
}
