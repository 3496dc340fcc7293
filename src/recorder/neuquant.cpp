/*
 * Learns a palette of 2 to 256 colours from a picture and maps pixels to it. The constructor
 * spreads the neurons along the grey line, `learn` pulls them towards sampled pixels, and the
 * values are then scaled back to 0..255 before `build_index` sorts a copy by green. For each
 * sample `contest` picks a neuron, `alter_single` moves it and `alter_neighbours` drags along
 * those beside it, less with distance. Learning works in integer fixed point. `palette` and
 * `index_of` both use the original neuron numbers, so an index fits the palette.
 */
#include "recorder/neuquant.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace kivo::recorder {
namespace {

constexpr int kCycles = 100;           // learning cycles
constexpr int kNetBiasShift = 4;       // colour values are scaled by 16 while learning
constexpr int kIntBiasShift = 16;      // bias and frequency are fixed point with 16 bits
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr int kBeta = kIntBias >> kBetaShift;                        // 1/1024
// With both shifts at 10 this is 65536, while `kBeta` is 64.
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);  // beta * gamma
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusBias = 1 << kRadiusBiasShift;
constexpr int kRadiusDecrease = 30;  // the radius shrinks by 1/30 each cycle
constexpr int kAlphaBiasShift = 10;
constexpr int kInitialAlpha = 1 << kAlphaBiasShift;
constexpr int kRadBiasShift = 8;
constexpr int kRadBias = 1 << kRadBiasShift;
// Full strength for a neighbour, 262,144. Times the largest scaled difference, 4080, it is about
// 1.07 billion, which still fits an `int`.
constexpr int kAlphaRadBias = 1 << (kAlphaBiasShift + kRadBiasShift);
// Steps through the picture are primes near 500 so that no picture length is
// a multiple of all of them and the sample covers the picture evenly.
constexpr std::size_t kPrimes[] = {499, 491, 487, 503};
constexpr std::size_t kChannels = 4;
constexpr std::size_t kMinPictureBytes = kChannels * 503;

}  // namespace

NeuQuant::NeuQuant(std::span<const std::uint8_t> pixels, int sample_factor, int colours)
    : size_(std::clamp(colours, 2, 256)) {
    network_.resize(std::size_t(size_));
    bias_.assign(std::size_t(size_), 0);
    freq_.assign(std::size_t(size_), kIntBias / size_);
    for (int i = 0; i < size_; ++i) {
        // Neuron 128 of 256 starts at 2048 in all four channels, which is 128 once scaled back.
        const int v = (i << (kNetBiasShift + 8)) / size_;
        network_[std::size_t(i)] = {v, v, v, v};
    }
    // Trailing bytes that make no whole pixel are cut off, so `learn` can read four bytes at each
    // position.
    learn(pixels.first(pixels.size() / kChannels * kChannels), std::clamp(sample_factor, 1, 30));
    // Back to 0..255, rounded.
    for (Neuron& n : network_)
        for (int& c : n) c = std::clamp((c + (1 << (kNetBiasShift - 1))) >> kNetBiasShift, 0, 255);
    build_index();
}

void NeuQuant::learn(std::span<const std::uint8_t> pixels, int sample_factor) {
    const std::size_t length = pixels.size();
    if (length == 0) return;
    // 1920 x 1080 with a factor of 10 gives 207,360 samples and a `delta` of 2073, so the strength
    // and the radius shrink 100 times.
    const std::size_t samples = std::max<std::size_t>(length / (kChannels * std::size_t(sample_factor)), 1);
    const std::size_t delta = std::max<std::size_t>(samples / kCycles, 1);
    const int alpha_decrease = 30 + (sample_factor - 1) / 3;
    std::size_t step = kChannels * kPrimes[3];
    if (length < kMinPictureBytes) step = kChannels;
    else
        for (std::size_t prime : kPrimes)
            if (length % (kChannels * prime) != 0) {
                // The step is in bytes. As the prime does not divide the number of pixels, the
                // walk meets each pixel once before it repeats any.
                step = kChannels * prime;
                break;
            }

    int alpha = kInitialAlpha;
    int radius = (size_ >> 3) * kRadiusBias;
    // Reads `alpha` by reference, so it must run again after each change of `alpha` or the radius.
    // Strength falls with the square of the distance: at radius 32, a neighbour 16 away gets
    // 192/256 of `alpha`.
    auto set_radius_power = [&](int rad) {
        radius_power_.assign(std::size_t(std::max(rad, 1)), 0);
        for (int i = 0; i < rad; ++i)
            radius_power_[std::size_t(i)] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
    };
    int rad = radius >> kRadiusBiasShift;
    // A radius of 1 reaches no neighbour, so it counts as 0. Networks of fewer than 16 neurons
    // therefore start at 0 and move only the chosen neuron.
    if (rad <= 1) rad = 0;
    set_radius_power(rad);

    std::size_t pos = 0;
    for (std::size_t i = 0; i < samples;) {
        const std::uint8_t* p = &pixels[pos];
        const Neuron pixel{p[0] << kNetBiasShift, p[1] << kNetBiasShift, p[2] << kNetBiasShift, p[3] << kNetBiasShift};
        const int j = contest(pixel);
        alter_single(alpha, j, pixel);
        if (rad) alter_neighbours(rad, j, pixel);
        pos += step;
        while (pos >= length) pos -= length;
        if (++i % delta == 0) {
            // Shrinking lets early samples spread the network and late ones only refine it. With a
            // factor of 10, `alpha` first goes from 1024 to 993; with 256 neurons the radius goes
            // from 32 to 30.
            alpha -= alpha / alpha_decrease;
            radius -= radius / kRadiusDecrease;
            rad = radius >> kRadiusBiasShift;
            if (rad <= 1) rad = 0;
            set_radius_power(rad);
        }
    }
}

