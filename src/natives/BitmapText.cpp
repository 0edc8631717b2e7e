// The Bitmap natives of text: Bitmap:printAt prints into a bitmap, Bitmap:newText makes an 8-bit
// bitmap just large enough for its text, Bitmap:setFont is accepted and does nothing. A font is a
// CAN asset whose animation 1 holds one frame per character code (frame c - 1 for code c); the
// script gives the advance widths as an array indexed by code. No system font library is involved.
//
// Text is Windows-1252 bytes with three controls:
//   "\C(" w1, w2 ... ")"  at the very start: a table of up to 11 column widths (separated by
//                         blanks, commas or tabs); column k starts where column k - 1 ends
//   "\c"                  anywhere: go to the next column (draws nothing, no width)
//   byte 13               a line break
// Wrapping replaces a blank by a line break when a line grows wider than the wrap width. Lines are
// aligned left (0), centred (1) or right (2) in the box; any other alignment starts each line where
// the previous one ended.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/formats/CanAnimation.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "natives/BitmapNatives.h"
#include "natives/BitmapPixels.h"
#include "engine/NativeDeclarations.h"

namespace {

constexpr char kLineBreak = 13;
constexpr size_t kMaxColumns = 11;
// Characters of a column list that are read; the rest of a longer list is passed over.
constexpr size_t kColumnListChars = 83;

// {count, widths[1..count]}; count 0 without a column list.
struct Columns {
    int32_t count = 0;
    std::array<int32_t, kMaxColumns + 1> widths {};
};

// Splits a leading column list off the text; a text without its closing ")" stays as it is.
Columns takeColumnList(std::string& text)
{
    Columns columns;
    if (text.compare(0, 3, "\\C(") != 0)
        return columns;
    const size_t close = text.find(')', 3);
    if (close == std::string::npos)
        return columns;
    const std::string list = text.substr(3, std::min(close - 3, kColumnListChars));
    size_t at = 0;
    while (columns.count < int32_t(kMaxColumns)) {
        at = list.find_first_not_of(" ,\t", at);
        if (at == std::string::npos)
            break;
        const size_t end = std::min(list.find_first_of(" ,\t", at), list.size());
        columns.widths[size_t(++columns.count)] = std::atoi(list.substr(at, end - at).c_str());
        at = end;
    }
    text.erase(0, close + 1);
    return columns;
}

bool isColumnStep(const std::string& text, size_t i)
{
    return text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'c';
}

// Advance widths by code, read from the script's array with the VM's element rules (an index
// outside the array gives its default value or is reported) once per code and call, for the
// measuring and the drawing alike.
class GlyphWidths {
public:
    GlyphWidths(uint32_t array, const char* native)
        : m_array(array)
    {
        if (array == 0)
            scriptError("%s was passed a null array\n", native);
        else if (!vmIsArray(array))
            scriptError("%s was passed %d, which is not an array\n", native, int32_t(array));
        else
            m_usable = true;
    }
    int32_t operator()(uint8_t code)
    {
        if (!m_read[code]) {
            m_read[code] = true;
            m_widths[code] = m_usable ? int32_t(vmArrayGet(m_array, code)) : 0;
        }
        return m_widths[code];
    }

private:
    uint32_t m_array;
    bool m_usable = false;
    std::array<bool, 256> m_read {};
    std::array<int32_t, 256> m_widths {};
};

// What the measuring gives the drawing: the box width, the alignment and the width of each line.
struct Layout {
    int32_t boxWidth = 0;
    int32_t alignment = 0;
    std::vector<int64_t> lineWidths; // [0] is the first line
    int32_t lineCount = 1;
};

// Measures text for a wrap width: a blank becomes a line break where its line grows wider than
// the wrap width, each line's width goes into the layout, and the widest line's width is returned.
// Bitmap:printAt measures breaks already in the text as glyphs and goes on at an inserted break
// (whose own width starts the new line); Bitmap:newText ends a line at a break already in the text
// (as wide as up to its last blank, when it has one) and goes on after an inserted break.
int64_t measureWrapped(std::string& text, int32_t wrapWidth, GlyphWidths& widths, Layout& layout, bool forNewText)
{
    int64_t accumulated = 0, widest = 0;
    size_t candidate = 0; // 0: none (a blank at the very start never breaks)
    int64_t widthAtCandidate = 0;
    auto endLine = [&](int64_t width) {
        layout.lineWidths.push_back(width);
        widest = std::max(widest, width);
        accumulated = 0;
        candidate = 0;
    };
    for (size_t i = 0; i < text.size();) {
        if (isColumnStep(text, i)) {
            i += 2;
            continue;
        }
        if (forNewText && text[i] == kLineBreak) {
            endLine(candidate ? widthAtCandidate : accumulated);
            ++i;
            continue;
        }
        if (text[i] == ' ' && i > 0) {
            candidate = i;
            widthAtCandidate = accumulated;
        }
        accumulated += widths(uint8_t(text[i]));
        if (accumulated > wrapWidth && candidate) {
            text[candidate] = kLineBreak;
            i = forNewText ? candidate + 1 : candidate;
            endLine(widthAtCandidate);
            continue;
        }
        ++i;
    }
    endLine(accumulated);
    layout.lineCount = int32_t(std::min<size_t>(layout.lineWidths.size(), INT32_MAX));
    return widest;
}

int64_t lineStart(const Layout& layout, size_t line, int64_t previous)
{
    const int64_t width = line < layout.lineWidths.size() ? layout.lineWidths[line] : 0;
    switch (layout.alignment) {
    case 0:
        return 0;
    case 1:
        return (layout.boxWidth - width) / 2;
    case 2:
        return layout.boxWidth - width;
    default:
        return previous;
    }
}

// Walks laid-out text as it is drawn: byte 13 goes to the next line (its pen x aligned anew), "\c"
// to the next column, and every other code moves the pen on by its width. place(code, x, y, width)
// is given each glyph that is drawn, its place counted from the text's origin: a glyph that would
// pass its column's end is not.
template <class Place>
void walkLayout(const std::string& text, const Layout& layout, GlyphWidths& widths, int32_t lineHeight, int32_t lineGap,
    const Columns& columns, Place place)
{
    int64_t lineOffset = 0;
    size_t line = 0;
    int64_t penX = layout.alignment == 0 || layout.alignment == 1 || layout.alignment == 2
        ? lineStart(layout, 0, 0)
        : layout.boxWidth;
    int32_t column = 1;
    int64_t columnEnd = columns.count > 0 ? columns.widths[1] : 0;
    const bool columnLimit = columns.count > 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t code = uint8_t(text[i]);
        if (code == kLineBreak) {
            lineOffset += int64_t(lineHeight) + lineGap;
            penX = lineStart(layout, ++line, penX);
            continue;
        }
        if (isColumnStep(text, i)) {
            ++i;
            if (column < columns.count) {
                penX = columnEnd;
                columnEnd += columns.widths[size_t(++column)];
            }
            continue;
        }
        const int32_t w = widths(code);
        if (!columnLimit || penX + w <= columnEnd)
            place(code, penX, lineOffset, w);
        penX += w;
    }
}

