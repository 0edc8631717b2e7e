// Mixing cost: 60 s of 32 voices (22.05 kHz mono, each with its own playback rate, volume and pan)
// mixed offline to 44.1 kHz stereo by our mixer, against sox doing the same work (each voice
// resampled to 44.1 kHz and panned to stereo by its own sox run, then "sox -m" of the 32 results,
// the total time). Prints both times and the ratio ours / sox (at most 1 is the target). Then the
// CPU percentage that the sound manager reports on SDL's dummy device with 16 voices playing
// (under 5 is the target).
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "engine/Sound.h"
#include "foundation/IdRanges.h"
#include "sound/MilesSoundManager.h"
#include "sound/SoundMixer.h"

namespace {

constexpr int kVoices = 32;
constexpr int kSourceRate = 22050;
constexpr int kOutputRate = 44100;
constexpr int kSeconds = 60;

struct Voice {
    int32_t rate;
    int32_t volume; // library scale 0..127
    int32_t pan;    // library scale 0..127
    std::vector<int16_t> samples;
};

// Voice i: a tone of its own, lasting 60 s at its own rate.
std::vector<Voice> makeVoices()
{
    std::vector<Voice> voices;
    for (int i = 0; i < kVoices; ++i) {
        Voice voice;
        voice.rate = 16000 + i * 450;
        voice.volume = 40 + i * 2;
        voice.pan = i * 4;
        voice.samples.resize(size_t(voice.rate) * kSeconds);
        for (size_t n = 0; n < voice.samples.size(); ++n)
            voice.samples[n] = int16_t(8000.0 * std::sin(2.0 * M_PI * (200.0 + 37.0 * i) * double(n) / kSourceRate));
        voices.push_back(std::move(voice));
    }
    return voices;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double ourSeconds(const std::vector<Voice>& voices)
{
    auto mixer = std::make_unique<CSoundMixer>();
    mixer->configure(kOutputRate, 16, 2);
    for (const Voice& v : voices) {
        SoundSamples samples;
        samples.data = reinterpret_cast<const uint8_t*>(v.samples.data());
        samples.format = SoundSamples::S16;
        samples.channels = 1;
        samples.frames = uint32_t(v.samples.size());
        samples.rate = kSourceRate;
        MixerVoice& voice = mixer->voice(mixer->allocateVoice(samples));
        voice.rate = v.rate;
        voice.volume = v.volume;
        voice.pan = v.pan;
        voice.loops = 1;
        voice.state = SAMPLE_PLAYING;
    }
    std::vector<uint8_t> out(4096 * 4);
    uint64_t check = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int frames = kOutputRate * kSeconds; frames > 0; frames -= 4096) {
        mixer->render(out.data(), std::min(frames, 4096));
        check += out[100];
    }
    const double took = seconds(std::chrono::steady_clock::now() - start);
    if (check == 1)
        std::printf(" ");
    return took;
}

double soxSeconds(const std::vector<Voice>& voices, const std::filesystem::path& folder)
{
    std::string mixInputs;
    for (int i = 0; i < kVoices; ++i) {
        const std::string raw = (folder / ("voice" + std::to_string(i) + ".raw")).string();
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(voices[size_t(i)].samples.data()),
                std::streamsize(voices[size_t(i)].samples.size() * 2));
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kVoices; ++i) {
        const Voice& v = voices[size_t(i)];
        const double level = v.volume / 127.0;
        const double left = level * (v.pan <= 64 ? 1.0 : (127 - v.pan) / 63.0);
        const double right = level * (v.pan >= 64 ? 1.0 : v.pan / 64.0);
        const std::string raw = (folder / ("voice" + std::to_string(i) + ".raw")).string();
        const std::string wav = (folder / ("voice" + std::to_string(i) + ".wav")).string();
        const std::string command = "sox -t raw -r " + std::to_string(v.rate) + " -e signed-integer -b 16 -c 1 '" + raw
            + "' -r " + std::to_string(kOutputRate) + " -c 2 '" + wav + "' remix 1v" + std::to_string(left) + " 1v"
            + std::to_string(right);
        if (std::system(command.c_str()) != 0)
            return -1;
        mixInputs += " '" + wav + "'";
    }
    const std::string mixed = (folder / "mixed.wav").string();
    if (std::system(("sox -m" + mixInputs + " '" + mixed + "'").c_str()) != 0)
        return -1;
    return seconds(std::chrono::steady_clock::now() - start);
}

// The manager on SDL's dummy device (real-time pacing) with 16 looping voices; its CPU percentage.
int32_t reportedCpuPercent(const std::vector<Voice>& voices)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    registerIdRange(4, 30000000, 39999999);
    installLumpKindHook(lumpKindHook);
    std::vector<std::string> wavs;
    std::vector<CLump> lumps(16);
    PMilesSoundManager manager;
    if (!manager.startup(nullptr, false, 22050, 16, 2))
        return -1;
    std::vector<std::unique_ptr<PSound>> sounds;
    for (int i = 0; i < 16; ++i) {
        const Voice& v = voices[size_t(i)];
        const uint32_t frames = kSourceRate * 5;
        const uint32_t bytes = frames * 2;
        std::string wav = "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x01\0", 8);
        const uint32_t fields[] = { kSourceRate, kSourceRate * 2 };
        wav.append(reinterpret_cast<const char*>(fields), 8);
        wav += std::string("\x02\0\x10\0", 4) + "data";
        wav.append(reinterpret_cast<const char*>(&bytes), 4);
        wav.append(reinterpret_cast<const char*>(v.samples.data()), bytes);
        const uint32_t riffSize = uint32_t(wav.size() - 8);
        wav.replace(4, 4, reinterpret_cast<const char*>(&riffSize), 4);
        wavs.push_back(std::move(wav));
        lumps[size_t(i)].data = reinterpret_cast<uint8_t*>(wavs.back().data());
        lumps[size_t(i)].size = uint32_t(wavs.back().size());
        lumps[size_t(i)].kind = LUMP_WAV;
    }
    for (int i = 0; i < 16; ++i) {
        sounds.emplace_back(manager.createSound());
        if (!sounds.back()->open(&lumps[size_t(i)]))
            return -1;
        sounds.back()->setRate(voices[size_t(i)].rate);
        sounds.back()->setPan(i * 6);
        sounds.back()->play(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const int32_t percent = manager.cpuPercent();
    sounds.clear();
    return percent;
}

}

int main()
{
    const std::vector<Voice> voices = makeVoices();
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("gorvax-soundmix-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    double ours = 1e9;
    for (int run = 0; run < 3; ++run)
        ours = std::min(ours, ourSeconds(voices));
    const double sox = soxSeconds(voices, folder);
    std::filesystem::remove_all(folder);
    std::printf(
        "60 s of 32 voices to 44.1 kHz stereo: ours %.3f s, sox %.3f s, ratio ours/sox %.3f (target at most 1)\n", ours,
        sox, sox > 0 ? ours / sox : 0.0);
    const int32_t percent = reportedCpuPercent(voices);
    std::printf("reported CPU percentage, 16 voices on the dummy device: %d (target under 5)\n", percent);
    return sox > 0 && ours <= sox && percent >= 0 && percent < 5 ? 0 : 1;
}
