// The effects the sample host knows by name.
#ifndef GANTRY_EXAMPLES_EFFECTCATALOG_H
#define GANTRY_EXAMPLES_EFFECTCATALOG_H

#include <string>
#include <vector>

#include "Effect.h"

// The known names, in the order of the default chain: blur, grade, card.
std::vector<std::string> KnownEffectNames();
// A new effect of that name (the caller deletes it), null for an unknown name.
Effect* CreateEffect(const std::string& name);

#endif
