// Mixing cost: 20 s of 32 voices (22.05 kHz mono, each with its own volume and pan) mixed offline
// to 44.1 kHz stereo, 16-bit, by our mixer, against
//   - one sox process doing the same mix: the 32 voices merged as channels, each resampled to
//     44.1 kHz by sox's quick resampler (rate -q) and mixed to stereo with its own left and right
//     gains (remix), written to /dev/null (goal: 1.0 or less);
//   - a plain mixing loop written here, the floor: per voice a 32.32 position, two neighbouring
//     samples interpolated, 16.16 gains, 32-bit sums saturated at the output (shown for information).
// One sox process mixes inputs of one rate only, so every voice plays at the rate it was recorded
// at on all three sides. Processor time of each side (sox's from its resource usage, its start
// included); each round runs every side once, in an order that turns every round, and the ratios
// are of the medians. Then the CPU percentage that the sound manager reports on SDL's dummy device
// with 16 voices playing (under 5 is the target).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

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
#include <vector>

#include "ChildProcessCost.h"
#include "InterleavedRounds.h"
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
constexpr int kSeconds = 20;
constexpr int kRounds = 11;
constexpr int kBlockFrames = 4096;

struct Voice {
    int32_t volume; // library scale 0..127
    int32_t pan;    // library scale 0..127
    std::vector<int16_t> samples;

    // The gains of the library's pan law, as factors.
    double leftGain() const { return volume / 127.0 * (pan <= 64 ? 1.0 : (127 - pan) / 63.0); }
    double rightGain() const { return volume / 127.0 * (pan >= 64 ? 1.0 : pan / 64.0); }
};

// Voice i: a tone of its own, lasting the whole mix.
std::vector<Voice> makeVoices()
{
    std::vector<Voice> voices;
    for (int i = 0; i < kVoices; ++i) {
        Voice voice { 40 + i * 2, i * 4, {} };
        voice.samples.resize(size_t(kSourceRate) * kSeconds);
        for (size_t n = 0; n < voice.samples.size(); ++n)
            voice.samples[n] = int16_t(8000.0 * std::sin(2.0 * M_PI * (200.0 + 37.0 * i) * double(n) / kSourceRate));
        voices.push_back(std::move(voice));
    }
    return voices;
}

// Keeps the compiler from dropping a mix whose output nobody reads.
uint64_t checksum = 0;

std::optional<double> ourSeconds(const std::vector<Voice>& voices)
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
        voice.volume = v.volume;
        voice.pan = v.pan;
        voice.loops = 1;
        voice.state = SAMPLE_PLAYING;
    }
    std::vector<uint8_t> out(kBlockFrames * 4);
    const double start = threadProcessorSeconds();
    for (int frames = kOutputRate * kSeconds; frames > 0; frames -= kBlockFrames) {
        mixer->render(out.data(), std::min(frames, kBlockFrames));
        checksum += out[100];
    }
    return threadProcessorSeconds() - start;
}

// The floor: the same arithmetic as plainly as it can be written.
std::optional<double> plainLoopSeconds(const std::vector<Voice>& voices)
{
    struct Playing {
        const int16_t* samples;
        uint64_t end;
        uint64_t position;
        int32_t left, right;
    };
    std::vector<Playing> playing;
    for (const Voice& v : voices)
        playing.push_back({ v.samples.data(), uint64_t(v.samples.size()) << 32, 0,
            int32_t(std::lround(v.leftGain() * 65536.0)), int32_t(std::lround(v.rightGain() * 65536.0)) });
    const uint64_t step = (uint64_t(kSourceRate) << 32) / kOutputRate;
    std::vector<int32_t> sum(kBlockFrames * 2);
    std::vector<int16_t> out(kBlockFrames * 2);
    const double start = threadProcessorSeconds();
    for (int frames = kOutputRate * kSeconds; frames > 0; frames -= kBlockFrames) {
        const int n = std::min(frames, kBlockFrames);
        std::fill(sum.begin(), sum.end(), 0);
        for (Playing& p : playing) {
            const uint64_t last = (p.end >> 32) - 1;
            for (int i = 0; i < n && p.position < p.end; ++i, p.position += step) {
                const uint64_t index = p.position >> 32;
                const int32_t a = p.samples[index], b = p.samples[std::min(index + 1, last)];
                const int32_t s = a + int32_t((int64_t(b - a) * int64_t(uint32_t(p.position) >> 16)) >> 16);
                sum[size_t(2 * i)] += int32_t((int64_t(s) * p.left + 0x8000) >> 16);
                sum[size_t(2 * i + 1)] += int32_t((int64_t(s) * p.right + 0x8000) >> 16);
            }
        }
        for (int i = 0; i < 2 * n; ++i)
            out[size_t(i)] = int16_t(std::clamp(sum[size_t(i)], -32768, 32767));
        checksum += uint16_t(out[100]);
    }
    return threadProcessorSeconds() - start;
}

// The raw voice files sox reads, removed with the object.
struct VoiceFiles {
    std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("gorvax-soundmix-" + std::to_string(getpid()));
    std::vector<std::string> paths;
    explicit VoiceFiles(const std::vector<Voice>& voices)
    {
        std::filesystem::create_directories(folder);
        for (size_t i = 0; i < voices.size(); ++i) {
            paths.push_back((folder / ("voice" + std::to_string(i) + ".raw")).string());
            std::ofstream(paths.back(), std::ios::binary)
                .write(reinterpret_cast<const char*>(voices[i].samples.data()),
                    std::streamsize(voices[i].samples.size() * 2));
        }
    }
    ~VoiceFiles() { std::filesystem::remove_all(folder); }
};

