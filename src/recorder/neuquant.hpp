#pragma once
// NeuQuant colour quantisation (Anthony Dekker, 1994): a one-dimensional
// self-organising network of up to 256 neurons learns the colours of a
// sample of the pixels; each neuron becomes a palette entry. Pixels are
// RGBA, and all four channels take part in learning and in the lookup.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/color.hpp"

namespace kivo::recorder {

class NeuQuant {
public:
    // `pixels`: RGBA bytes (a multiple of 4); `sample_factor` 1..30, larger
    // examines fewer pixels; `colours` 2..256.
    NeuQuant(std::span<const std::uint8_t> pixels, int sample_factor, int colours);

    // The learnt colours in neuron order, as RGB.
    std::vector<Rgb8> palette() const;
    // The palette index of the nearest neuron.
    std::uint8_t index_of(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) const;

private:
    using Neuron = std::array<int, 4>;  // r, g, b, a scaled by 2^kNetBiasShift while learning

    void learn(std::span<const std::uint8_t> pixels, int sample_factor);
    int contest(const Neuron& pixel);
    void alter_single(int alpha, int i, const Neuron& pixel);
    void alter_neighbours(int radius, int i, const Neuron& pixel);
    void build_index();

    int size_;
    std::vector<Neuron> network_;
    std::vector<int> bias_;
    std::vector<int> freq_;
    std::vector<int> radius_power_;
    // After learning: neurons sorted by green, with their original numbers,
    // and where each green value starts in that order.
    std::vector<Neuron> sorted_;
    std::vector<std::uint8_t> original_;
    std::array<int, 256> green_start_{};
};

}  // namespace kivo::recorder
