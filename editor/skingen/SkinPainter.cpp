/*
 * Paints each skin image in code and hands the list to the generator, with the About logo as a
 * separate call. Small drawing helpers (wells, sections, button faces, labels) work on a Graphics
 * they are given, and the paint functions create an image and combine them. Images with several
 * states are strips of equal frames stacked downwards, frame 0 on top. The layout boxes and meter
 * scales at the top are shared by the panel, the axis labels and the display grid, so a moved or
 * resized control has to be changed there and in the image drawn over it.
 */
#include "editor/skingen/SkinPainter.h"

#include "editor/skingen/GlyphWidths.h"
#include "editor/skingen/SkinFont.h"

#include <cmath>

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Rectangle;

// The palette: a dark slate panel, darker wells, soft grey labels and one blue accent.
namespace Palette
{
const Colour panelTop(0xff2a3036);
const Colour panelBottom(0xff1d2125);
const Colour sectionTop(0xff30373d);
const Colour sectionBottom(0xff262b30);
const Colour sectionEdgeLight(0xff3d454c);
const Colour sectionEdgeDark(0xff14171a);
const Colour toolbarTop(0xff1c2024);
const Colour toolbarBottom(0xff15181b);
// Besides the recesses this is the base that unlit meter rows are mixed from and the glyph colour
// in the negative font.
const Colour well(0xff0f1316);
const Colour wellShadow(0xff07090b);
const Colour wellRim(0xff394148);
const Colour label(0xffa7b2bb);
const Colour labelDim(0xff76828c);
const Colour tick(0xff58636c);
const Colour accent(0xff3aa0ff);
// Used both as ink of the blue fonts and as the lit colour of the blue toolbar buttons.
const Colour fontBlue(0xff8ccfff);
const Colour fontRed(0xffff5b4d);
const Colour levelGreen(0xff95ff9c); // the gate display's level line
const Colour gainBlue(0xff0078ff);   // the gate display's gain line
const Colour thresholdYellow(0xffffff00);
const Colour meterGreen(0xff3ee06e);
const Colour meterYellow(0xffffd23c);
const Colour meterRed(0xffff4438);
const Colour ledAmber(0xffffa928);
const Colour buttonTop(0xff3c444b);
const Colour buttonBottom(0xff2b3137);
const Colour buttonDownTop(0xff22272b);
const Colour buttonDownBottom(0xff2a2f34);
const Colour buttonEdge(0xff111417);
const Colour buttonText(0xffc3ccd3);
} // namespace Palette

constexpr float kPi = 3.14159265358979323846f;

// The editor's layout tables, in its 768 x 268 base coordinates: the panel puts a well behind
// each control at these places.
struct Box
{
    // Integer pixels, x and y being the top left corner on the panel. The two conversions give the
    // same area in the form that either integer or float drawing calls take.
    int x, y, w, h;
    Rectangle<int> r() const { return {x, y, w, h}; }
    Rectangle<float> f() const { return r().toFloat(); }
};

struct KnobPlace
{
    Box knob;
    const char* label;
};
// The order matters for the last entry: paintPanel picks out index 4, the gain knob, and draws no
// label above it. The 44 x 36 boxes have the size of one dial frame.
const KnobPlace kKnobs[] = {
    {{655, 101, 44, 36}, "THRESHOLD"}, {{708, 101, 44, 36}, "RATIO"}, {{655, 191, 44, 36}, "ATTACK"},
    {{708, 191, 44, 36}, "RELEASE"},   {{464, 192, 44, 36}, "GAIN"},
};
struct StepPlace
{
    // The button stands right of its text field, and the label is centred over the span from the
    // field's left edge to the button's right edge.
    Box button, text;
    const char* label;
};
const StepPlace kSteps[] = {
    {{722, 42, 32, 32}, {657, 45, 64, 24}, "LOOKAHEAD"},
    {{615, 42, 32, 32}, {550, 45, 64, 24}, "KNEE"},
};
const Box kMonitorButton{565, 90, 58, 32};
const Box kDisplay{41, 67, 393, 177};
const Box kVertLabels{19, 64, 22, 184};
const Box kHorizLabels{36, 54, 399, 13};
const Box kOutputBars[] = {{457, 67, 11, 109}, {504, 67, 11, 109}};
const Box kPeakTexts[] = {{452, 48, 18, 15}, {499, 48, 18, 15}};
const Box kGateLevelBar{562, 158, 11, 73};
const Box kGateGainBar{609, 158, 11, 73};
const Box kMeterSlider{548, 151, 14, 88};
const Box kPresetName{187, 6, 224, 18};

// The plot inside the display grid (the gate display draws its lines there).
const Box kPlot{1, 1, 391, 175};

// The meter scales: breakpoints {position 0..1 from the bottom, dB}.
struct ScalePoint
{
    // Positions in a table must rise strictly, because scaleValueAt divides by the distance
    // between neighbours.
    float position, dB;
};
// Equal sixths of the bar cover 48, 24, 12, 6, 3 and 3 dB, so the loud end gets the finest
// resolution.
const ScalePoint kOutputScale[] = {{0.0f, -96},    {1 / 6.0f, -48}, {2 / 6.0f, -24}, {3 / 6.0f, -12},
                                   {4 / 6.0f, -6}, {5 / 6.0f, -3},  {1.0f, 0}};
// An even scale, 12 dB to each sixth of the bar.
const ScalePoint kGateLevelScale[] = {{0.0f, -72},     {1 / 6.0f, -60}, {2 / 6.0f, -48}, {3 / 6.0f, -36},
                                      {4 / 6.0f, -24}, {5 / 6.0f, -12}, {1.0f, 0}};
// Also even, but 6 dB to each sixth, for half the range of the level bar.
const ScalePoint kGateGainScale[] = {{0.0f, -36},     {1 / 6.0f, -30}, {2 / 6.0f, -24}, {3 / 6.0f, -18},
                                     {4 / 6.0f, -12}, {5 / 6.0f, -6},  {1.0f, 0}};

// dB at a position along a scale (the inverse of the bar's breakpoint map).
float scaleValueAt(const ScalePoint* points, int count, float position)
{
    // Positions below the scale are held at its first value; the return after the loop does the
    // same at the upper end.
    if (position <= points[0].position)
        return points[0].dB;
    for (int i = 1; i < count; ++i)
        if (position <= points[i].position)
        {
            // Linear within the segment. For 0.25 on the output scale the segment runs from 1/6 to
            // 2/6, t is 0.5, and the result is -48 + 0.5 x 24 = -36 dB.
            const float t =
                (position - points[i - 1].position) / (points[i].position - points[i - 1].position);
            return points[i - 1].dB + t * (points[i].dB - points[i - 1].dB);
        }
    return points[count - 1].dB;
}

Image newImage(int width, int height)
{
    // The fourth argument clears the image, so what is not painted stays transparent, such as the
    // corners around a button. The software image type has JUCE's own renderer draw it rather than
    // the platform's.
    return Image(Image::ARGB, width, height, true, juce::SoftwareImageType());
}

