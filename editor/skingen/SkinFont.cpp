/*
 * Turns text into strokes on a small grid and draws them either as whole pixels or as scaled
 * paths. The stroke table is parsed afresh for each character: glyphPixels rasterises the strokes
 * into grid pixels for drawPixelText, while drawVectorText strokes the same points at a free
 * scale. Both drawing functions move x by the cell width plus spacing, and the two width functions
 * add up the same steps, so a caller can measure a text before placing it. Text is walked byte by
 * byte as UTF-8, so a character outside ASCII leaves one blank cell per byte.
 */
#include "editor/skingen/SkinFont.h"

#include "editor/skingen/GlyphWidths.h"

#include <cstdlib>

namespace
{
// One entry per code from 32 to 126: strokes separated by '|', each a run of points "xy" (one digit
// each) joined by straight lines; a stroke of one point is a dot.
// clang-format off
const char* const kGlyphStrokes[SkinGlyphs::kGlyphCount] = {
    "",                                        // space
    "01 05|07",                                // !
    "01 02|21 22",                             // "
    "21 27|41 47|03 63|05 65",                 // #
    "41 11 02 03 14 34 45 46 37 07|20 28",     // $
    "07 51|01 11 12 02 01|46 56 57 47 46",     // %
    "57 13 12 21 32 33 05 06 17 37 55",        // &
    "01 02",                                   // '
    "20 11 02 06 17 28",                       // (
    "00 11 22 26 17 08",                       // )
    "12 36|32 16|04 44",                       // *
    "22 26|04 44",                             // +
    "16 17 08",                                // ,
    "04 34",                                   // -
    "07",                                      // .
    "07 51",                                   // /
    "11 21 32 36 27 17 06 02 11|23 15",        // 0
    "12 21 27|17 37",                          // 1
    "02 11 21 32 33 06 07 37",                 // 2
    "02 11 21 32 33 24 14|24 35 36 27 17 06",  // 3
    "27 21 05 35",                             // 4
    "31 01 04 24 35 36 27 17 06",              // 5
    "32 21 11 02 06 17 27 36 35 24 04",        // 6
    "01 31 32 15 17",                          // 7
    "11 21 32 33 24 14 03 02 11|24 35 36 27 17 06 05 14", // 8
    "06 17 27 36 32 21 11 02 03 14 34",        // 9
    "04|07",                                   // :
    "14|17 08",                                // ;
    "51 04 57",                                // <
    "03 33|05 35",                             // =
    "01 54 07",                                // >
    "02 11 31 42 43 24 25|27",                 // ?
    "53 33 24 25 36 56 53|56 67 76 72 61 11 02 06 17 57", // @
    "07 02 11 21 32 37|04 34",                 // A
    "07 01 21 32 33 24 04|24 35 36 27 07",     // B
    "32 21 11 02 06 17 27 36",                 // C
    "01 21 32 36 27 07 01",                    // D
    "31 01 07 37|04 24",                       // E
    "31 01 07|04 24",                          // F
    "32 21 11 02 06 17 27 36 34 24",           // G
    "01 07|31 37|04 34",                       // H
    "01 21|11 17|07 27",                       // I
    "11 41|31 36 27 17 06",                    // J
    "01 07|31 14 37|04 14",                    // K
    "01 07 37",                                // L
    "07 01 24 41 47",                          // M
    "07 01 47 41",                             // N
    "11 21 32 36 27 17 06 02 11",              // O
    "07 01 21 32 33 24 04",                    // P
    "11 21 32 36 27 17 06 02 11|25 38",        // Q
    "07 01 21 32 33 24 04|24 37",              // R
    "32 21 11 02 03 14 24 35 36 27 17 06",     // S
    "01 21|11 17",                             // T
    "01 06 17 27 36 31",                       // U
    "01 04 27 44 41",                          // V
    "01 07 24 47 41",                          // W
    "01 47|41 07",                             // X
    "01 24 41|24 27",                          // Y
    "01 31 32 06 07 37",                       // Z
    "10 00 08 18",                             // [
    "01 57",                                   // backslash
    "00 10 18 08",                             // ]
    "03 21 43",                                // ^
    "08 38",                                   // _
    "01 12",                                   // `
    "13 23 34 37|35 15 06 17 37",              // a
    "01 07 27 36 34 23 03",                    // b
    "33 13 04 06 17 37",                       // c
    "31 37 17 06 04 13 33",                    // d
    "05 35 34 23 13 04 06 17 37",              // e
    "31 21 12 17|03 23",                       // f
    "33 13 04 06 17 37|33 38 29 09",           // g
    "01 07|03 23 34 37",                       // h
    "01|03 07",                                // i
    "11|13 18 09",                             // j
    "01 07|33 15 05|15 37",                    // k
    "01 07",                                   // l
    "07 03 13 24 27|24 33 44 47",              // m
    "07 03 23 34 37",                          // n
    "13 23 34 36 27 17 06 04 13",              // o
    "09 03 23 34 36 27 07",                    // p
    "39 33 13 04 06 17 37",                    // q
    "07 03|04 13",                             // r
    "33 13 04 15 25 36 27 07",                 // s
    "11 16 27|03 23",                          // t
    "03 06 17 27 36|33 37",                    // u
    "03 05 27 45 43",                          // v
    "03 07 24 47 43",                          // w
    "03 47|43 07",                             // x
    "03 06 17 37|33 38 29 09",                 // y
    "03 33 07 37",                             // z
    "30 21 23 14 04|14 25 27 38",              // {
    "00 08",                                   // |
    "00 11 13 24 34|24 15 17 08",              // }
    "05 14 24 35 45 54 64",                    // ~
};
// clang-format on

using Stroke = std::vector<std::pair<int, int>>;

// Decodes one table entry into point lists. "01 05|07" for the exclamation mark becomes the line
// (0,1)-(0,5) and the one-point stroke (0,7). The entry for space is empty and gives no strokes,
// the same result as a code without a glyph.
std::vector<Stroke> parseStrokes(char c)
{
    std::vector<Stroke> strokes;
    // The cast makes bytes from 128 up positive, so they give an index of 96 or more and fail the
    // range check below instead of reaching the table.
    const int index = static_cast<unsigned char>(c) - SkinGlyphs::kFirstChar;
    if (index < 0 || index >= SkinGlyphs::kGlyphCount)
        return strokes;
    Stroke current;
    for (const char* p = kGlyphStrokes[index]; *p != '\0';)
    {
        if (*p == '|')
        {
            // The stroke is pushed even when it holds no point, and drawVectorText reads stroke[0]
            // of what it gets. A table entry must therefore not start with a bar or have two in a
            // row.
            strokes.push_back(current);
            current.clear();
            ++p;
        }
        else if (*p == ' ')
            ++p;
        else
        {
            // A point is exactly two digits, which limits both coordinates to 0..9. A lone digit
            // at the end of an entry would make the step of two jump over the terminating zero.
            current.emplace_back(p[0] - '0', p[1] - '0');
            p += 2;
        }
    }
    // The last stroke has no bar after it, so it is added here; the check keeps an empty entry
    // from yielding an empty stroke.
    if (!current.empty())
        strokes.push_back(current);
    return strokes;
}

// Codes without a glyph get the width of a space, 6, so measuring and drawing agree on them: they
// take room but leave no ink.
int cellWidth(char c)
{
    const int index = static_cast<unsigned char>(c) - SkinGlyphs::kFirstChar;
    return (index < 0 || index >= SkinGlyphs::kGlyphCount) ? SkinGlyphs::kWidths[0]
                                                           : SkinGlyphs::kWidths[index];
}

// Bresenham's line walk with both end points included, in any direction. From (0,4) to (1,6) dx is
// 1, dy is -2 and err starts at -1, which gives the pixels (0,4), (1,5) and (1,6).
void addLinePixels(std::vector<std::pair<int, int>>& out, int x0, int y0, int x1, int y1)
{
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;)
    {
        // The pixel is added before the end test, so a line whose two ends coincide still yields
        // one pixel and stops.
        out.emplace_back(x0, y0);
        if (x0 == x1 && y0 == y1)
            break;
        // Both tests below use this one value although the first may change err. That is what lets
        // a single pass step in x and y together for a diagonal move.
        const int e2 = 2 * err;
        if (e2 >= dy)
        {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx)
        {
            err += dx;
            y0 += sy;
        }
    }
}
} // namespace

