// Windows: a Win16 dialog template in the form the system's dialog manager builds from
// (DLGTEMPLATEEX): texts in UTF-16 by the code page rules of the platform, and the font the
// system's scalable dialog font at the template's size, so that the layout, in dialog units of
// that font, stays the template's.
#pragma once
#include <string>
#include <vector>

#include "platform/user/dialog_template.h"

std::vector<uint8_t> SystemTemplate(const DialogTemplate& parsed);