// Draws laid-out text into a bitmap at (x, y) with the font's frames.
void printJustified(CImage& bitmap, int32_t x, int32_t y, const std::string& text, const Layout& layout, int32_t fontId,
    GlyphWidths& widths, int32_t lineHeight, int32_t lineGap, uint32_t colour, const Columns& columns)
{
    makeBitmapWritable(bitmap);
    CLump* lump = getEngineState()->lumpController.getLump(uint32_t(fontId));
    CCanAnimation font;
    if (!lump || !font.load(lump, nullptr)) {
        scriptError("image:printJustified was unable to open CAN source %d\n", fontId);
        return;
    }
    font.setAnimation(1);
    const RECT clip { 0, 0, bitmap.buffer.width, bitmap.buffer.height };
    font.setTarget(&bitmap.buffer, &clip);
    if (colour != 0)
        font.setPaletteEntry(1, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0);
    walkLayout(text, layout, widths, lineHeight, lineGap, columns,
        [&](uint8_t code, int64_t penX, int64_t lineOffset, int32_t) {
            const int64_t drawX = x + penX, drawY = y + lineOffset;
            if (drawX > INT32_MIN / 2 && drawX < INT32_MAX / 2 && drawY > INT32_MIN / 2 && drawY < INT32_MAX / 2) {
                font.setFrame(int(code) - 1);
                RECT drawn;
                font.draw(int(drawX), int(drawY), &drawn);
            }
        });
}

// ---- The natives ----

// The widths arrays are popped as they are; GlyphWidths checks them.
void bitmapPrintAt(NativeName native, Found<CImage, kBitmapAccess> bitmap, int32_t x, int32_t y, Text script,
    int32_t fontId, ArrayHandle widthsArray, int32_t lineHeight, int32_t lineGap, int32_t colour, int32_t wrapWidth,
    int32_t alignment)
{
    std::string text = script.chars;
    const Columns columns = takeColumnList(text);
    GlyphWidths widths(widthsArray.handle, native.text);
    Layout layout;
    if (wrapWidth > 0) {
        measureWrapped(text, wrapWidth, widths, layout, false);
        layout.boxWidth = wrapWidth;
        layout.alignment = alignment;
    }
    printJustified(*bitmap, x, y, text, layout, fontId, widths, lineHeight, lineGap, uint32_t(colour), columns);
}