namespace SkinFont
{
// Neighbouring segments share their joint, so a pixel can appear more than once: L, "01 07 37",
// lists (0,7) as the end of its stem and again as the start of its foot.
std::vector<std::pair<int, int>> glyphPixels(char c)
{
    std::vector<std::pair<int, int>> pixels;
    for (const Stroke& stroke : parseStrokes(c))
    {
        // The segment loop starts at the second point, so a dot such as the full stop would vanish
        // without this case.
        if (stroke.size() == 1)
            pixels.push_back(stroke[0]);
        for (size_t i = 1; i < stroke.size(); ++i)
            addLinePixels(pixels, stroke[i - 1].first, stroke[i - 1].second, stroke[i].first,
                          stroke[i].second);
    }
    return pixels;
}

// Spacing is added after the last character too. "GAIN" has cells of 6, 6, 5 and 7, so it measures
// 24 with spacing 0 and 20 with spacing -1; an empty text measures 0.
int pixelTextWidth(const juce::String& text, int spacing)
{
    int width = 0;
    for (const char c : text.toStdString())
        width += cellWidth(c) + spacing;
    return width;
}

int drawPixelText(juce::Graphics& g, const juce::String& text, int x, int cellTop, juce::Colour colour,
                  int spacing)
{
    g.setColour(colour);
    // x is this function's own copy and moves along with the text, so the start is kept to work
    // out the returned width.
    const int start = x;
    for (const char c : text.toStdString())
    {
        juce::RectangleList<int> ink;
        // One blank column is left of the ink and two rows are above grid row 0. The bitmap font
        // image uses the same offsets, so both place a glyph alike in its cell.
        for (const auto& [px, py] : glyphPixels(c))
            ink.addWithoutMerging({x + 1 + px, cellTop + 2 + py, 1, 1});
        ink.consolidate();
        g.fillRectList(ink);
        x += cellWidth(c) + spacing;
    }
    return x - start;
}

// Only the cell width is scaled; spacing is already in pixels. An L, 6 units wide, at scale 2 with
// spacing 0.5 takes 12.5 pixels.
float vectorTextWidth(const juce::String& text, float scale, float spacing)
{
    float width = 0.0f;
    for (const char c : text.toStdString())
        width += static_cast<float>(cellWidth(c)) * scale + spacing;
    return width;
}

void drawVectorText(juce::Graphics& g, const juce::String& text, float x, float baselineY, float scale,
                    float strokeWidth, juce::Colour colour, float spacing)
{
    // All characters go into one path that is stroked once at the end, so crossing strokes are
    // painted as a single shape and not on top of each other.
    juce::Path path;
    for (const char c : text.toStdString())
    {
        // Maps a grid point to pixels. It captures x by reference, so it follows the advance at
        // the end of the loop. At scale 1.5 a capital's top, row 1, lies 9 pixels above the
        // baseline.
        const auto point = [&](const std::pair<int, int>& p)
        {
            return juce::Point<float>(x + (static_cast<float>(p.first) + 1.0f) * scale,
                                      baselineY + static_cast<float>(p.second - 7) * scale);
        };
        for (const Stroke& stroke : parseStrokes(c))
        {
            path.startNewSubPath(point(stroke[0]));
            // A sub-path with one point has no length to stroke. A line of a hundredth of a pixel
            // is enough for the round ends to form a dot.
            if (stroke.size() == 1)
                path.lineTo(point(stroke[0]).translated(0.01f, 0.0f));
            for (size_t i = 1; i < stroke.size(); ++i)
                path.lineTo(point(stroke[i]));
        }
        x += static_cast<float>(cellWidth(c)) * scale + spacing;
    }
    g.setColour(colour);
    g.strokePath(
        path, juce::PathStrokeType(strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace SkinFont