// sox's words for the whole mix in one process.
std::vector<std::string> soxCommand(const std::vector<Voice>& voices, const VoiceFiles& files)
{
    std::vector<std::string> words { "sox", "--single-threaded", "-q", "-M" };
    for (const std::string& path : files.paths)
        words.insert(words.end(),
            { "-t", "raw", "-r", std::to_string(kSourceRate), "-e", "signed-integer", "-b", "16", "-c", "1", path });
    words.insert(words.end(),
        { "-t", "raw", "-r", std::to_string(kOutputRate), "-e", "signed-integer", "-b", "16", "-c", "2", "/dev/null",
            "rate", "-q", std::to_string(kOutputRate), "remix" });
    for (const bool left : { true, false }) {
        std::string channel;
        for (size_t i = 0; i < voices.size(); ++i)
            channel += (i ? "," : "") + std::to_string(i + 1) + "v"
                + std::to_string(left ? voices[i].leftGain() : voices[i].rightGain());
        words.push_back(channel);
    }
    return words;
}

std::optional<double> soxSeconds(const std::vector<std::string>& words)
{
    const std::optional<ChildCost> cost = runChild(words);
    return cost ? std::optional<double>(cost->processorSeconds) : std::nullopt;
}

MedianRatioTable ratios;

void BM_Mix32Voices(benchmark::State& state)
{
    const std::vector<Voice> voices = makeVoices();
    const VoiceFiles files(voices);
    const std::vector<std::string> sox = soxCommand(voices, files);
    const std::vector<std::function<std::optional<double>()>> sides = {
        [&] { return ourSeconds(voices); },
        [&] { return soxSeconds(sox); },
        [&] { return plainLoopSeconds(voices); },
    };
    std::vector<std::vector<double>> seconds;
    for (auto _ : state) {
        if (const std::optional<size_t> failed = runInterleaved(kRounds, sides, seconds))
            return state.SkipWithError(*failed == 1 ? "sox failed (scripts/setup-deps.sh --tests installs it)" : "a mix failed");
        state.SetIterationTime(median(seconds[0]));
    }
    const double ours = median(seconds[0]), soxTime = median(seconds[1]), plain = median(seconds[2]);
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["sox_ms"] = soxTime * 1e3;
    state.counters["plain_loop_ms"] = plain * 1e3;
    state.counters["checksum"] = double(checksum % 1000);
    ratios.add("32 voices, 20 s: ours / one sox process (rate -q)", ours, soxTime, 1.0);
    ratios.add("32 voices, 20 s: ours / plain mixing loop", ours, plain, 0.0);
}
BENCHMARK(BM_Mix32Voices)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The manager on SDL's dummy device (real-time pacing) with 16 looping voices; its CPU percentage.
void BM_ReportedCpuPercent(benchmark::State& state)
{
    const std::vector<Voice> voices = makeVoices();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    registerIdRange(4, 30000000, 39999999);
    installLumpKindHook(lumpKindHook);
    std::vector<std::string> wavs;
    std::vector<CLump> lumps(16);
    PMilesSoundManager manager;
    if (!manager.startup(nullptr, false, 22050, 16, 2))
        return state.SkipWithError("the dummy audio device did not open");
    for (int i = 0; i < 16; ++i) {
        const uint32_t frames = kSourceRate * 5;
        const uint32_t bytes = frames * 2;
        std::string wav = "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x01\0", 8);
        const uint32_t fields[] = { kSourceRate, kSourceRate * 2 };
        wav.append(reinterpret_cast<const char*>(fields), 8);
        wav += std::string("\x02\0\x10\0", 4) + "data";
        wav.append(reinterpret_cast<const char*>(&bytes), 4);
        wav.append(reinterpret_cast<const char*>(voices[size_t(i)].samples.data()), bytes);
        const uint32_t riffSize = uint32_t(wav.size() - 8);
        wav.replace(4, 4, reinterpret_cast<const char*>(&riffSize), 4);
        wavs.push_back(std::move(wav));
    }
    for (int i = 0; i < 16; ++i) {
        lumps[size_t(i)].data = reinterpret_cast<uint8_t*>(wavs[size_t(i)].data());
        lumps[size_t(i)].size = uint32_t(wavs[size_t(i)].size());
        lumps[size_t(i)].kind = LUMP_WAV;
    }
    std::vector<std::unique_ptr<PSound>> sounds;
    for (int i = 0; i < 16; ++i) {
        sounds.emplace_back(manager.createSound());
        if (!sounds.back()->open(&lumps[size_t(i)]))
            return state.SkipWithError("a sound did not open");
        sounds.back()->setRate(16000 + i * 450);
        sounds.back()->setPan(i * 6);
        sounds.back()->play(0);
    }
    int32_t percent = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        percent = manager.cpuPercent();
    }
    sounds.clear();
    state.counters["cpu_percent"] = percent;
    std::printf("reported CPU percentage, 16 voices on the dummy device: %d (target under 5)\n", percent);
}
BENCHMARK(BM_ReportedCpuPercent)->Iterations(1)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    ratios.print();
    benchmark::Shutdown();
    return 0;
}
