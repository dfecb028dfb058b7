// The site-protocol frames a test has read from one peer, in order, and what they say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "remote/FrameCodec.h"

struct FrameLog {
    std::vector<Remote::Frame> frames;

    void Feed(Remote::FrameDecoder& decoder, const char* bytes, std::size_t count) {
        decoder.Feed(bytes, count);
        while (const auto frame = decoder.Next()) frames.push_back(*frame);
    }
    bool HasFrame(Remote::FrameType type, std::uint32_t value, std::size_t from = 0) const {
        for (std::size_t i = from; i < frames.size(); ++i) {
            if (frames[i].type == type && frames[i].value == value) return true;
        }
        return false;
    }
    // The bytes of every Data frame, in order.
    std::string Data() const {
        std::string all;
        for (const Remote::Frame& frame : frames) {
            if (frame.type == Remote::FrameType::Data) all += frame.bytes;
        }
        return all;
    }
};

// The first of `frames` from `from` on that `match` takes.
inline std::optional<Remote::Frame> FirstMatching(
    const std::vector<Remote::Frame>& frames,
    const std::function<bool(const Remote::Frame&)>& match, std::size_t from) {
    for (std::size_t i = from; i < frames.size(); ++i) {
        if (match(frames[i])) return frames[i];
    }
    return std::nullopt;
}
