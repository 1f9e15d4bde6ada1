#pragma once

// What a worksheet was given, kept while it is written so that the finished file can be compared with
// it. The cells themselves are not kept: their places, kinds, styles and texts go into a digest as they
// are written, and the same digest is taken again from the file. Only the numbers are kept, 8 bytes a
// numeric cell, since the file holds them as decimal texts that need not give back the same double.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

enum class CellKind : std::uint8_t { Text = 1, Number = 2, Blank = 3 };

// An order-sensitive digest of cells. The same cells in the same order give the same value; a cell
// lost, added, moved, restyled or changed in any byte of its text gives another, but for a chance of
// one in 2^64. Each step is a bijection of the state for a given input and of the input for a given
// state, so no single difference is ever lost on the way.
class CellDigest {
public:
    void cell(std::uint32_t row, std::uint16_t column, CellKind kind, std::int32_t style) {
        step((std::uint64_t{row} << 32) | (std::uint64_t{column} << 8) | static_cast<std::uint8_t>(kind));
        step(static_cast<std::uint32_t>(style));
        ++cells_;
    }

    // A text cell's text, in the bytes that the file carries once its markup is read. Taken 8 bytes at
    // a time, the last word ending with the text (it may overlap the one before); with the length
    // first, different texts always give different words.
    void text(std::string_view bytes) {
        const char* p = bytes.data();
        const std::size_t size = bytes.size();
        step(size);
        if (size >= 8) {
            std::size_t at = 0;
            for (; at + 8 <= size; at += 8) step(load<std::uint64_t>(p + at));
            if (at < size) step(load<std::uint64_t>(p + size - 8));
        } else if (size >= 4) {
            step(load<std::uint32_t>(p) | (std::uint64_t{load<std::uint32_t>(p + size - 4)} << 32));
        } else if (size > 0) {
            const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
            step(byte(0) | (byte(size / 2) << 8) | (byte(size - 1) << 16));
        }
    }

    std::uint64_t cells() const { return cells_; }
    bool operator==(const CellDigest&) const = default;

private:
    template <class Word>
    static Word load(const char* p) {
        Word word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }

    void step(std::uint64_t word) {
        state_ = std::rotl(state_ ^ (word * 0x9E3779B97F4A7C15u), 31) * 0xC2B2AE3D27D4EB4Fu;
    }

    std::uint64_t state_ = 0x243F6A8885A308D3u;
    std::uint64_t cells_ = 0;
};

// One worksheet as it was written: every cell in the digest, in the order the file holds them (rows
// from the top, cells from the left), and the value of each numeric cell in that order.
struct WrittenSheet {
    CellDigest digest;
    std::vector<double> numbers;
};
