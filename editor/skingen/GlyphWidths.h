// The glyph widths of the editor's bitmap fonts: codes 32 to 126, in pixels. A font image holds
// the 95 glyphs side by side in code order (567 pixels in all), one row high.
#pragma once

namespace SkinGlyphs
{
constexpr int kFirstChar = 32;
constexpr int kGlyphCount = 95;
constexpr int kFontHeight = 13;
constexpr int kFontImageWidth = 567;

// clang-format off
constexpr int kWidths[kGlyphCount] = {
    6, 3, 5, 9, 7, 8, 8, 3, 5, 5,   // 32-41  space ! " # $ % & ' ( )
    7, 7, 4, 6, 3, 8, 6, 6, 6, 6,   // 42-51  * + , - . / 0 1 2 3
    6, 6, 6, 6, 6, 6, 3, 4, 8, 6,   // 52-61  4 5 6 7 8 9 : ; < =
    8, 7, 10, 6, 6, 6, 6, 6, 6, 6,  // 62-71  > ? @ A B C D E F G
    6, 5, 7, 6, 6, 7, 7, 6, 6, 6,   // 72-81  H I J K L M N O P Q
    6, 6, 5, 6, 7, 7, 7, 7, 6, 4,   // 82-91  R S T U V W X Y Z [
    8, 4, 7, 6, 4, 6, 6, 6, 6, 6,   // 92-101 \ ] ^ _ ` a b c d e
    6, 6, 6, 3, 4, 6, 3, 7, 6, 6,   // 102-111 f g h i j k l m n o
    6, 6, 4, 6, 5, 6, 7, 7, 7, 6,   // 112-121 p q r s t u v w x y
    6, 6, 3, 6, 9};                 // 122-126 z { | } ~
// clang-format on

// The x of a glyph's cell in the font image: the sum of the widths before it.
constexpr int glyphX(int index)
{
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += kWidths[i];
    return x;
}

static_assert(glyphX(kGlyphCount) == kFontImageWidth, "the glyph widths add up to the font image's width");
} // namespace SkinGlyphs
