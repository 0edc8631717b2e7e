// sample_sounds FOLDER: writes the sounds of the sample title, chime.wav (a short bell-like chime)
// and music.wav (a four-note phrase that loops cleanly), as 22050 Hz 16-bit mono PCM files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>

#include "wavtools/WavBuilder.h"

namespace {

constexpr uint32_t kRate = 22050;

std::string sample(double value)
{
    return wavbuilder::u16(uint16_t(int16_t(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0))));
}

// Two partials dying away.
std::string chime()
{
    std::string samples;
    const uint32_t frames = kRate * 2 / 5;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double decay = std::exp(-t * 9.0);
        samples += sample(decay * (0.35 * std::sin(2 * std::numbers::pi * 880.0 * t)
                              + 0.2 * std::sin(2 * std::numbers::pi * 1320.0 * t)));
    }
    return samples;
}

// C, E, G, E: each note starts and ends at zero, so the loop has no click.
std::string music()
{
    std::string samples;
    const uint32_t noteFrames = kRate / 5;
    for (double frequency : { 523.25, 659.25, 783.99, 659.25 }) {
        for (uint32_t i = 0; i < noteFrames; ++i) {
            const double t = double(i) / kRate;
            const double envelope = std::sin(std::numbers::pi * double(i) / noteFrames);
            samples += sample(0.25 * envelope * std::sin(2 * std::numbers::pi * frequency * t));
        }
    }
    return samples;
}

bool write(const std::string& path, const std::string& samples)
{
    std::ofstream out(path, std::ios::binary);
    const std::string wav = wavbuilder::pcmWav(1, kRate, 16, samples);
    out.write(wav.data(), std::streamsize(wav.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "sample_sounds: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}

int main(int argc, char** argv)
{
    const char* const usage = "usage: sample_sounds FOLDER   writes chime.wav and music.wav into FOLDER\n"
                              "       sample_sounds --help\n";
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(usage, stdout);
        return 0;
    }
    // A word that starts like a switch is not a folder name meant by the user.
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string folder = argv[1];
    return write(folder + "/chime.wav", chime()) && write(folder + "/music.wav", music()) ? 0 : 1;
}
