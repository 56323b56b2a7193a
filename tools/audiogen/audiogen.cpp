// vorn-audiogen: makes the game's sounds from nothing but arithmetic, the same bytes on every
// run. The battle music is a 64-second loop in D minor at 90 beats a minute (24 bars: the
// progression Dm Bb F C Dm Gm Bb A three times, the last turning back to the first), played by a
// soft string pad, a plucked harp, a bass, a wooden flute and drums, and written as Ogg Vorbis
// with libvorbis. Every sound that rings past the end of the loop is wrapped to its start, so
// the loop has no seam. The eight duel cues are short mono WAV files.
//
//   vorn-audiogen --out DIR    writes DIR/music/battle-loop.ogg and DIR/sfx/<cue>.wav

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr double pi = 3.14159265358979323846;

// A small deterministic noise source (a 32-bit xorshift), so no run depends on the library's
// random numbers.
class Noise
{
public:
    explicit Noise(std::uint32_t seed)
        : m_state(seed ? seed : 1)
    {}
    double next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return double(m_state) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t m_state;
};

double frequency(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A stereo buffer whose writes wrap around its end (the loop) or are dropped past it (a cue).
struct Buffer
{
    std::vector<float> left, right;
    bool wrap = false;

    Buffer(std::size_t frames, bool wrapAround)
        : left(frames, 0.f)
        , right(frames, 0.f)
        , wrap(wrapAround)
    {}
    std::size_t size() const { return left.size(); }
    void add(std::int64_t at, double value, double pan)
    {
        const auto n = std::int64_t(size());
        if (wrap)
            at = ((at % n) + n) % n;
        else if (at < 0 || at >= n)
            return;
        // Equal-power panning: 0 is left, 1 is right.
        left[std::size_t(at)] += float(value * std::sqrt(1.0 - pan));
        right[std::size_t(at)] += float(value * std::sqrt(pan));
    }
};

// --- instruments: each adds one note of length seconds at frame start -----------------------

// A soft string pad: three slightly detuned voices of a few harmonics, slow to swell and fade.
void pad(Buffer &out, std::int64_t start, double seconds, int midi, double gain, double pan)
{
    const double f = frequency(midi);
    const double attack = 0.6, release = 1.2;
    const auto frames = std::int64_t((seconds + release) * rate);
    const double detune[3] = {-0.12, 0.0, 0.13};
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        double env = std::min(1.0, t / attack);
        if (t > seconds)
            env *= std::max(0.0, 1.0 - (t - seconds) / release);
        double v = 0;
        for (double d : detune) {
            const double fd = f * std::pow(2.0, d / 12.0);
            const double phase = 2 * pi * fd * t;
            v += std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.18 * std::sin(3 * phase)
                 + 0.08 * std::sin(4 * phase);
        }
        const double tremolo = 1.0 + 0.08 * std::sin(2 * pi * 4.8 * t);
        out.add(start + i, v * env * tremolo * gain / 3.0, pan);
    }
}

// A plucked harp string (Karplus-Strong over a seeded noise burst).
void harp(Buffer &out, std::int64_t start, int midi, double gain, double pan, std::uint32_t seed)
{
    const int period = std::max(2, int(std::lround(rate / frequency(midi))));
    std::vector<double> line(static_cast<std::size_t>(period));
    Noise noise(seed);
    for (auto &sample : line)
        sample = noise.next();
    const auto frames = std::int64_t(1.6 * rate);
    double previous = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const std::size_t k = std::size_t(i % period);
        const double current = line[k];
        line[k] = 0.996 * 0.5 * (current + previous);
        previous = current;
        const double fade = i > frames - 2000 ? double(frames - i) / 2000.0 : 1.0;
        out.add(start + i, current * gain * fade, pan);
    }
}

// A round bass: a sine with a touch of its octave, quick attack and a slow decay.
void bass(Buffer &out, std::int64_t start, double seconds, int midi, double gain)
{
    const double f = frequency(midi);
    const auto frames = std::int64_t((seconds + 0.08) * rate);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        double env = std::min(1.0, t / 0.01) * std::exp(-t * 2.2);
        if (t > seconds)
            env *= std::max(0.0, 1.0 - (t - seconds) / 0.08);
        const double phase = 2 * pi * f * t;
        const double v = std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase);
        out.add(start + i, v * env * gain, 0.5);
    }
}