juce::String dbText(int dB)
{
    return juce::String(dB);
}

// A rounded recess: dark fill, a shadow along its top and a faint rim below.
void drawWell(Graphics& g, Rectangle<float> r, float radius)
{
    // Three shapes are laid over each other, so their order counts. The rim reaches one pixel
    // beyond r, the shadow then covers all of it but its bottom row, and the fill covers r itself.
    // Callers need a free pixel around the rectangle they pass.
    g.setColour(Palette::wellRim.withAlpha(0.55f));
    g.fillRoundedRectangle(r.expanded(1.0f), radius + 1.0f);
    g.setColour(Palette::wellShadow);
    g.fillRoundedRectangle(r.expanded(1.0f).withTrimmedBottom(1.0f), radius + 1.0f);
    g.setColour(Palette::well);
    g.fillRoundedRectangle(r, radius);
    // The shade fades out over 6 pixels, or over half the height in a flat well, so it does not
    // reach the bottom of a small readout.
    g.setGradientFill(juce::ColourGradient(Colour(0x50000000), r.getX(), r.getY(), Colour(0x00000000),
                                           r.getX(), r.getY() + juce::jmin(6.0f, r.getHeight() * 0.5f),
                                           false));
    g.fillRoundedRectangle(r, radius);
}

// A raised section of the panel.
void drawSection(Graphics& g, Rectangle<float> r)
{
    // The dark edge lies one pixel outside r and has a radius larger by one, which keeps its
    // corners concentric with the face drawn on top.
    g.setColour(Palette::sectionEdgeDark);
    g.fillRoundedRectangle(r.expanded(1.0f), 5.0f);
    g.setGradientFill(juce::ColourGradient(Palette::sectionTop, r.getX(), r.getY(), Palette::sectionBottom,
                                           r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle(r, 4.0f);
    g.setColour(Palette::sectionEdgeLight);
    // The highlight stops 4 pixels short of both sides, the corner radius, so it does not stick
    // out of the rounded corners.
    g.drawHorizontalLine(juce::roundToInt(r.getY()), r.getX() + 4.0f, r.getRight() - 4.0f);
}

// A label centred on x, its capitals on rows cellTop + 3 .. cellTop + 9.
void drawCentredLabel(Graphics& g, const juce::String& text, int centreX, int cellTop, Colour colour,
                      int spacing = 0)
{
    // The spacing after the last character and one blank column do not count. "GAIN" centred on
    // 614 with spacing 0 gives 24 - 1 = 23, half of it 11, so the first cell starts at 602 and the
    // ink runs from 603 to 624.
    const int width = SkinFont::pixelTextWidth(text, spacing) - 1 - spacing;
    SkinFont::drawPixelText(g, text, centreX - width / 2 - 1, cellTop, colour, spacing);
}

void drawRightLabel(Graphics& g, const juce::String& text, int rightX, int cellTop, Colour colour,
                    int spacing = -1)
{
    // The measured width keeps the trailing spacing. With -1 the text "-24" is 18 - 3 = 15 wide;
    // at rightX 20 it starts at 5 and its last ink column is 19, just left of rightX.
    const int width = SkinFont::pixelTextWidth(text, spacing);
    SkinFont::drawPixelText(g, text, rightX - width, cellTop, colour, spacing);
}

// ----- knob -----------------------------------------------------------------------------------

constexpr int kDialFrames = 131;
constexpr int kDialWidth = 44, kDialHeight = 36;

// Pointer angle of dial frame k, in degrees clockwise from straight up.
float dialAngleDegrees(int frame)
{
    // Dividing by one less than the frame count lets both ends be reached: frame 0 is at -135
    // degrees, frame 65 at 0 and frame 130 at +135, about 2.08 degrees apart.
    return -135.0f + 270.0f * static_cast<float>(frame) / static_cast<float>(kDialFrames - 1);
}

void drawDialFrame(Graphics& g, float cx, float cy, int frame)
{
    const float angle = dialAngleDegrees(frame) * kPi / 180.0f;
    const float start = -135.0f * kPi / 180.0f, end = 135.0f * kPi / 180.0f;
    // The widest arc stroke is the 4 pixel glow, so drawing reaches 15.5 + 2 = 17.5 from the
    // centre. That must stay below 18, half a frame's height, because paintDial sets no clip
    // between frames.
    const float arcRadius = 15.5f;
    const juce::PathStrokeType arcStroke(2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    juce::Path track;
    track.addCentredArc(cx, cy, arcRadius, arcRadius, 0.0f, start, end, true);
    g.setColour(Colour(0xff050708));
    g.strokePath(track, arcStroke);
    // The narrower, lighter stroke lies on the first one and leaves half a pixel of dark edge on
    // either side.
    g.setColour(Colour(0xff1f262c));
    g.strokePath(track, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // At frame 0 the value arc would start and end at the same angle, so there is nothing to draw
    // and only the track shows.
    if (frame > 0)
    {
        juce::Path value;
        value.addCentredArc(cx, cy, arcRadius, arcRadius, 0.0f, start, angle, true);
        // The wide translucent glow goes down first; the solid arc then covers its middle.
        g.setColour(Palette::accent.withAlpha(0.25f));
        g.strokePath(value,
                     juce::PathStrokeType(4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        g.setColour(Palette::accent);
        g.strokePath(value, arcStroke);
    }

    // The body: a soft shadow, a rim lit from above and a slightly domed cap.
    const float bodyRadius = 11.5f;
    // The shadow disc is one pixel wider than the body and set lower, so it shows mainly below, by
    // 2 pixels at the bottom.
    g.setColour(Colour(0x90000000));
    g.fillEllipse(cx - bodyRadius - 0.5f, cy - bodyRadius + 1.0f, 2 * bodyRadius + 1.0f,
                  2 * bodyRadius + 1.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xff6a747d), cx, cy - bodyRadius, Colour(0xff1c2125), cx,
                                           cy + bodyRadius, false));
    g.fillEllipse(cx - bodyRadius, cy - bodyRadius, 2 * bodyRadius, 2 * bodyRadius);
    // A cap 1.5 pixels smaller in radius than the body leaves the body's lighter gradient visible
    // as a ring.
    const float capRadius = 10.0f;
    g.setGradientFill(juce::ColourGradient(Colour(0xff454e56), cx, cy - capRadius, Colour(0xff2b3136), cx,
                                           cy + capRadius, false));
    g.fillEllipse(cx - capRadius, cy - capRadius, 2 * capRadius, 2 * capRadius);

    // The pointer.
    const float sx = std::sin(angle), sy = -std::cos(angle);
    // The direction is sine and negative cosine because the angle runs clockwise from straight up
    // and y grows downwards. Frame 65 gives (0, -1), a pointer from 3 to 9 pixels above the
    // centre. Its round end adds 1 pixel and so just meets the edge of the cap.
    juce::Line<float> pointer(cx + sx * 3.0f, cy + sy * 3.0f, cx + sx * 9.0f, cy + sy * 9.0f);
    juce::Path line;
    line.startNewSubPath(pointer.getStart());
    line.lineTo(pointer.getEnd());
    // The same line, wider and shifted down by 0.7, serves as shadow and has to be painted before
    // the light pointer.
    g.setColour(Colour(0x60000000));
    g.strokePath(line,
                 juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                 juce::AffineTransform::translation(0.0f, 0.7f));
    g.setColour(Colour(0xfff2f6f9));
    g.strokePath(line,
                 juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

Image paintDial()
{
    Image image = newImage(kDialWidth, kDialHeight * kDialFrames);
    Graphics g(image);
    // Frame k is centred at y = 18 + 36k, so frame 65 is drawn around 2358 in the strip of 4716
    // rows.
    for (int k = 0; k < kDialFrames; ++k)
        drawDialFrame(g, kDialWidth * 0.5f, kDialHeight * 0.5f + static_cast<float>(k * kDialHeight), k);
    return image;
}

// ----- buttons --------------------------------------------------------------------------------

struct ButtonLook
{
    bool down;    // pressed: sunk face, label one pixel lower
    bool on;      // toggled on: lit label and lamp
    Colour light; // the colour of the lit state
};

// A button face inside area; returns the face rectangle.
Rectangle<float> drawButtonFace(Graphics& g, Rectangle<float> area, const ButtonLook& look, float radius)
{
    // The shadow falls one pixel below area, so callers shrink their frame first to leave room for
    // it.
    g.setColour(Colour(0x70000000));
    g.fillRoundedRectangle(area.translated(0.0f, 1.0f), radius);
    g.setColour(Palette::buttonEdge);
    g.fillRoundedRectangle(area, radius);
    // Inset and corner radius both shrink by one, which leaves an even one-pixel edge around the
    // face.
    const Rectangle<float> face = area.reduced(1.0f);
    const Colour top = look.down ? Palette::buttonDownTop : Palette::buttonTop;
    const Colour bottom = look.down ? Palette::buttonDownBottom : Palette::buttonBottom;
    g.setGradientFill(
        juce::ColourGradient(top, face.getX(), face.getY(), bottom, face.getX(), face.getBottom(), false));
    g.fillRoundedRectangle(face, radius - 1.0f);
    // The light line on the top edge makes the face look raised, so a pressed one goes without it.
    if (!look.down)
    {
        g.setColour(Colour(0x30ffffff));
        g.drawHorizontalLine(juce::roundToInt(face.getY()), face.getX() + 2.0f, face.getRight() - 2.0f);
    }
    // The tint is laid over the finished gradient, so it colours a raised face and a sunk one
    // alike.
    if (look.on)
    {
        g.setColour(look.light.withAlpha(0.10f));
        g.fillRoundedRectangle(face, radius - 1.0f);
    }
    return face;
}

Colour labelColour(const ButtonLook& look)
{
    // The on state wins over the pressed one, so a lit button keeps its colour while held down.
    // The brighter grey is left for a button that is pressed but off.
    if (look.on)
        return look.light;
    return look.down ? Palette::buttonText.brighter(0.3f) : Palette::buttonText;
}

// A toolbar button frame of the menu bar: face inset so that neighbours may overlap at their edges.
void drawToolbarButton(Graphics& g, Rectangle<int> frame, const juce::String& text, const ButtonLook& look,
                       bool lamp)
{
    const Rectangle<float> area = frame.toFloat().reduced(2.0f, 4.0f);
    const Rectangle<float> face = drawButtonFace(g, area, look, 3.0f);
    const int drop = look.down ? 1 : 0;
    // Capitals fill rows 3 to 9 of a text cell, so row 6 is their middle and goes on the face's
    // centre. In a 30 pixel frame 0 the centre is 15 and the cell starts at 9; a pressed button
    // moves it to 10.
    const int cellTop = juce::roundToInt(face.getCentreY()) - 6 + drop;
    if (lamp)
    {
        // A small lamp bar along the face's top edge shows the on state.
        const Rectangle<float> bar(face.getCentreX() - 6.0f, face.getY() + 2.0f, 12.0f, 2.0f);
        // The bar is drawn dark when off, so the lamp keeps its place on the button in all states.
        g.setColour(look.on ? look.light : Colour(0xff15191c));
        g.fillRect(bar);
        if (look.on)
        {
            g.setColour(look.light.withAlpha(0.3f));
            g.fillRect(bar.expanded(1.0f, 1.0f));
        }
        // The label sits one row lower than without a lamp, which gives it some distance from the
        // bar above.
        drawCentredLabel(g, text, frame.getCentreX(), cellTop + 1, labelColour(look), -1);
    }
    else
        drawCentredLabel(g, text, frame.getCentreX(), cellTop, labelColour(look), -1);
}

// A triangle arrow for the previous and next buttons.
void drawArrow(Graphics& g, Rectangle<int> frame, bool right, const ButtonLook& look)
{
    const Rectangle<float> area = frame.toFloat().reduced(2.0f, 4.0f);
    drawButtonFace(g, area, look, 3.0f);
    // Only the arrow moves down when pressed; the face keeps its place. The triangle reaches 2.5
    // pixels behind cx and 3.5 in front of it, mirrored for the other direction.
    const float cx = static_cast<float>(frame.getCentreX()),
                cy = area.getCentreY() + (look.down ? 1.0f : 0.0f);
    juce::Path p;
    if (right)
        p.addTriangle(cx - 2.5f, cy - 4.0f, cx - 2.5f, cy + 4.0f, cx + 3.5f, cy);
    else
        p.addTriangle(cx + 2.5f, cy - 4.0f, cx + 2.5f, cy + 4.0f, cx - 3.5f, cy);
    g.setColour(labelColour(look));
    g.fillPath(p);
}

// Frames of a button strip, stacked: 2 frames (off, pressed or on) or 4 (off, off pressed, on, on pressed).
template <typename Draw> Image paintButtonStrip(int width, int height, int frames, Draw draw)
{
    Image image = newImage(width, height * frames);
    Graphics g(image);
    for (int i = 0; i < frames; ++i)
    {
        // The light colour is not set here. It starts as transparent black, and a draw callback
        // has to fill it in before it uses the lit state.
        ButtonLook look{};
        if (frames == 4)
        {
            // Frames 0 to 3 come out as off, off pressed, on, on pressed: the odd ones are down
            // and the upper two are on.
            look.down = (i % 2) == 1;
            look.on = i >= 2;
        }
        else
        {
            // Frame 1 is down and on at once, so a two-frame button gets the sunk face together
            // with its lit label.
            look.down = i == 1;
            look.on = i == 1;
        }
        // Clip and state are saved per frame, so a shadow or glow at the edge cannot spill into
        // the neighbouring frame, and the next frame does not inherit the narrowed clip.
        g.saveState();
        g.reduceClipRegion(0, i * height, width, height);
        draw(g, Rectangle<int>(0, i * height, width, height), look);
        g.restoreState();
    }
    return image;
}

Image paintTextButton(int width, int height, int frames, const juce::String& text, Colour light, bool lamp)
{
    // The callback takes the look by value, so setting its colour changes just this frame's copy.
    // The strip is painted before the call returns, so capturing the arguments by reference is
    // fine.
    return paintButtonStrip(width, height, frames,
                            [&](Graphics& g, Rectangle<int> frame, ButtonLook look)
                            {
                                look.light = light;
                                drawToolbarButton(g, frame, text, look, lamp);
                            });
}

Image paintArrowButton(bool right)
{
    return paintButtonStrip(21, 30, 2,
                            [&](Graphics& g, Rectangle<int> frame, ButtonLook look)
                            {
                                look.light = Palette::fontBlue;
                                drawArrow(g, frame, right, look);
                            });
}

// The monitor toggle: 58 x 32, a lamp left of its label.
Image paintMonitorButton()
{
    return paintButtonStrip(
        58, 32, 4,
        [](Graphics& g, Rectangle<int> frame, ButtonLook look)
        {
            look.light = Palette::ledAmber;
            const Rectangle<float> face = drawButtonFace(g, frame.toFloat().reduced(2.0f, 3.0f), look, 4.0f);
            const int drop = look.down ? 1 : 0;
            const float lampX = face.getX() + 7.0f, lampY = face.getCentreY() + static_cast<float>(drop);
            if (look.on)
            {
                // The radial gradient reaches zero at 6 pixels, the radius of the ellipse it
                // fills, so the glow ends without a visible edge.
                g.setGradientFill(juce::ColourGradient(Palette::ledAmber.withAlpha(0.45f), lampX, lampY,
                                                       Palette::ledAmber.withAlpha(0.0f), lampX + 6.0f, lampY,
                                                       true));
                g.fillEllipse(lampX - 6.0f, lampY - 6.0f, 12.0f, 12.0f);
            }
            g.setColour(Colour(0xff0b0d0f));
            g.fillEllipse(lampX - 3.0f, lampY - 3.0f, 6.0f, 6.0f);
            g.setColour(look.on ? Palette::ledAmber : Colour(0xff3a3226));
            g.fillEllipse(lampX - 2.2f, lampY - 2.2f, 4.4f, 4.4f);
            if (look.on)
            {
                g.setColour(Colour(0xfffff1d6));
                g.fillEllipse(lampX - 1.0f, lampY - 1.6f, 1.8f, 1.6f);
            }
            const int cellTop = juce::roundToInt(face.getCentreY()) - 6 + drop;
            // In the frame the lamp centre is at x = 10 and its glow ends at 16. With the cell at
            // 17 the first ink column is 18, clear of the glow.
            SkinFont::drawPixelText(g, "MONITOR", frame.getX() + 17, cellTop, labelColour(look), -1);
        });
}

// The step button beside the lookahead and knee fields: 32 x 32, round, with an up/down arrow pair.
Image paintStepButton()
{
    return paintButtonStrip(
        32, 32, 2,
        [](Graphics& g, Rectangle<int> frame, ButtonLook look)
        {
            look.light = Palette::fontBlue;
            // The round face is 22 pixels in a 32 pixel frame; the panel paints a dark socket of
            // 26 behind it, which shows as a ring.
            const Rectangle<float> area = frame.toFloat().withSizeKeepingCentre(22.0f, 22.0f);
            g.setColour(Colour(0x80000000));
            g.fillEllipse(area.translated(0.0f, 1.0f));
            g.setColour(Palette::buttonEdge);
            g.fillEllipse(area);
            const Rectangle<float> face = area.reduced(1.0f);
            const Colour top = look.down ? Palette::buttonDownTop : Colour(0xff4a535b);
            const Colour bottom = look.down ? Palette::buttonDownBottom : Palette::buttonBottom;
            g.setGradientFill(juce::ColourGradient(top, face.getCentreX(), face.getY(), bottom,
                                                   face.getCentreX(), face.getBottom(), false));
            g.fillEllipse(face);
            const float cx = face.getCentreX(), cy = face.getCentreY() + (look.down ? 1.0f : 0.0f);
            juce::Path arrows;
            // The upper triangle points up and the lower one down, with a gap of 3 pixels between
            // their bases around the centre.
            arrows.addTriangle(cx - 4.0f, cy - 1.5f, cx + 4.0f, cy - 1.5f, cx, cy - 6.0f);
            arrows.addTriangle(cx - 4.0f, cy + 1.5f, cx + 4.0f, cy + 1.5f, cx, cy + 6.0f);
            g.setColour(look.down ? Palette::fontBlue : Palette::buttonText);
            g.fillPath(arrows);
        });
}

// ----- meters ---------------------------------------------------------------------------------

// A bar image: each row in the colour the row's level calls for, shaded across so it looks round.
template <typename RowColour> Image paintBar(int width, int height, RowColour rowColour)
{
    Image image = newImage(width, height);
    for (int y = 0; y < height; ++y)
    {
        // Asked once per row, counted from the top. The unlit bars on the panel call the same kind
        // of function, which keeps both in step row by row.
        const Colour c = rowColour(y);
        for (int x = 0; x < width; ++x)
        {
            // Pixel centres are mapped across the bar: with 11 columns the first is at -0.91, the
            // sixth at 0 and the last at 0.91.
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) * 2.0f - 1.0f; // -1..1
            // Brightness falls with the square of the distance from the middle, to about 0.69 in
            // the outer columns of an 11 pixel bar.
            const float shade = 1.0f - 0.38f * u * u;
            // The highlight blends in up to 22 percent white around u = -0.35, left of the middle,
            // which reads as light from the left.
            const float lift = 0.22f * std::exp(-(u + 0.35f) * (u + 0.35f) * 10.0f);
            image.setPixelAt(x, y,
                             c.withMultipliedBrightness(shade).interpolatedWith(juce::Colours::white, lift));
        }
    }
    return image;
}

// The output bar: green below -12 dB, yellow to -3 dB, red above, with short blends between.
Colour outputRowColour(int row, int height)
{
    // Takes the middle of the row, measured from the bottom. Of 109 rows the top one is at 108.5 /
    // 109 and the bottom one at 0.5 / 109, so neither lands on an end of the scale.
    const float position = (static_cast<float>(height - row) - 0.5f) / static_cast<float>(height);
    const float dB = scaleValueAt(kOutputScale, 7, position);
    // The comparisons are strict, so a row at exactly -3 dB is yellow and one at exactly -12 dB is
    // green. For a height of 109 this makes rows 0 to 17 red, 18 to 53 yellow and 54 to 108 green.
    if (dB > -3.0f)
        return Palette::meterRed;
    if (dB > -12.0f)
        return Palette::meterYellow;
    return Palette::meterGreen;
}

// The unlit look of a bar (drawn on the panel behind it).
template <typename RowColour> void drawUnlitBar(Graphics& g, Box box, RowColour rowColour)
{
    drawWell(g, box.f().expanded(1.0f), 1.5f);
    for (int y = 0; y < box.h; ++y)
    {
        // Mixing in 13 percent of the row's own colour hints at the zones of the lit bar that is
        // shown over it.
        g.setColour(Palette::well.interpolatedWith(rowColour(y), 0.13f));
        g.fillRect(box.x, box.y + y, box.w, 1);
    }
}

// The meter slider's thumb: 14 x 16, a pointer whose tip (row 7) marks the threshold on the gate
// level bar to its right.
Image paintMeterSliderThumb()
{
    Image image = newImage(14, 16);
    Graphics g(image);
    juce::Path shape;
    shape.startNewSubPath(1.0f, 2.0f);
    shape.lineTo(8.0f, 2.0f);
    // The tip is at y = 7.5, the middle of row 7, and the shape is symmetrical above and below it.
    shape.lineTo(13.5f, 7.5f);
    shape.lineTo(8.0f, 13.0f);
    shape.lineTo(1.0f, 13.0f);
    shape.closeSubPath();
    // Rounding comes before any painting because shadow, face and outline all use the same path.
    shape = shape.createPathWithRoundedCorners(1.5f);
    g.setColour(Colour(0x90000000));
    g.fillPath(shape, juce::AffineTransform::translation(0.0f, 1.0f));
    g.setGradientFill(
        juce::ColourGradient(Colour(0xffe4e9ed), 0.0f, 2.0f, Colour(0xff8e99a2), 0.0f, 13.0f, false));
    g.fillPath(shape);
    g.setColour(Colour(0xff2a3035));
    g.strokePath(shape, juce::PathStrokeType(0.8f));
    // The grip lines and the threshold mark.
    g.setColour(Colour(0x50000000));
    // Rows 4 and 11 are equally far from the tip's height, so the grips frame the mark evenly.
    g.fillRect(3, 4, 4, 1);
    g.fillRect(3, 11, 4, 1);
    g.setColour(Colour(0xffc9a400));
    g.fillRect(2, 7, 9, 1);
    g.setColour(Colour(0xffffe45a));
    g.fillRect(2, 8, 7, 1);
    return image;
}

// ----- display grid and its axis labels --------------------------------------------------------

int plotX(int k, int divisions)
{
    // Worked out in float and rounded once per line, so rounding errors do not add up across the
    // grid. A quarter of 391 is 97.75, which puts the first quarter line at 1 + 98 = 99.
    return kPlot.x + juce::roundToInt(static_cast<float>(kPlot.w) * static_cast<float>(k) /
                                      static_cast<float>(divisions));
}

int plotY(int k, int divisions)
{
    return kPlot.y + juce::roundToInt(static_cast<float>(kPlot.h) * static_cast<float>(k) /
                                      static_cast<float>(divisions));
}

Image paintDisplayGrid()
{
    Image image = newImage(kDisplay.w, kDisplay.h);
    Graphics g(image);
    g.setGradientFill(juce::ColourGradient(Colour(0xff0f1619), 0.0f, 0.0f, Colour(0xff0a0f12), 0.0f,
                                           static_cast<float>(kDisplay.h), false));
    g.fillAll();
    // Minor lines at eighths, dotted; major lines at quarters.
    for (int k = 1; k < 8; k += 2)
    {
        // The step of two visits the odd eighths; the even ones fall on the quarter lines drawn
        // below.
        const int x = plotX(k, 8), y = plotY(k, 8);
        // One pixel in three is set, which makes the line look dotted and keeps it weaker than the
        // major ones.
        for (int i = kPlot.y; i < kPlot.y + kPlot.h; i += 3)
            image.setPixelAt(x, i, Colour(0xff1a2328));
        for (int i = kPlot.x; i < kPlot.x + kPlot.w; i += 3)
            image.setPixelAt(i, y, Colour(0xff1a2328));
    }
    // Drawn after the dots, so the solid lines stay unbroken where they cross a dotted one.
    g.setColour(Colour(0xff222d33));
    for (int k = 1; k < 4; ++k)
    {
        g.fillRect(plotX(k, 4), kPlot.y, 1, kPlot.h);
        g.fillRect(kPlot.x, plotY(k, 4), kPlot.w, 1);
    }
    // The border goes on the outermost pixels, which the plot rectangle leaves free by its inset
    // of 1.
    g.setColour(Colour(0xff2e3a41));
    g.drawRect(0, 0, kDisplay.w, kDisplay.h, 1);
    return image;
}

// The level-axis label frames: frame f labels a range from 0 down to kVertRanges[f] dB; the editor
// shows frame 0 (24 dB), 3 (48 dB) or 5 (96 dB). Every range splits into four whole-dB steps.
const int kVertRanges[14] = {24, 36, 40, 48, 60, 96, 72, 84, 108, 120, 12, 20, 28, 64};

Image paintVerticalLabels()
{
    Image image = newImage(kVertLabels.w, kVertLabels.h * 14);
    Graphics g(image);
    const int plotTop = kDisplay.y + kPlot.y - kVertLabels.y; // the plot's top row inside the strip
    for (int f = 0; f < 14; ++f)
        for (int k = 0; k <= 4; ++k)
        {
            // The first label is centred on row 4 of a frame and the last on row 4 + 175 = 179.
            // Its digits then cover rows 176 to 182, which still fit into the frame's 184 rows.
            const int centre = f * kVertLabels.h + plotTop +
                               juce::roundToInt(static_cast<float>(kPlot.h) * static_cast<float>(k) / 4.0f);
            // Multiplying before dividing keeps the steps whole: frame 0 gives 0, -6, -12, -18 and
            // -24. A range that is not a multiple of 4 would be cut towards zero.
            const int dB = -kVertRanges[f] * k / 4;
            drawRightLabel(g, dbText(dB), kVertLabels.w - 2, centre - 6, Palette::labelDim);
        }
    return image;
}

// The time-axis label frames: frames 0, 1 and 2 label 1, 2 and 4 seconds; frame 3, which the
// editor shows for any other stored choice, labels the 1 second span that choice gives.
Image paintHorizontalLabels()
{
    // Times run from the oldest at the left to now at the right, five labels for the four quarters
    // of the plot.
    static const char* const kTexts[4][5] = {{"-1 s", "-0.75", "-0.5", "-0.25", "0"},
                                             {"-2 s", "-1.5", "-1", "-0.5", "0"},
                                             {"-4 s", "-3", "-2", "-1", "0"},
                                             {"-1 s", "-0.75", "-0.5", "-0.25", "0"}};
    Image image = newImage(kHorizLabels.w, kHorizLabels.h * 4);
    Graphics g(image);
    // The strip starts 6 pixels left of the plot, so the outer labels have some room beyond the
    // plot's edges.
    const int plotLeft = kDisplay.x + kPlot.x - kHorizLabels.x;
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k <= 4; ++k)
        {
            const juce::String text = kTexts[f][k];
            const int width = SkinFont::pixelTextWidth(text, -1);
            const int centre =
                plotLeft + juce::roundToInt(static_cast<float>(kPlot.w) * static_cast<float>(k) / 4.0f);
            // The two outer labels are not centred, as they would leave the strip. "-1 s" is 20
            // wide and would start at 6 - 10 = -4; it starts at 4 instead. The final "0" starts at
            // 397 - 5 + 2 = 394, and its ink ends in column 398, the last of 399.
            int x = centre - width / 2;
            if (k == 0)
                x = centre - 2;
            if (k == 4)
                x = centre - width + 2;
            SkinFont::drawPixelText(g, text, x, f * kHorizLabels.h, Palette::labelDim, -1);
        }
    return image;
}

// ----- fonts ----------------------------------------------------------------------------------

// The bitmap font: 95 cells side by side; ink only in columns 1..w-2 of each cell, so a letter
// spacing of -1 never lets two glyphs touch. negative: the cell is filled and the glyph drawn dark.
Image paintFont(Colour ink, bool negative)
{
    Image image = newImage(SkinGlyphs::kFontImageWidth, SkinGlyphs::kFontHeight);
    for (int i = 0; i < SkinGlyphs::kGlyphCount; ++i)
    {
        // The cell position is the sum of the widths before it: A, index 33, starts at 200 and is
        // 6 wide, so its ink may use columns 201 to 204.
        const int x0 = SkinGlyphs::glyphX(i), w = SkinGlyphs::kWidths[i];
        // The whole cell is filled, blank columns included, and this has to happen before the
        // glyph is cut into it in the dark colour.
        if (negative)
            for (int y = 0; y < SkinGlyphs::kFontHeight; ++y)
                for (int x = 0; x < w; ++x)
                    image.setPixelAt(x0 + x, y, ink);
        for (const auto& [px, py] : SkinFont::glyphPixels(static_cast<char>(SkinGlyphs::kFirstChar + i)))
        {
            const int x = 1 + px, y = 2 + py;
            // Pixels outside the ink columns are dropped, so a stroke wider than its cell allows
            // cannot run into the neighbouring glyph.
            if (x >= 1 && x <= w - 2 && y >= 0 && y < SkinGlyphs::kFontHeight)
                image.setPixelAt(x0 + x, y, negative ? Palette::well : ink);
        }
    }
    return image;
}

// ----- panel ----------------------------------------------------------------------------------

void drawKnobWell(Graphics& g, Box knob)
{
    const float cx = static_cast<float>(knob.x) + knob.w * 0.5f,
                cy = static_cast<float>(knob.y) + knob.h * 0.5f;
    // The radius of 17.5 equals the reach of the dial's widest arc, so the dial image just fills
    // this well.
    const float r = 17.5f;
    g.setColour(Palette::wellRim.withAlpha(0.5f));
    // The rim lies half a pixel lower than the shadow painted over it, so a thin light crescent
    // stays visible at the bottom.
    g.fillEllipse(cx - r - 1.0f, cy - r - 0.5f, 2 * r + 2.0f, 2 * r + 2.0f);
    g.setColour(Palette::wellShadow);
    g.fillEllipse(cx - r - 1.0f, cy - r - 1.0f, 2 * r + 2.0f, 2 * r + 2.0f);
    g.setGradientFill(
        juce::ColourGradient(Colour(0xff0a0d10), cx, cy - r, Colour(0xff151a1e), cx, cy + r, false));
    g.fillEllipse(cx - r, cy - r, 2 * r, 2 * r);
    // Scale dots at the ends and the middle of the knob's travel.
    for (int k = 0; k <= 10; ++k)
    {
        // Eleven dots, 27 degrees apart, cover the same -135 to +135 degrees as the dial's
        // pointer; dot 5 is straight up.
        const float a = (-135.0f + 27.0f * static_cast<float>(k)) * kPi / 180.0f;
        const float d = r + 3.5f;
        const float size = (k == 0 || k == 5 || k == 10) ? 1.6f : 1.0f;
        g.setColour(k == 0 || k == 5 || k == 10 ? Palette::labelDim : Palette::tick);
        // Half the size is taken off both coordinates because an ellipse is placed by its corner,
        // so large and small dots share one circle.
        g.fillEllipse(cx + std::sin(a) * d - size * 0.5f, cy - std::cos(a) * d - size * 0.5f, size, size);
    }
}

enum class Align
{
    left,
    centre,
    right
};

// Scale marks beside a vertical bar: one tick per breakpoint, at the row where the bar's lit part
// ends, and its dB value (without the minus sign unless showMinus) aligned on labelX.
void drawBarScale(Graphics& g, Box bar, const ScalePoint* points, int count, Align align, int labelX,
                  int tickX, bool showMinus)
{
    for (int i = 0; i < count; ++i)
    {
        // Uses the rounded number of lit rows and counts up from the bottom. On an output bar -48
        // dB is at 1/6, 18 rows, so its tick is at 67 + 109 - 18 = 158. The lowest tick falls on
        // the row just below the bar.
        const int lit = juce::roundToInt(points[i].position * static_cast<float>(bar.h));
        const int y = bar.y + bar.h - lit;
        g.setColour(Palette::tick);
        g.fillRect(tickX, y, 2, 1);
        const int dB = juce::roundToInt(points[i].dB);
        // Rounding to an integer first means that the zero mark is printed as "0" with either sign
        // setting.
        const juce::String text = dbText(showMinus ? dB : -dB);
        const int width = SkinFont::pixelTextWidth(text, -1);
        const int x = align == Align::left     ? labelX
                      : align == Align::centre ? labelX - width / 2
                                               : labelX - width;
        // Row 6 of the cell, the middle of the digits, comes to lie on the tick's row.
        SkinFont::drawPixelText(g, text, x, y - 6, Palette::labelDim, -1);
    }
}

void drawLegendItem(Graphics& g, int x, int cellTop, Colour colour, const juce::String& text)
{
    g.setColour(colour);
    // A two-pixel line sample at the middle of the text's height, with a gap of 3 pixels before
    // the text's cell.
    g.fillRect(x, cellTop + 6, 10, 2);
    SkinFont::drawPixelText(g, text, x + 13, cellTop, Palette::labelDim, 0);
}

Image paintPanel()
{
    Image image = newImage(768, 268);
    Graphics g(image);
    // The gradient starts at row 30, where the toolbar strip ends; the strip is painted over the
    // rows above.
    g.setGradientFill(
        juce::ColourGradient(Palette::panelTop, 0.0f, 30.0f, Palette::panelBottom, 0.0f, 268.0f, false));
    g.fillAll();

    // The menu bar's strip: the buttons draw over it, the preset name sits in its well.
    g.setGradientFill(
        juce::ColourGradient(Palette::toolbarTop, 0.0f, 0.0f, Palette::toolbarBottom, 0.0f, 30.0f, false));
    g.fillRect(0, 0, 768, 30);
    g.setColour(Colour(0xff0a0c0e));
    // A dark row followed by a light one gives the strip a bevelled lower edge.
    g.fillRect(0, 30, 768, 1);
    g.setColour(Colour(0xff343b42));
    g.fillRect(0, 31, 768, 1);
    drawWell(g, kPresetName.f(), 3.0f);

    // The maker and the product, right of the buttons.
    SkinFont::drawVectorText(g, "ORVELL", 540.0f, 19.0f, 1.5f, 1.2f, Palette::labelDim, 0.5f);
    SkinFont::drawVectorText(g, "TARVEX 6", 636.0f, 21.0f, 2.1f, 1.7f, Colour(0xffdfe6eb), 0.6f);
    // A divider between the two texts. The first is 37 x 1.5 + 6 x 0.5 = 58.5 wide and ends at
    // 598.5; the second starts at 636.
    g.setColour(Palette::accent);
    g.fillRect(612, 9, 2, 14);

    // Three sections: the gate display, the output, the gate.
    drawSection(g, {9.0f, 37.0f, 434.0f, 223.0f});
    drawSection(g, {447.0f, 37.0f, 79.0f, 223.0f});
    drawSection(g, {530.0f, 37.0f, 230.0f, 223.0f});

    // Display: legend, the grid's well (the grid image covers it), axis labels come as strips.
    drawLegendItem(g, 44, 38, Palette::levelGreen, "LEVEL");
    drawLegendItem(g, 96, 38, Palette::gainBlue, "GAIN");
    drawLegendItem(g, 142, 38, Palette::thresholdYellow, "THRESHOLD");
    SkinFont::drawPixelText(g, "GATE DISPLAY", 354, 38, Palette::label, 0);
    drawWell(g, kDisplay.f().expanded(1.0f), 2.0f);

    // Output: peak readouts, two bars with their scale, the gain knob.
    for (const Box& b : kPeakTexts)
        drawWell(g, b.f(), 2.0f);
    // The row function gets the bar's own height, so the unlit zones match the output bar image,
    // which is painted for the same 109 rows.
    for (const Box& b : kOutputBars)
        drawUnlitBar(g, b, [&](int row) { return outputRowColour(row, b.h); });
    // The scale stands between the two bars: its ticks begin 2 pixels right of the left bar, and
    // its numbers are centred on the middle of the section.
    drawBarScale(g, kOutputBars[0], kOutputScale, 7, Align::centre, 486, 470, true);
    for (int i = 0; i < 7; ++i)
    {
        // The same rounding as in drawBarScale, so the second column of ticks, beside the right
        // bar, lines up with the first. The 109 is the bar's height and has to change with it.
        const int lit = juce::roundToInt(kOutputScale[i].position * 109.0f);
        g.setColour(Palette::tick);
        g.fillRect(501, kOutputBars[0].y + 109 - lit, 2, 1);
    }
    drawCentredLabel(g, "L", kOutputBars[0].x + 5, 177, Palette::labelDim);
    drawCentredLabel(g, "R", kOutputBars[1].x + 5, 177, Palette::labelDim);
    // Stands below the gain knob and is centred on it, 464 + 22 = 486, in place of a label above
    // the knob.
    drawCentredLabel(g, "OUTPUT", 486, 245, Palette::label);

    // Gate: step fields, monitor button, gate meters with the threshold slider, the four knobs.
    for (const StepPlace& s : kSteps)
    {
        drawWell(g, s.text.f(), 3.0f);
        g.setColour(Palette::wellShadow.withAlpha(0.6f));
        g.fillEllipse(s.button.f().withSizeKeepingCentre(26.0f, 26.0f));
        // The label is centred on field and button together: (657 + 722 + 32) / 2 = 705 for the
        // first entry.
        drawCentredLabel(g, s.label, (s.text.x + s.button.x + s.button.w) / 2, 71, Palette::label);
    }
    // The well is one pixel larger on each side than the button area painted inside its 58 x 32
    // frame, so a thin recess shows around it.
    drawWell(g, kMonitorButton.f().reduced(1.0f, 2.0f), 4.0f);
    g.setColour(Palette::sectionEdgeDark);
    // A dark and a light column side by side look like a groove; it parts the meters from the
    // knobs.
    g.fillRect(641, 88, 1, 160);
    g.setColour(Palette::sectionEdgeLight.withAlpha(0.5f));
    g.fillRect(642, 88, 1, 160);

    // The slider's slot, under the thumb's whole travel.
    const int slotTop = kMeterSlider.y + 7, slotBottom = kMeterSlider.y + kMeterSlider.h - 16 + 8;
    // The slot runs from 158 to 231, the rows of the gate level bar. The thumb is 16 high in a box
    // of 88, so it can move 72 pixels, and its tip, 7 rows down, goes from row 158 to 230, the
    // bar's first and last.
    drawWell(g,
             Rectangle<float>(static_cast<float>(kMeterSlider.x + 3), static_cast<float>(slotTop), 3.0f,
                              static_cast<float>(slotBottom - slotTop)),
             1.5f);
    drawUnlitBar(g, kGateLevelBar, [](int) { return Palette::levelGreen; });
    drawUnlitBar(g, kGateGainBar, [](int) { return Palette::gainBlue; });
    // The numbers stand right of the level bar and are aligned left, so they line up along the
    // ticks.
    drawBarScale(g, kGateLevelBar, kGateLevelScale, 7, Align::left, 577, 574, false);
    // Right of the gain bar too, but aligned right, so all numbers end before the groove at 641.
    drawBarScale(g, kGateGainBar, kGateGainScale, 7, Align::right, 636, 621, false);
    for (int i = 0; i < 7; ++i)
    {
        // Repeats the rows of the gain scale for ticks on the bar's left side; 73 is the bar's
        // height.
        const int lit = juce::roundToInt(kGateGainScale[i].position * 73.0f);
        g.setColour(Palette::tick);
        g.fillRect(607, kGateGainBar.y + 73 - lit, 2, 1);
    }
    drawCentredLabel(g, "LEVEL", kGateLevelBar.x + 5, 239, Palette::label);
    drawCentredLabel(g, "GAIN", kGateGainBar.x + 5, 239, Palette::label);

    for (const KnobPlace& k : kKnobs)
    {
        drawKnobWell(g, k.knob);
        // The value readout sits directly below the dial, 36 being the height of a dial frame.
        drawWell(g, Rectangle<int>(k.knob.x, k.knob.y + 36, k.knob.w, 14).toFloat(), 2.0f);
        // Compares addresses to recognise the gain knob. This works because the loop variable is a
        // reference into the table; with a copy the test would be true for each knob.
        if (&k != &kKnobs[4])
            drawCentredLabel(g, k.label, k.knob.x + k.knob.w / 2, k.knob.y - 15, Palette::label);
    }
    return image;
}

// ----- the About logo -------------------------------------------------------------------------

Image paintLogo()
{
    Image image = newImage(254, 114);
    Graphics g(image);
    // A gate curve mark: below the threshold the level falls steeply, above it follows unity.
    const Rectangle<float> mark(14.0f, 22.0f, 62.0f, 62.0f);
    g.setColour(Colour(0xff1b2125));
    g.fillRoundedRectangle(mark, 10.0f);
    g.setColour(Colour(0xff46525b));
    g.drawRoundedRectangle(mark.reduced(0.5f), 10.0f, 1.0f);
    // The unity line for reference, then the gate's curve: steeper below the threshold point.
    const auto at = [&](float x, float y) { return juce::Point<float>(mark.getX() + x, mark.getY() + y); };
    g.setColour(Colour(0xff46535c));
    // The two axes meet in the lower left corner of the mark, 10 pixels in from its left and
    // bottom edges.
    g.drawLine({at(10.0f, 10.0f), at(10.0f, 52.0f)}, 1.0f);
    g.drawLine({at(10.0f, 52.0f), at(52.0f, 52.0f)}, 1.0f);
    g.setColour(Colour(0xff34404a));
    g.drawLine({at(10.0f, 52.0f), at(52.0f, 10.0f)}, 1.0f);
    juce::Path curve;
    // The middle point (31, 31) and the end (50, 12) both lie on the diagonal just drawn, where x
    // + y = 62. Below the middle point the curve drops 21 pixels over 6, much steeper than the
    // diagonal's 1 to 1.
    curve.startNewSubPath(at(25.0f, 52.0f));
    curve.lineTo(at(31.0f, 31.0f));
    curve.lineTo(at(50.0f, 12.0f));
    g.setColour(Palette::accent.withAlpha(0.3f));
    g.strokePath(curve,
                 juce::PathStrokeType(6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(Palette::accent);
    g.strokePath(curve,
                 juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // The dot covers the bend, so it has to be painted after the curve.
    g.setColour(Palette::levelGreen);
    g.fillEllipse(juce::Rectangle<float>(5.0f, 5.0f).withCentre(at(31.0f, 31.0f)));

    SkinFont::drawVectorText(g, "ORVELL", 86.0f, 40.0f, 2.0f, 1.5f, Colour(0xff9fb0bc), 1.0f);
    // Starts 2 pixels further left than the other lines because its blank first column is scaled
    // up more: the left edges then come out at 88, 87.1 and 87.5. It is the widest line, about 160
    // pixels, and ends near 244 of 254.
    SkinFont::drawVectorText(g, "TARVEX 6", 84.0f, 68.0f, 3.1f, 2.6f, Colour(0xfff2f6f9), 1.0f);
    SkinFont::drawVectorText(g, "RESTORATION GATE", 86.0f, 86.0f, 1.5f, 1.2f, Palette::accent, 0.8f);
    return image;
}
} // namespace

namespace SkinPainter
{
// The last value of an entry must equal the number of frames painted into its image, since it is
// passed on to the editor's image table unchecked. The order decides the numbers in the generated
// array names.
std::vector<SkinFile> paintSkin()
{
    std::vector<SkinFile> files;
    files.push_back({"orvell_TARVEX_panel.png", paintPanel(), 1});
    files.push_back({"Orvell_STANDARDS_dial.png", paintDial(), kDialFrames});
    files.push_back({"Orvell_Standards_SelectButton.png", paintStepButton(), 2});
    files.push_back({"Orvell_VL_MONITORbutton.png", paintMonitorButton(), 4});
    files.push_back({"Orvell_VL_DISPLAYlabels_HORIZONTAL.png", paintHorizontalLabels(), 4});
    files.push_back({"Orvell_VL_DISPLAYlabels_VERTICAL.png", paintVerticalLabels(), 14});
    files.push_back({"Orvell_VL_DISPLAYgridMONO.png", paintDisplayGrid(), 1});
    files.push_back({"Orvell_STANDARD_meterslider_L.png", paintMeterSliderThumb(), 1});
    // The three bar images have the sizes of the bar boxes on the panel, 11 x 109 and 11 x 73, so
    // a resized box needs the same change here.
    files.push_back({"Orvell_DQ_OUTPUTmeter.png",
                     paintBar(11, 109, [](int row) { return outputRowColour(row, 109); }), 1});
    files.push_back(
        {"Orvell_HJ_dynmeter_brightgreen.png", paintBar(11, 73, [](int) { return Palette::levelGreen; }), 1});
    files.push_back(
        {"Orvell_HJ_dynmeter_darkblue.png", paintBar(11, 73, [](int) { return Palette::gainBlue; }), 1});
    files.push_back({"Orvell_STANDARDS_displayfont_blue.png", paintFont(Palette::fontBlue, false), 1});
    files.push_back({"Orvell_STANDARDS_displayfont_blueneg.png", paintFont(Palette::fontBlue, true), 1});
    files.push_back({"Orvell_STANDARDS_displayfont_red.png", paintFont(Palette::fontRed, false), 1});
    // The menu bar.
    files.push_back(
        {"Orvell_STANDARDS_TB_BYPASS.png", paintTextButton(47, 30, 4, "BYPASS", Palette::ledAmber, true), 4});
    files.push_back(
        {"Orvell_STANDARDS_TB_UNDO.png", paintTextButton(41, 30, 2, "UNDO", Palette::fontBlue, false), 2});
    files.push_back(
        {"Orvell_STANDARDS_TB_COPY.png", paintTextButton(41, 30, 2, "COPY", Palette::fontBlue, false), 2});
    // Bypass and the two cache buttons have four frames and a lamp, as they show a lasting on
    // state; the other menu bar buttons have two.
    files.push_back(
        {"Orvell_STANDARDS_TB_CACHE_A.png", paintTextButton(21, 30, 4, "A", Palette::fontBlue, true), 4});
    files.push_back(
        {"Orvell_STANDARDS_TB_CACHE_B.png", paintTextButton(21, 30, 4, "B", Palette::fontBlue, true), 4});
    files.push_back({"Orvell_STANDARDS_TB_PREVIOUS.png", paintArrowButton(false), 2});
    files.push_back({"Orvell_STANDARDS_TB_NEXT.png", paintArrowButton(true), 2});
    files.push_back({"Orvell_STANDARDS_TB_PRESET_2st.png",
                     paintTextButton(41, 30, 2, "PRESET", Palette::fontBlue, false), 2});
    files.push_back({"Orvell_STANDARDS_TB_TOOLS_2st.png",
                     paintTextButton(41, 30, 2, "TOOLS", Palette::fontBlue, false), 2});
    return files;
}

// Kept apart from the skin list because the generator writes the logo to another folder and under
// its own array name.
juce::Image paintAboutLogo()
{
    return paintLogo();
}
} // namespace SkinPainter
