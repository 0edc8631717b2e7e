// cangen: writes a CAN animation from pictures, one frame per picture in one layer of animation 1.
//   cangen [-k key] [-x originX] [-y originY] [-t frame:trigger]... [-l frame:link:x:y]... out.can picture...
// PGM pictures become XRL8 cels of palette indices (with a grey palette); PPM pictures become
// XRL6 cels of 5-6-5 pixels. Pixels equal to the key are transparent. Frames are counted from 0;
// a link point (-l) is placed on one frame in animation coordinates, and lies at (0, 0) on the
// frames that do not place it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "cangen/CanWriter.h"
#include "cangen/PnmReader.h"

namespace {

const char kUsage[]
    = "usage: cangen [-k key] [-x originX] [-y originY] [-t frame:trigger]... [-l frame:link:x:y]... out.can picture...\n"
                      "       cangen --help\n";

// A whole word read as a number (decimal, or hexadecimal after 0x) from low to high; false when it
// is not one.
bool parseNumber(const std::string& text, long long low, long long high, long long& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// Wrong use: what was wrong, then the usage; status 2.
int wrongUse(const std::string& what)
{
    std::fprintf(stderr, "cangen: %s\n%s", what.c_str(), kUsage);
    return 2;
}

constexpr long long kInt32Low = -2147483648LL;
constexpr long long kInt32High = 2147483647LL;
constexpr long long kUint32High = 0xFFFFFFFFLL;

}

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    cangen::CanFileSpec spec;
    cangen::CanAnimationSpec animation;
    std::vector<std::pair<int, std::uint32_t>> triggers;
    struct LinkPlace {
        int frame;
        std::uint32_t id;
        std::int32_t x, y;
    };
    std::vector<LinkPlace> links;
    int option;
    long long number = 0;
    while ((option = getopt(argc, argv, "k:x:y:t:l:")) != -1) {
        switch (option) {
        case 'k':
            if (!parseNumber(optarg, 0, kUint32High, number))
                return wrongUse("-k wants a key colour from 0 to 0xFFFFFFFF, not " + std::string(optarg));
            spec.key = std::uint32_t(number);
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
            if (colon == std::string::npos || !parseNumber(text.substr(0, colon), 0, kInt32High, number)
                || !parseNumber(text.substr(colon + 1), 0, kUint32High, trigger))
                return wrongUse("-t wants frame:trigger, not " + text);
            triggers.emplace_back(int(number), std::uint32_t(trigger));
            break;
        }
        case 'l': {
            LinkPlace place {};
            int used = 0;
            if (std::sscanf(optarg, "%d:%u:%d:%d%n", &place.frame, &place.id, &place.x, &place.y, &used) != 4
                || optarg[used] != '\0')
                return wrongUse("-l wants frame:link:x:y, not " + std::string(optarg));
            links.push_back(place);
            if (std::find(animation.linkIds.begin(), animation.linkIds.end(), place.id) == animation.linkIds.end())
                animation.linkIds.push_back(place.id);
            break;
        }
        default:
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (argc - optind < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    cangen::CanPalette grey;
    for (std::uint32_t i = 0; i < 256; ++i)
        grey[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
    spec.palettes.push_back(grey);
    animation.layerIds = { 1 };
    animation.layerPalettes = { 0 };
    for (int i = optind + 1; i < argc; ++i) {
        cangen::PnmPicture pnm;
        std::string error;
        if (!cangen::readPnm(argv[i], pnm, error)) {
            std::fprintf(stderr, "cangen: %s\n", error.c_str());
            return 1;
        }
        cangen::CanPicture cel;
        cel.width = std::uint32_t(pnm.width);
        cel.height = std::uint32_t(pnm.height);
        cel.sixteenBit = pnm.channels == 3;
        for (std::size_t p = 0; p < std::size_t(pnm.width) * pnm.height; ++p) {
            const std::uint8_t* s = &pnm.samples[p * pnm.channels];
            cel.pixels.push_back(cel.sixteenBit
                    ? std::uint16_t(((s[0] & 0xF8) << 8) | ((s[1] & 0xFC) << 3) | (s[2] >> 3))
                    : s[0]);
        }
        animation.right = std::max<std::int32_t>(animation.right, pnm.width);
        animation.bottom = std::max<std::int32_t>(animation.bottom, pnm.height);
        cangen::CanFrame frame;
        frame.layers.push_back({ std::uint32_t(spec.cels.size()), 0, 0 });
        for (const auto& [index, id] : triggers)
            if (index == int(animation.frames.size()))
                frame.triggers.push_back(id);
        frame.links.assign(animation.linkIds.size(), { 0, 0 });
        for (const LinkPlace& place : links)
            if (place.frame == int(animation.frames.size())) {
                const auto slot = std::find(animation.linkIds.begin(), animation.linkIds.end(), place.id);
                frame.links[size_t(slot - animation.linkIds.begin())] = { place.x, place.y };
            }
        animation.frames.push_back(frame);
        spec.cels.push_back(std::move(cel));
    }
    spec.animations.push_back(animation);
    const std::vector<std::uint8_t> bytes = cangen::writeCan(spec);
    std::ofstream out(argv[optind], std::ios::binary);
    if (!out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
        std::fprintf(stderr, "cangen: cannot write %s\n", argv[optind]);
        return 1;
    }
    return 0;
}
