// cangen: writes a CAN animation from pictures, one frame per picture in one layer of animation 1.
// PGM pictures become 8-bit cels of palette indices over a grey palette; PPM pictures become
// 16-bit cels of 5-5-5 pixels, the format of the engine's display, which draws them unconverted.
// --help says what every switch does; docs/cangen.md says more.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "cangen/CanWriter.h"
#include "cangen/PnmReader.h"
#include "pixels/blit/BlendOperators.h"

namespace {

const char kUsage[]
    = "usage: cangen [-k key] [-x originX] [-y originY] [-t frame:trigger]... [-l frame:link:x:y]... out.can picture...\n"
      "       cangen --help\n";

// This text is printed, after kUsage, only when --help is the sole argument.
const char kHelp[]
    = "\n"
      "Writes out.can: animation 1 of one layer, one frame per picture in the order given (frames\n"
      "counted from 0 here; the Sprite natives count them from 1), each picture's top left at 0, 0.\n"
      "Pictures are binary PGM (P5) or PPM (P6) files with 8-bit samples (maximum value 255):\n"
      "  PGM  an 8-bit cel of palette indices: grey level i is index i, and the file's palette is a\n"
      "       grey ramp, so the picture shows as drawn. The palette natives recolour such cels, and\n"
      "       they can be drawn blended and onto 8-bit bitmaps.\n"
      "  PPM  a 16-bit cel in the display's format, 5-5-5: colour (r, g, b) is stored as\n"
      "       ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3), and shows with each channel's low three\n"
      "       bits cleared. Such cels have no palette and are not drawn blended or onto 8-bit bitmaps.\n"
      "Switches (numbers decimal, or hexadecimal after 0x, except in -l):\n"
      "  -k key            the transparent value, 0 when not given: a grey level 0..255 for PGM\n"
      "                    pictures, a colour 0xRRGGBB for PPM pictures (a pixel is transparent when\n"
      "                    its 5-5-5 form equals the key's). A key other than 0 needs pictures of one\n"
      "                    kind.\n"
      "  -x originX        the registration point, in picture pixels from the top left: the point\n"
      "  -y originY        Sprite:at puts at the sprite's position, and what flips mirror about; 0, 0\n"
      "                    when not given.\n"
      "  -t frame:trigger  gives the frame the trigger id (Sprite:trigger, Sprite:getTriggers); a\n"
      "                    frame may have several.\n"
      "  -l frame:link:x:y places link point link at x, y (picture pixels) on the frame; a frame\n"
      "                    that does not place it has it at 0, 0. Sprite:attach hangs one sprite's\n"
      "                    link point on another's.\n"
      "The animation's bounds are those of the largest picture. In the source, samples/hello/sprites.py\n"
      "makes the sample title's sprites with cangen (PGM pictures, origin and link point 1 at the\n"
      "wheel's centre and spoke tip), and docs/cangen.md says more.\n";

// A whole word read as a number (decimal, or hexadecimal after 0x) from low to high; false when it
// is not one.
bool parseNumber(const std::string& text, long long low, long long high, long long& value)
{
    // An empty string has to be rejected here, because strtoll would leave end at its terminator
    // and report 0.
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    // errno catches values outside the long long range. The *end test rejects trailing text such
    // as "12px".
    value = std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// Wrong use: what was wrong, then the usage; status 2.
int wrongUse(const std::string& what)
{
    std::fprintf(stderr, "cangen: %s\n%s", what.c_str(), kUsage);
    return 2;
}

// These limits are passed to parseNumber. The -k key is first accepted up to kColourHigh, and the
// grey limit is applied once the kinds of the pictures are known.
constexpr long long kInt32Low = -2147483648LL;
constexpr long long kInt32High = 2147483647LL;
constexpr long long kUint32High = 0xFFFFFFFFLL;
constexpr long long kColourHigh = 0xFFFFFFLL;
constexpr long long kGreyHigh = 255;

// The display's 16-bit pixel of a 0xRRGGBB colour.
std::uint16_t rgb555Of(long long colour)
{
    // Splits 0xRRGGBB into its bytes: 0x123456 gives red 0x12, green 0x34, blue 0x56.
    return packRgb555(std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour));
}

// The cel of a picture: a PGM's grey levels as palette indices, a PPM's colours as 5-5-5 pixels.
cangen::CanPicture celOf(const cangen::PnmPicture& pnm)
{
    // Pixels keep their row-by-row order. A PGM's grey level becomes the palette index itself, and
    // a PPM's three samples are packed into one 16-bit pixel.
    cangen::CanPicture cel;
    cel.width = std::uint32_t(pnm.width);
    cel.height = std::uint32_t(pnm.height);
    cel.sixteenBit = pnm.channels == 3;
    const std::size_t count = std::size_t(pnm.width) * pnm.height;
    cel.pixels.reserve(count);
    for (std::size_t p = 0; p < count; ++p) {
        const std::uint8_t* s = &pnm.samples[p * pnm.channels];
        cel.pixels.push_back(cel.sixteenBit ? packRgb555(s[0], s[1], s[2]) : s[0]);
    }
    return cel;
}

}

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    cangen::CanFileSpec spec;
    cangen::CanAnimationSpec animation;
    // Triggers and link points are collected before any frame exists, then matched to frames by
    // index as the pictures are read. An index with no picture matches no frame.
    std::vector<std::pair<int, std::uint32_t>> triggers;
    struct LinkPlace {
        int frame;
        std::uint32_t id;
        std::int32_t x, y;
    };
    std::vector<LinkPlace> links;
    long long key = 0;
    int option;
    long long number = 0;
    while ((option = getopt(argc, argv, "k:x:y:t:l:")) != -1) {
        switch (option) {
        case 'k':
            // The key is only checked against the colour limit here, because 0..255 applies only
            // when the pictures are PGM.
            if (!parseNumber(optarg, 0, kColourHigh, key))
                return wrongUse("-k wants a grey level 0..255 (PGM) or a colour 0xRRGGBB (PPM), not " + std::string(optarg));
            break;
        case 'x':
        case 'y':
            if (!parseNumber(optarg, kInt32Low, kInt32High, number))
                return wrongUse("-" + std::string(1, char(option)) + " wants a whole number, not " + optarg);
            (option == 'x' ? animation.originX : animation.originY) = std::int32_t(number);
            break;
        case 't': {
            const std::string text = optarg;
            const size_t colon = text.find(':');
            long long trigger = 0;
            // Both parts must be whole numbers: a frame from 0 up to the int32 maximum, and a
            // trigger up to the uint32 maximum.
            if (colon == std::string::npos || !parseNumber(text.substr(0, colon), 0, kInt32High, number)
                || !parseNumber(text.substr(colon + 1), 0, kUint32High, trigger))
                return wrongUse("-t wants frame:trigger, not " + text);
            triggers.emplace_back(int(number), std::uint32_t(trigger));
            break;
        }
        case 'l': {
            LinkPlace place {};
            int used = 0;
            // %n records how many characters were consumed, so any trailing text fails the
            // optarg[used] test. sscanf reads these fields as plain decimal.
            if (std::sscanf(optarg, "%d:%u:%d:%d%n", &place.frame, &place.id, &place.x, &place.y, &used) != 4
                || optarg[used] != '\0')
                return wrongUse("-l wants frame:link:x:y, not " + std::string(optarg));
            links.push_back(place);
            // Link ids are kept unique, in the order first seen, and a link's slot in every frame
            // is its position here. For example, -l 0:5:1:1 -l 1:2:3:3 gives linkIds {5, 2}.
            if (std::find(animation.linkIds.begin(), animation.linkIds.end(), place.id) == animation.linkIds.end())
                animation.linkIds.push_back(place.id);
            break;
        }
        default:
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // At least the output name and one picture must follow the switches.
    if (argc - optind < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Entry i is 0xFF000000 | i × 0x010101, so grey level 0x80 shows as 0xFF808080.
    cangen::CanPalette grey;
    for (std::uint32_t i = 0; i < 256; ++i)
        grey[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
    spec.palettes.push_back(grey);
    // A single layer with id 1 uses palette 0, the grey ramp just added.
    animation.layerIds = { 1 };
    animation.layerPalettes = { 0 };
    bool anyGrey = false, anyColour = false;
    // argv[optind] names the output, and the pictures follow it.
    for (int i = optind + 1; i < argc; ++i) {
        cangen::PnmPicture pnm;
        std::string error;
        if (!cangen::readPnm(argv[i], pnm, error)) {
            std::fprintf(stderr, "cangen: %s\n", error.c_str());
            return 1;
        }
        (pnm.channels == 3 ? anyColour : anyGrey) = true;
        // The bounds are left 0, top 0, right and bottom the largest width and height seen, for
        // example 32 × 16 and 20 × 40 give right 32, bottom 40.
        animation.right = std::max<std::int32_t>(animation.right, pnm.width);
        animation.bottom = std::max<std::int32_t>(animation.bottom, pnm.height);
        cangen::CanFrame frame;
        // The cel is appended in the same pass, so this index is exactly the cel made from this
        // picture, placed at 0, 0.
        frame.layers.push_back({ std::uint32_t(spec.cels.size()), 0, 0 });
        for (const auto& [index, id] : triggers)
            if (index == int(animation.frames.size()))
                frame.triggers.push_back(id);
        // Every frame gets a slot for every link id given by any -l switch, starting at 0, 0.
        frame.links.assign(animation.linkIds.size(), { 0, 0 });
        for (const LinkPlace& place : links)
            if (place.frame == int(animation.frames.size())) {
                const auto slot = std::find(animation.linkIds.begin(), animation.linkIds.end(), place.id);
                // The id is always found, because every place.id was added to linkIds while the
                // switches were parsed.
                frame.links[size_t(slot - animation.linkIds.begin())] = { place.x, place.y };
            }
        animation.frames.push_back(frame);
        spec.cels.push_back(celOf(pnm));
    }
    // One key word serves both kinds of cel: its low byte is the PGM cels' key index, its low 16
    // bits the PPM cels' key pixel. Only 0 means the same to both.
    if (key != 0 && anyGrey && anyColour)
        return wrongUse("a key other than 0 needs pictures of one kind, all PGM or all PPM");
    if (anyGrey && key > kGreyHigh)
        return wrongUse("the key of PGM pictures is a grey level 0..255, not " + std::to_string(key));
    // For PPM pictures the key colour is packed the same way as their pixels, so the comparisons
    // in the encoder match. For PGM pictures the key is stored as the index itself.
    spec.key = anyColour ? rgb555Of(key) : std::uint32_t(key);
    spec.animations.push_back(animation);
    const std::vector<std::uint8_t> bytes = cangen::writeCan(spec);
    // When the file cannot be opened, the write fails as well and the error below is reported.
    std::ofstream out(argv[optind], std::ios::binary);
    if (!out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
        std::fprintf(stderr, "cangen: cannot write %s\n", argv[optind]);
        return 1;
    }
    return 0;
}