int32_t bitmapNewText(NativeName native, int32_t oldId, Text script, int32_t fontId, ArrayHandle widthsArray,
    int32_t lineHeight, int32_t lineGap, int32_t colour, int32_t wrapWidth, int32_t alignment, int32_t extraWidth)
{
    std::string text = script.chars;
    if (oldId != 0)
        bitmapDestroy(uint32_t(oldId));
    const Columns columns = takeColumnList(text);
    GlyphWidths widths(widthsArray.handle, native.text);
    Layout layout;
    int64_t width = 0, height = lineHeight;
    if (wrapWidth > 0) {
        width = measureWrapped(text, wrapWidth, widths, layout, true);
        height = int64_t(layout.lineCount) * lineHeight + int64_t(layout.lineCount - 1) * lineGap;
        layout.alignment = alignment;
        layout.boxWidth = int32_t(std::min<int64_t>(width, INT32_MAX));
    } else {
        if (columns.count > 0) {
            for (int32_t k = 1; k <= columns.count; ++k)
                width += columns.widths[size_t(k)];
        } else {
            for (size_t i = 0; i < text.size(); ++i) {
                if (isColumnStep(text, i))
                    ++i;
                else
                    width += widths(uint8_t(text[i]));
            }
        }
    }
    // Where the text is drawn past the size measured (lines begun by byte 13 without wrapping,
    // column steps, an alignment other than 0, 1 and 2), the bitmap grows to hold every glyph.
    walkLayout(
        text, layout, widths, lineHeight, lineGap, columns, [&](uint8_t, int64_t penX, int64_t lineOffset, int32_t w) {
            width = std::max(width, penX + w);
            height = std::max(height, lineOffset + lineHeight);
        });
    if (extraWidth < 0)
        width -= extraWidth;
    const uint32_t id = bitmapNewSize(int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX)),
        int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX)), 8);
    CImage* bitmap = id ? findBitmap(id) : nullptr;
    if (!bitmap)
        return 0;
    printJustified(*bitmap, 0, 0, text, layout, fontId, widths, lineHeight, lineGap, uint32_t(colour), columns);
    bitmapSetClutFromResource(int32_t(id), fontId);
    bitmapSetColor(int32_t(id), 1, uint32_t(colour));
    return int32_t(id);
}

void bitmapSetFont(NativeName native, int32_t id, Unused)
{
    if (id == 0) {
        scriptError("%s image hasn't been created yet\n", native.text);
        return;
    }
    scriptWarning("%s() not yet implemented", native.text);
}

const NativeDeclaration kTextNatives[] = {
    NATIVE(100008, "Bitmap:setFont", "bitmap:BITMAP, font:ANY", "", MAIN_WINDOW, bitmapSetFont,
        "Not implemented: warns (id 0 is reported)."),
    NATIVE(100009, "Bitmap:printAt",
        "bitmap:BITMAP, x:INT32, y:INT32, text:STRING, font:ASSET, widths:INT32[], lineHeight:INT32, lineGap:INT32, "
        "colour:INT32, wrapWidth:INT32, alignment:INT32",
        "", MAIN_WINDOW, bitmapPrintAt,
        "Prints the text into the bitmap at x, y with the CAN font's glyphs (animation 1, frame c - 1 for the code c; "
        "a code past the font's frames draws its last frame) and the script's advance widths (indexed by code; a "
        "code outside the array takes the array's default value when it has one, else it is reported and counts "
        "0), wrapped at blanks and aligned (0 left, 1 centred, 2 right; any other alignment starts the first line "
        "at wrapWidth and each later one where the line before ended) when wrapWidth > 0. Byte 13 breaks a line "
        "lineHeight + lineGap lower; only the lines the wrapping makes are measured (a byte 13 counts as a glyph "
        "of its width), so with alignment 1 or 2 a line after a byte 13 takes the next measured width, and past "
        "the last one starts at the box's middle or right edge. A leading \\C(w1, w2, ...) sets column widths "
        "(the first 11 numbers of the list's first 83 characters) and \\c moves to the next column (past the "
        "last one it does nothing); a glyph that would reach past its column's end is not drawn, though what "
        "follows moves on by its width, and a line break keeps the column and its end. A colour other than 0 "
        "replaces the font's colour 1 on a 16-bit bitmap; an 8-bit bitmap takes the glyphs' palette indexes, its "
        "own palette giving their colours; a 24- or 32-bit bitmap takes nothing. Id 0 or an unknown id, a font "
        "that does not open or a widths argument that is null or no array is reported."),
    NATIVE(100010, "Bitmap:newText",
        "old:BITMAP, text:STRING, font:ASSET, widths:INT32[], lineHeight:INT32, lineGap:INT32, colour:INT32, "
        "wrapWidth:INT32, alignment:INT32, extraWidth:INT32",
        "BITMAP", MAIN_WINDOW, bitmapNewText,
        "Destroys the old bitmap (0: none; an unknown id warns as Bitmap:destroy does, under its name) and makes a "
        "new 8-bit bitmap for the text laid out as Bitmap:printAt does, but with lines also ended by byte 13 when "
        "it wraps: as wide as the widest line (wrapWidth 0: as all its glyphs together, or its columns) and as "
        "high as its lines, grown wherever a glyph is drawn past that (lines begun by byte 13 without wrapping, a "
        "column step, an alignment other than 0, 1 and 2), then widened by -extraWidth when extraWidth is below "
        "0; its palette is the font's with the colour as entry 1. 0 after reporting a size Bitmap:newSize refuses "
        "(a negative line height); a font that does not open or a code outside the widths array is reported and "
        "the bitmap is still made and given."),
};
}

void registerBitmapTextNatives()
{
    registerNatives(kTextNatives);
}
