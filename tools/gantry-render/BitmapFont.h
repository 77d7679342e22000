// A 5 x 7 pixel font (capitals, digits and a few signs) for the text of the test pattern.
#pragma once

#include "RgbaImage.h"

#include <string>

class BitmapFont {
public:
    static const int kGlyphWidth = 5;
    static const int kGlyphHeight = 7;
    // Distance between the left edges of two characters, in font pixels.
    static const int kAdvance = 6;

    // Draws text with its top-left corner at (x, y), each font pixel a scale x scale
    // square of colour (16-bit RGBA). Lower-case letters are drawn as capitals, other
    // unknown characters as blanks; pixels outside the image are skipped.
    static void Draw(RgbaImage& image, int x, int y, int scale, const std::string& text,
                     const uint16_t colour[4]);
    // Width in image pixels of text drawn at scale.
    static int Width(const std::string& text, int scale);

private:
    // Seven rows of five bits (bit 4 the leftmost pixel); null for a character without a glyph.
    static const unsigned char* Glyph(char c);
};