// A wooden flute: a sine with soft odd harmonics, breath noise and a delayed vibrato.
void flute(Buffer &out, std::int64_t start, double seconds, int midi, double gain, double pan,
           std::uint32_t seed)
{
    const double f = frequency(midi);
    const double release = 0.15;
    const auto frames = std::int64_t((seconds + release) * rate);
    Noise noise(seed);
    double breath = 0, phase = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        double env = std::min(1.0, t / 0.06);
        if (t > seconds)
            env *= std::max(0.0, 1.0 - (t - seconds) / release);
        const double vibrato = 1.0 + 0.006 * std::min(1.0, t / 0.4) * std::sin(2 * pi * 5.2 * t);
        phase += 2 * pi * f * vibrato / rate;
        breath = 0.97 * breath + 0.03 * noise.next();
        const double v = std::sin(phase) + 0.22 * std::sin(3 * phase) + 0.06 * std::sin(5 * phase)
                         + 0.9 * breath;
        out.add(start + i, v * env * gain, pan);
    }
}

// A low war drum: a falling sine thump with a short noise skin.
void drum(Buffer &out, std::int64_t start, double gain, double pitch, std::uint32_t seed)
{
    Noise noise(seed);
    const auto frames = std::int64_t(0.5 * rate);
    double phase = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double f = pitch * (1.0 + 1.5 * std::exp(-t * 30));
        phase += 2 * pi * f / rate;
        const double v =
            std::sin(phase) * std::exp(-t * 9) + 0.25 * noise.next() * std::exp(-t * 60);
        out.add(start + i, v * gain, 0.5);
    }
}

// A frame-drum slap or a shaker grain: filtered noise with a fast decay.
void hit(Buffer &out, std::int64_t start, double gain, double decay, double brightness, double pan,
         std::uint32_t seed)
{
    Noise noise(seed);
    const auto frames = std::int64_t(std::min(0.4, 6.0 / decay) * rate);
    double low = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double n = noise.next();
        low += (n - low) * (1.0 - brightness);
        out.add(start + i, (n - low) * std::exp(-t * decay) * gain, pan);
    }
}

// A struck bell (two-operator FM) for the cues.
void bell(Buffer &out, std::int64_t start, double seconds, double f, double gain, double pan,
          double ratio = 3.5, double depth = 2.0)
{
    const auto frames = std::int64_t(seconds * rate);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double env = std::min(1.0, t / 0.004) * std::exp(-t * 4.0 / seconds);
        const double mod = depth * std::exp(-t * 6) * std::sin(2 * pi * f * ratio * t);
        out.add(start + i, std::sin(2 * pi * f * t + mod) * env * gain, pan);
    }
}

// --- the battle loop ------------------------------------------------------------------------

constexpr int bpm = 90;
constexpr std::int64_t beat = std::int64_t(rate) * 60 / bpm; // 29400 frames
constexpr std::int64_t bar = 4 * beat;
constexpr int bars = 24;

struct Chord
{
    int root;                 // bass note (MIDI)
    std::array<int, 3> tones; // pad voicing (MIDI)
};

// Dm Bb F C Dm Gm Bb A: the dominant A at the end leads back into the first Dm.
const std::array<Chord, 8> progression{{
    {38, {62, 65, 69}}, // Dm
    {34, {62, 65, 70}}, // Bb
    {41, {60, 65, 69}}, // F
    {36, {60, 64, 67}}, // C
    {38, {62, 65, 69}}, // Dm
    {43, {62, 67, 70}}, // Gm
    {34, {62, 65, 70}}, // Bb
    {33, {61, 64, 69}}, // A
}};

// The flute's tune: (bar within the eight, beat position in eighths, length in eighths, MIDI).
struct Note
{
    int bar, eighth, length, midi;
};

const std::vector<Note> tuneA{
    {0, 0, 3, 74}, {0, 3, 1, 76}, {0, 4, 4, 77}, {1, 0, 2, 77}, {1, 2, 2, 76}, {1, 4, 4, 74},
    {2, 0, 3, 72}, {2, 3, 1, 74}, {2, 4, 2, 76}, {2, 6, 2, 77}, {3, 0, 6, 76}, {3, 6, 2, 72},
    {4, 0, 3, 74}, {4, 3, 1, 77}, {4, 4, 4, 81}, {5, 0, 2, 79}, {5, 2, 2, 77}, {5, 4, 4, 74},
    {6, 0, 2, 77}, {6, 2, 2, 76}, {6, 4, 2, 74}, {6, 6, 2, 72}, {7, 0, 8, 73},
};

