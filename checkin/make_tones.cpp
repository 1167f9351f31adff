// Writes the door's two tones as WAV files: a short high tone for a pass and
// two low ones for a refusal. Run when the program is built, so that the
// sources hold no sound files.
//
// make_tones PASS.wav REFUSAL.wav

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 22050;

struct Tone {
    double hertz;
    double seconds;  // a frequency of 0 is silence
};

void appendTone(std::vector<std::int16_t>& samples, const Tone& tone)
{
    const int count = static_cast<int>(tone.seconds * kRate);
    // 5 ms ramps at both ends: a tone cut off mid-wave clicks.
    const int ramp = kRate / 200;
    for (int i = 0; i < count; ++i) {
        double level = 0.0;
        if (tone.hertz > 0) {
            const double envelope = std::fmin(1.0, std::fmin(i, count - 1 - i) / static_cast<double>(ramp));
            level = 0.6 * envelope * std::sin(2.0 * std::numbers::pi * tone.hertz * i / kRate);
        }
        samples.push_back(static_cast<std::int16_t>(std::lround(level * 32767.0)));
    }
}

void put(std::FILE* file, std::uint32_t value, int bytes)
{
    for (int b = 0; b < bytes; ++b)
        std::fputc(static_cast<int>((value >> (8 * b)) & 0xffu), file);
}

bool writeWav(const char* path, const std::vector<Tone>& tones)
{
    std::vector<std::int16_t> samples;
    for (const Tone& tone : tones)
        appendTone(samples, tone);
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::perror(path);
        return false;
    }
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::fputs("RIFF", file);
    put(file, 36 + dataBytes, 4);
    std::fputs("WAVEfmt ", file);
    put(file, 16, 4);                // the format chunk's size
    put(file, 1, 2);                 // PCM
    put(file, 1, 2);                 // mono
    put(file, kRate, 4);
    put(file, kRate * 2, 4);         // bytes a second
    put(file, 2, 2);                 // bytes a frame
    put(file, 16, 2);                // bits a sample
    std::fputs("data", file);
    put(file, dataBytes, 4);
    for (const std::int16_t sample : samples)
        put(file, static_cast<std::uint16_t>(sample), 2);
    const bool written = std::ferror(file) == 0;
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: make_tones PASS.wav REFUSAL.wav\n", stderr);
        return 2;
    }
    const bool pass = writeWav(argv[1], {{1046.5, 0.15}});
    const bool refusal = writeWav(argv[2], {{330.0, 0.18}, {0.0, 0.07}, {262.0, 0.25}});
    return pass && refusal ? 0 : 1;
}