// Finds the closest neuron (least city-block distance) and, with a bias
// against neurons that win too often, the one that learns; moves the
// frequencies and biases towards fairness.
int NeuQuant::contest(const Neuron& pixel) {
    int best = std::numeric_limits<int>::max(), best_biased = best;
    int best_pos = 0, best_biased_pos = 0;
    for (int i = 0; i < size_; ++i) {
        const Neuron& n = network_[std::size_t(i)];
        const int dist = std::abs(n[0] - pixel[0]) + std::abs(n[1] - pixel[1]) + std::abs(n[2] - pixel[2]) +
                         std::abs(n[3] - pixel[3]);
        if (dist < best) {
            best = dist;
            best_pos = i;
        }
        // The shift brings the 16-bit bias down to the 4-bit scale of colours: a bias of 65536
        // makes a neuron look 16 nearer, one colour level.
        const int biased = dist - (bias_[std::size_t(i)] >> (kIntBiasShift - kNetBiasShift));
        if (biased < best_biased) {
            best_biased = biased;
            best_biased_pos = i;
        }
        // Every neuron's frequency decays by 1/1024 and its bias grows in return: at 2048 it loses
        // 2 and gains 2048 of bias.
        const int beta_freq = freq_[std::size_t(i)] >> kBetaShift;
        freq_[std::size_t(i)] -= beta_freq;
        bias_[std::size_t(i)] += beta_freq << kGammaShift;
    }
    // The closest neuron pays for its win, though the one returned to learn may be another.
    freq_[std::size_t(best_pos)] += kBeta;
    bias_[std::size_t(best_pos)] -= kBetaGamma;
    return best_biased_pos;
}

void NeuQuant::alter_single(int alpha, int i, const Neuron& pixel) {
    Neuron& n = network_[std::size_t(i)];
    // At the initial `alpha` of 1024 the neuron lands right on the pixel; later it covers only a
    // part of the way.
    for (std::size_t c = 0; c < kChannels; ++c) n[c] -= (alpha * (n[c] - pixel[c])) / kInitialAlpha;
}

void NeuQuant::alter_neighbours(int radius, int i, const Neuron& pixel) {
    const int lo = std::max(i - radius, -1), hi = std::min(i + radius, size_);
    // Both bounds are exclusive, and `m` starts at 1 because `alter_single` has moved the neuron
    // itself. Radius 4 around neuron 10 touches 11 and 9, then 12 and 8, then 13 and 7; at an end
    // of the network one side stops early.
    int j = i + 1, k = i - 1, m = 1;
    while (j < hi || k > lo) {
        const int a = radius_power_[std::size_t(m++)];
        auto pull = [&](Neuron& n) {
            for (std::size_t c = 0; c < kChannels; ++c) n[c] -= (a * (n[c] - pixel[c])) / kAlphaRadBias;
        };
        if (j < hi) pull(network_[std::size_t(j++)]);
        if (k > lo) pull(network_[std::size_t(k--)]);
    }
}

void NeuQuant::build_index() {
    std::vector<std::uint8_t> order(static_cast<std::size_t>(size_));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint8_t a, std::uint8_t b) { return network_[a][1] < network_[b][1]; });
    original_ = order;
    sorted_.clear();
    for (std::uint8_t o : order) sorted_.push_back(network_[o]);
    // green_start_[g]: the first sorted neuron whose green is at least g.
    std::size_t s = 0;
    // `s` never goes back, as the greens are sorted, so one pass fills the whole table.
    for (int g = 0; g < 256; ++g) {
        while (s < sorted_.size() && sorted_[s][1] < g) ++s;
        green_start_[std::size_t(g)] = int(std::min(s, sorted_.size() - 1));
    }
}

std::vector<Rgb8> NeuQuant::palette() const {
    std::vector<Rgb8> colours;
    // Alpha takes part in learning but is left out here.
    for (const Neuron& n : network_) colours.push_back({std::uint8_t(n[0]), std::uint8_t(n[1]), std::uint8_t(n[2])});
    return colours;
}

// Searches outwards from the pixel's green value; a neuron whose green alone
// is already farther than the best so far ends that direction.
std::uint8_t NeuQuant::index_of(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) const {
    const int n = int(sorted_.size());
    int best = std::numeric_limits<int>::max(), best_pos = 0;
    int up = green_start_[g], down = up - 1;
    while (up < n || down >= 0) {
        if (up < n) {
            const Neuron& p = sorted_[std::size_t(up)];
            int dist = p[1] - g;
            if (dist >= best) up = n;
            else {
                dist += std::abs(p[0] - r) + std::abs(p[2] - b) + std::abs(p[3] - a);
                if (dist < best) {
                    best = dist;
                    best_pos = up;
                }
                ++up;
            }
        }
        if (down >= 0) {
            const Neuron& p = sorted_[std::size_t(down)];
            int dist = g - p[1];
            // Greens only fall in this direction: with `g` 100 and a best of 12, a green of 88 or
            // less can't do better.
            if (dist >= best) down = -1;
            else {
                dist += std::abs(p[0] - r) + std::abs(p[2] - b) + std::abs(p[3] - a);
                if (dist < best) {
                    best = dist;
                    best_pos = down;
                }
                --down;
            }
        }
    }
    // From the place in green order back to the neuron's number in the palette.
    return original_[std::size_t(best_pos)];
}

}  // namespace kivo::recorder