const std::vector<Note> tuneB{
    {0, 0, 2, 81}, {0, 2, 2, 77}, {0, 4, 3, 74}, {0, 7, 1, 77}, {1, 0, 4, 82}, {1, 4, 2, 81},
    {1, 6, 2, 79}, {2, 0, 3, 81}, {2, 3, 1, 79}, {2, 4, 4, 77}, {3, 0, 2, 76}, {3, 2, 2, 77},
    {3, 4, 4, 79}, {4, 0, 3, 77}, {4, 3, 1, 76}, {4, 4, 4, 74}, {5, 0, 2, 79}, {5, 2, 2, 82},
    {5, 4, 4, 86}, {6, 0, 2, 84}, {6, 2, 2, 82}, {6, 4, 2, 81}, {6, 6, 2, 79}, {7, 0, 4, 76},
    {7, 4, 2, 73}, {7, 6, 2, 76},
};

// A stereo echo that runs over the loop twice, so its tail at the end feeds the start.
void echo(Buffer &music, std::int64_t delay, double feedback, double mix)
{
    const auto n = std::int64_t(music.size());
    std::vector<float> wetL(music.size(), 0.f), wetR(music.size(), 0.f);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int64_t i = 0; i < n; ++i) {
            const std::size_t from = std::size_t(((i - delay) % n + n) % n);
            // Ping-pong: each side is fed by the other.
            wetL[std::size_t(i)] = float(music.right[from] * mix + wetR[from] * feedback);
            wetR[std::size_t(i)] = float(music.left[from] * mix + wetL[from] * feedback);
        }
    }
    for (std::size_t i = 0; i < music.size(); ++i) {
        music.left[i] += wetL[i];
        music.right[i] += wetR[i];
    }
}

Buffer battleLoop()
{
    Buffer music(std::size_t(bar * bars), true);
    std::uint32_t seed = 1;
    for (int b = 0; b < bars; ++b) {
        const int section =
            b / 8; // 0: strings and harp, 1: the tune, 2: the tune varied, drums full
        const Chord &chord = progression[std::size_t(b % 8)];
        const std::int64_t at = std::int64_t(b) * bar;

        for (std::size_t k = 0; k < chord.tones.size(); ++k)
            pad(music, at, 4.0 * 60 / bpm, chord.tones[k] - 12, 0.055, 0.3 + 0.2 * double(k));

        // Bass: the root on 1, the and of 1, 3 and the and of 4.
        for (int eighth : {0, 1, 4, 7})
            bass(music, at + eighth * beat / 2, eighth == 0 ? 0.6 : 0.3, chord.root, 0.28);

        // Harp arpeggio in eighths over the chord, rising then falling.
        const std::array<int, 8> pattern{0, 1, 2, 3, 2, 1, 2, 1};
        for (int e = 0; e < 8; ++e) {
            const int step = pattern[std::size_t(e)];
            const int midi = step == 3 ? chord.tones[0] + 12 : chord.tones[std::size_t(step)];
            harp(music, at + e * beat / 2, midi, section == 0 ? 0.16 : 0.11, e % 2 ? 0.7 : 0.35,
                 seed++);
        }

        // Drums: war drum on 1 and 3 (and a pickup on the and of 4 in the last section), frame
        // drum on 2 and 4 from the second section, shaker in sixteenths.
        drum(music, at, 0.55, 55, seed++);
        drum(music, at + 2 * beat, 0.45, 55, seed++);
        if (section == 2 || b % 4 == 3)
            drum(music, at + 7 * beat / 2, 0.3, 70, seed++);
        if (section >= 1) {
            hit(music, at + beat, 0.22, 28, 0.55, 0.45, seed++);
            hit(music, at + 3 * beat, 0.22, 28, 0.55, 0.55, seed++);
        }
        for (int s = 0; s < 16; ++s) {
            const double accent = s % 4 == 2 ? 1.0 : 0.55;
            hit(music, at + s * beat / 4, (section == 0 ? 0.035 : 0.05) * accent, 70, 0.15, 0.62,
                seed++);
        }

        if (section >= 1) {
            const auto &tune = section == 1 ? tuneA : tuneB;
            for (const Note &note : tune) {
                if (note.bar != b % 8)
                    continue;
                flute(music, at + note.eighth * beat / 2, note.length * 60.0 / bpm / 2 * 0.92,
                      note.midi, 0.16, 0.45, seed++);
            }
        }
    }
    echo(music, 3 * beat / 4, 0.32, 0.22);
    return music;
}

// --- the cues ---------------------------------------------------------------------------------

