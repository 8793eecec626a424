// The 12-byte encryption header in front of an encrypted entry's data.
#pragma once

// True when the header matches Password; the keys are then ready for the entry's data.
bool CheckEncryptionHeader();
