// The built-in test pattern: colour bars, grey and hue ramps, fine lines, a zone plate
// and lines of text, laid out in proportion to the requested size.
#pragma once

#include "RgbaImage.h"

namespace TestPattern {

// An opaque image of that size (any size from 16 x 16 up).
RgbaImage Make(int width, int height);

} // namespace TestPattern