Buffer cue(const std::string &name)
{
    const auto seconds = [](double s) { return std::size_t(s * rate); };
    if (name == "choose") {
        Buffer out(seconds(0.12), false);
        bell(out, 0, 0.12, 1320, 0.45, 0.5, 2.0, 0.6);
        hit(out, 0, 0.15, 120, 0.05, 0.5, 11);
        return out;
    }
    if (name == "reveal") {
        Buffer out(seconds(0.7), false);
        Noise noise(21);
        double low = 0;
        for (std::int64_t i = 0; i < std::int64_t(out.size()); ++i) {
            const double t = double(i) / rate;
            const double cutoff = 0.02 + 0.25 * t / 0.7;
            low += (noise.next() - low) * cutoff;
            out.add(i, low * std::sin(pi * t / 0.7) * 0.9, 0.5);
        }
        const std::array<int, 4> rise{74, 77, 81, 86};
        for (std::size_t k = 0; k < rise.size(); ++k)
            bell(out, std::int64_t(k * 0.09 * rate), 0.5, frequency(rise[k]), 0.22, 0.5);
        return out;
    }
    if (name == "creature") {
        Buffer out(seconds(0.55), false);
        double phase = 0;
        Noise noise(31);
        for (std::int64_t i = 0; i < std::int64_t(out.size()); ++i) {
            const double t = double(i) / rate;
            const double f =
                95 * (1.0 - 0.45 * t / 0.55) * (1.0 + 0.04 * std::sin(2 * pi * 23 * t));
            phase += 2 * pi * f / rate;
            const double saw = 2 * (phase / (2 * pi) - std::floor(phase / (2 * pi) + 0.5));
            const double env = std::min(1.0, t / 0.03) * std::exp(-t * 5);
            out.add(i, (0.5 * saw + 0.5 * std::sin(phase) + 0.15 * noise.next()) * env * 0.6, 0.5);
        }
        drum(out, 0, 0.5, 48, 32);
        return out;
    }
    if (name == "spell") {
        Buffer out(seconds(0.8), false);
        const std::array<int, 3> chord{81, 85, 88};
        for (std::size_t k = 0; k < chord.size(); ++k)
            bell(out, std::int64_t(k * 0.03 * rate), 0.75, frequency(chord[k]), 0.18,
                 0.3 + 0.2 * double(k), 1.41, 3.0);
        for (int k = 0; k < 10; ++k)
            bell(out, std::int64_t((0.05 + 0.06 * k) * rate), 0.18, frequency(93 + (k * 5) % 12),
                 0.06, k % 2 ? 0.8 : 0.2, 2.0, 1.0);
        return out;
    }
    if (name == "heal") {
        Buffer out(seconds(0.85), false);
        const std::array<int, 4> chord{67, 71, 74, 79};
        for (std::size_t k = 0; k < chord.size(); ++k)
            pad(out, std::int64_t(k * 0.08 * rate), 0.35, chord[k], 0.13, 0.5);
        bell(out, std::int64_t(0.3 * rate), 0.5, frequency(91), 0.08, 0.5, 2.0, 0.8);
        return out;
    }
    if (name == "cancel") {
        Buffer out(seconds(0.45), false);
        for (int k = 0; k < 2; ++k) {
            const double f = frequency(k == 0 ? 62 : 55);
            const std::int64_t at = std::int64_t(k * 0.16 * rate);
            for (std::int64_t i = 0; i < std::int64_t(0.2 * rate); ++i) {
                const double t = double(i) / rate;
                const double square = std::sin(2 * pi * f * t) > 0 ? 1.0 : -1.0;
                const double env = std::min(1.0, t / 0.005) * std::exp(-t * 12);
                out.add(at + i, (0.35 * square + 0.4 * std::sin(2 * pi * f * 1.06 * t)) * env * 0.5,
                        0.5);
            }
        }
        return out;
    }
    if (name == "win") {
        Buffer out(seconds(1.7), false);
        const std::array<int, 4> fanfare{62, 66, 69, 74};
        for (std::size_t k = 0; k < fanfare.size(); ++k) {
            const double length = k + 1 == fanfare.size() ? 0.9 : 0.14;
            flute(out, std::int64_t(k * 0.15 * rate), length, fanfare[k], 0.28, 0.5, 41 + k);
            flute(out, std::int64_t(k * 0.15 * rate), length, fanfare[k] - 12, 0.12, 0.5, 51 + k);
        }
        pad(out, std::int64_t(0.45 * rate), 0.7, 62, 0.12, 0.35);
        pad(out, std::int64_t(0.45 * rate), 0.7, 66, 0.12, 0.65);
        drum(out, std::int64_t(0.45 * rate), 0.5, 60, 61);
        return out;
    }
    if (name == "loss") {
        Buffer out(seconds(1.9), false);
        const std::array<int, 4> fall{69, 65, 62, 61};
        for (std::size_t k = 0; k < fall.size(); ++k) {
            const double length = k + 1 == fall.size() ? 0.8 : 0.3;
            flute(out, std::int64_t(k * 0.33 * rate), length, fall[k], 0.24, 0.5, 71 + k);
        }
        pad(out, 0, 1.1, 50, 0.12, 0.5);
        pad(out, 0, 1.1, 53, 0.1, 0.5);
        drum(out, std::int64_t(0.99 * rate), 0.45, 45, 81);
        return out;
    }
    throw std::invalid_argument("no cue named " + name);
}

