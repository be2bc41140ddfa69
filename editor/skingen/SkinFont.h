// The skin generator's own glyphs: every printable ASCII character as strokes between points of a
// small grid, so the skin images never depend on the fonts of the machine that builds them.
// Grid: x from 0 to the glyph's ink width - 1 (its cell width less one column each side), y from
// 0 (bracket tops) over 1 (capital tops), 3 (small-letter tops) and 7 (baseline) to 9 (descenders).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace SkinFont
{
// The pixels of a glyph in grid units (x, y), each stroke rasterised one pixel wide; a character
// outside 32..126 has none.
std::vector<std::pair<int, int>> glyphPixels(char c);

// Width in pixels of a text drawn by drawPixelText: the sum of the cell widths plus spacing after each.
int pixelTextWidth(const juce::String& text, int spacing);

// Draws a text one grid unit per pixel: the cell of each character starts at x, its grid row 0 lies
// at cellTop + 2 (a 13-pixel cell with capitals on rows 3 to 9); x advances by the cell width plus
// spacing. Returns the text's width.
int drawPixelText(juce::Graphics& g, const juce::String& text, int x, int cellTop, juce::Colour colour,
                  int spacing = -1);

// Width of a text drawn by drawVectorText at that scale (pixels per grid unit).
float vectorTextWidth(const juce::String& text, float scale, float spacing);

// Draws a text as stroked paths, scale pixels per grid unit, the baseline (grid row 7) at baselineY,
// strokes strokeWidth pixels wide with round ends; x advances by the cell width x scale + spacing.
void drawVectorText(juce::Graphics& g, const juce::String& text, float x, float baselineY, float scale,
                    float strokeWidth, juce::Colour colour, float spacing = 0.0f);
} // namespace SkinFont