// --- writing ----------------------------------------------------------------------------------

// Scales the buffer so its loudest sample sits at peak.
void normalise(Buffer &buffer, double peak)
{
    float loudest = 0;
    for (std::size_t i = 0; i < buffer.size(); ++i)
        loudest = std::max({loudest, std::abs(buffer.left[i]), std::abs(buffer.right[i])});
    if (loudest <= 0)
        return;
    const float scale = float(peak / loudest);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer.left[i] *= scale;
        buffer.right[i] *= scale;
    }
}

void writeFile(const std::filesystem::path &path, const std::vector<unsigned char> &bytes)
{
    std::filesystem::create_directories(path.parent_path());
    const auto temporary = path.string() + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        if (!file)
            throw std::runtime_error("cannot write " + temporary);
    }
    std::filesystem::rename(temporary, path);
}

// 16-bit mono PCM WAV of the buffer's mid signal.
std::vector<unsigned char> wav(const Buffer &buffer)
{
    std::vector<unsigned char> bytes;
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back((unsigned char)((value >> (8 * i)) & 0xff));
    };
    const auto tag = [&](const char *text) { bytes.insert(bytes.end(), text, text + 4); };
    const auto dataSize = std::uint32_t(buffer.size() * 2);
    tag("RIFF");
    put(36 + dataSize, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(dataSize, 4);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // Fade the last 5 ms so a cue never ends in a click.
        const double tail = double(buffer.size() - i) / (0.005 * rate);
        const double v = 0.5 * (buffer.left[i] + buffer.right[i]) * std::min(1.0, tail);
        const auto sample = std::int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
        put(std::uint16_t(sample), 2);
    }
    return bytes;
}

// Ogg Vorbis (quality 0.4, about 128 kbit/s) of the stereo buffer, through libvorbis.
std::vector<unsigned char> oggVorbis(const Buffer &buffer, const char *title)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, rate, 0.4f) != 0)
        throw std::runtime_error("the Vorbis encoder refused its settings");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", title);
    vorbis_comment_add_tag(&comment, "ARTIST", "Vorn Ostle");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x566f524e); // a fixed serial number keeps the bytes the same

    std::vector<unsigned char> bytes;
    ogg_page page;
    const auto takePage = [&] {
        bytes.insert(bytes.end(), page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    while (ogg_stream_flush(&stream, &page) != 0)
        takePage();

    constexpr std::size_t chunk = 4096;
    std::size_t done = 0;
    bool ended = false;
    while (!ended) {
        const std::size_t count = std::min(chunk, buffer.size() - done);
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float **channels = vorbis_analysis_buffer(&dsp, int(count));
            std::copy_n(buffer.left.data() + done, count, channels[0]);
            std::copy_n(buffer.right.data() + done, count, channels[1]);
            vorbis_analysis_wrote(&dsp, int(count));
            done += count;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    takePage();
                    if (ogg_page_eos(&page))
                        ended = true;
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    std::filesystem::path out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = argv[++i];
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: vorn-audiogen --out DIR\n");
        return 2;
    }
    try {
        Buffer music = battleLoop();
        normalise(music, 0.7);
        writeFile(out / "music" / "battle-loop.ogg", oggVorbis(music, "Battle"));
        for (const char *name :
             {"choose", "reveal", "creature", "spell", "heal", "cancel", "win", "loss"}) {
            Buffer sound = cue(name);
            normalise(sound, 0.8);
            writeFile(out / "sfx" / (std::string(name) + ".wav"), wav(sound));
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "vorn-audiogen: %s\n", error.what());
        return 1;
    }
    return 0;
}
