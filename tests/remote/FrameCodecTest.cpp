// The site protocol's encoder and decoder: every frame type both ways, frames cut at every
// byte, and the hostile frames that must end a session with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "remote/FrameCodec.h"

namespace {

using Remote::AppendFrame;
using Remote::Frame;
using Remote::FrameDecoder;
using Remote::FrameType;

// Takes ints because a braced list of char would reject values such as 0xFF as narrowing where
// char is signed.
std::string Wire(std::initializer_list<int> bytes) {
    std::string out;
    for (const int byte : bytes) out.push_back(static_cast<char>(byte));
    return out;
}

// A stream has to open with the greeting, so tests put this in front of the frames they mean to
// examine.
std::string Hello() {
    std::string out;
    AppendFrame(Remote::HelloFrame(), out);
    return out;
}

// The counter is an int: an unsigned char would wrap from 255 to 0 and the loop would not end.
std::string AllByteValues() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    return bytes;
}

// gtest names a case after its `what`, with every character that is not a letter or digit as '_'.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& param) {
    std::string name;
    for (const char c : std::string(param.param.what)) {
        // The cast is needed because isalnum is undefined for negative values, which a char above
        // 127 has where char is signed. "data, empty" becomes "data__empty"; names must stay
        // distinct after this, as gtest refuses duplicates within a suite.
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    }
    return name;
}

// Sets the fields the version 1 frames use. `change` and `names` keep their defaults; Holder and
// People fill them in.
Frame Make(FrameType type, std::uint32_t unit, std::uint32_t value, std::string bytes) {
    Frame frame;
    frame.type = type;
    frame.unit = unit;
    frame.value = value;
    frame.bytes = std::move(bytes);
    return frame;
}

struct RoundTripCase {
    const char* what;
    Frame frame;
};

class FrameRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// The greeting and one frame are decoded with a fresh decoder for each piece size. Next is drained
// after each Feed, since one piece may complete several frames or none. At the end nothing may
// remain buffered, which shows that the encoder's length and the decoder's agree.
TEST_P(FrameRoundTrip, DecodesToTheSameFrameWhateverTheCuts) {
    const Frame& sent = GetParam().frame;
    std::string wire = Hello();
    const std::size_t helloSize = wire.size();
    AppendFrame(sent, wire);
    // Fed one byte at a time and whole: the decoder must not care where the pieces end.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, wire.size()}) {
        FrameDecoder decoder;
        std::vector<Frame> frames;
        for (std::size_t offset = 0; offset < wire.size(); offset += piece) {
            decoder.Feed(wire.data() + offset, std::min(piece, wire.size() - offset));
            while (auto frame = decoder.Next()) frames.push_back(*frame);
        }
        ASSERT_FALSE(decoder.Broken()) << decoder.Error();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].type, FrameType::Hello);
        EXPECT_EQ(frames[0].value, Remote::kProtocolVersion);
        EXPECT_EQ(frames[1].type, sent.type);
        EXPECT_EQ(frames[1].unit, sent.unit);
        EXPECT_EQ(frames[1].value, sent.value);
        EXPECT_EQ(frames[1].bytes, sent.bytes);
        EXPECT_EQ(decoder.Buffered(), 0u);
    }
    EXPECT_GT(wire.size(), helloSize);
}

// Numbers such as 0x01020304 have four different bytes, so a wrong byte order shows, and
// 0xFEDCBA98 has its top bit set, so a sign error shows. Empty names and empty data are valid
// payloads and must come back as frames, not be dropped.
INSTANTIATE_TEST_SUITE_P(
    EveryType, FrameRoundTrip,
    testing::Values(RoundTripCase{"unit present", Make(FrameType::Unit, 7, 1, "Office 3")},
                    RoundTripCase{"unit absent, Latin-1 name",
                                  Make(FrameType::Unit, 0xFFFFFFFF, 0, "B\xFCro \xA7")},
                    RoundTripCase{"unit with an empty name", Make(FrameType::Unit, 2, 1, "")},
                    RoundTripCase{"open", Make(FrameType::Open, 3, 0, "")},
                    RoundTripCase{"close", Make(FrameType::Close, 0x01020304, 0, "")},
                    RoundTripCase{"data, every byte value",
                                  Make(FrameType::Data, 1, 0, AllByteValues())},
                    RoundTripCase{"data, empty", Make(FrameType::Data, 1, 0, "")},
                    RoundTripCase{"write result", Make(FrameType::WriteResult, 1, 3, "")},
                    RoundTripCase{"state", Make(FrameType::State, 9, 1, "")},
                    RoundTripCase{"credit", Make(FrameType::Credit, 4, 0xFEDCBA98, "")},
                    RoundTripCase{"goodbye", Make(FrameType::Goodbye, 0, 0, "site shutting down")}),
    CaseName<RoundTripCase>);

// Twice the bound plus 5 bytes must give three frames: two full ones and one of 5. Each repeats
// the unit number, and joining them in order restores the data.
TEST(FrameEncoding, DataFramesAreSplitAtTheBound) {
    const std::string bytes(Remote::kMaxDataBytes * 2 + 5, '\xAA');
    std::string wire = Hello();
    Remote::AppendData(6, bytes, wire);
    FrameDecoder decoder;
    decoder.Feed(wire.data(), wire.size());
    std::string joined;
    int dataFrames = 0;
    while (auto frame = decoder.Next()) {
        // The greeting comes out of the decoder as a frame as well and must not be counted.
        if (frame->type != FrameType::Data) continue;
        ++dataFrames;
        EXPECT_EQ(frame->unit, 6u);
        joined += frame->bytes;
    }
    EXPECT_FALSE(decoder.Broken()) << decoder.Error();
    EXPECT_EQ(dataFrames, 3);
    EXPECT_EQ(joined, bytes);
}

// A frame is one type byte, a four-byte length with the highest byte first, then the payload. The
// credit frame has type 8 and length 8: four bytes of unit and four of value, where 0x1000 is 0,
// 0, 0x10, 0. The greeting's 10 bytes are eight letters and a two-byte version.
TEST(FrameEncoding, WireFormIsFixed) {
    // A far side of another build must read the same bytes: the layout is part of the protocol.
    std::string wire;
    AppendFrame(Make(FrameType::Credit, 0x01020304, 0x00001000, ""), wire);
    EXPECT_EQ(wire, Wire({8, 0, 0, 0, 8, 1, 2, 3, 4, 0, 0, 0x10, 0}));
    EXPECT_EQ(Hello(), Wire({1, 0, 0, 0, 10, 'K', 'E', 'S', 'T', 'R', 'U', 'N', 'E', 0, 1}));
}

// `reasonHas` is only a part of the expected reason, so the wording around it may change without
// touching the table.
struct HostileCase {
    const char* what;
    std::string bytes;  // after a valid greeting unless `withHello` is false
    bool withHello;
    const char* reasonHas;
};

class HostileFrames : public testing::TestWithParam<HostileCase> {};

// Valid frames ahead of the bad one, such as the greeting, are still handed out, so the loop
// drains them until the decoder breaks. Breaking also empties the buffer.
TEST_P(HostileFrames, EndTheStreamWithAReason) {
    const HostileCase& param = GetParam();
    const std::string wire = (param.withHello ? Hello() : std::string()) + param.bytes;
    FrameDecoder decoder;
    decoder.Feed(wire.data(), wire.size());
    while (decoder.Next()) {
    }
    ASSERT_TRUE(decoder.Broken());
    EXPECT_NE(decoder.Error().find(param.reasonHas), std::string::npos) << decoder.Error();
    EXPECT_EQ(decoder.Buffered(), 0u);
    // Nothing more is taken or handed out once broken.
    const std::string more = Hello();
    // Even a well-formed greeting is ignored now: being broken is final, and a new session needs a
    // new decoder.
    decoder.Feed(more.data(), more.size());
    EXPECT_FALSE(decoder.Next().has_value());
    EXPECT_EQ(decoder.Buffered(), 0u);
}

// Each row breaks one rule. "just above the bound" announces 0x00010001, or 65537 bytes, and "open
// too short" has 3 bytes where a unit number takes 4. The banner fails on its first letter, since
// 'W' is read as frame type 87. The greeting rows go without the valid greeting, except the second
// one, which needs a first.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileFrames,
    testing::Values(
        HostileCase{"unknown type", Wire({42, 0, 0, 0, 0}), true, "unknown frame type 42"},
        HostileCase{"type zero", Wire({0, 0, 0, 0, 0}), true, "unknown frame type 0"},
        // The length alone decides: no byte of the 4 GiB payload is waited for.
        HostileCase{"huge length", Wire({5, 0xFF, 0xFF, 0xFF, 0xFF}), true, "bound"},
        HostileCase{"just above the bound", Wire({5, 0, 1, 0, 1}), true, "bound"},
        HostileCase{"open too short", Wire({3, 0, 0, 0, 3, 1, 2, 3}), true, "payload of 3"},
        HostileCase{"credit too long", Wire({8, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true,
                    "payload of 9"},
        HostileCase{"state not 0 or 1", Wire({7, 0, 0, 0, 5, 0, 0, 0, 1, 2}), true, "value 2"},
        HostileCase{"write result out of range", Wire({6, 0, 0, 0, 5, 0, 0, 0, 1, 9}), true,
                    "value 9"},
        HostileCase{"unit presence out of range", Wire({2, 0, 0, 0, 5, 0, 0, 0, 1, 7}), true,
                    "presence 7"},
        HostileCase{"no greeting first", Wire({3, 0, 0, 0, 4, 0, 0, 0, 1}), false, "greeting"},
        HostileCase{"a shell's banner", "Welcome to host\r\n", false, "unknown frame type"},
        HostileCase{"wrong magic",
                    Wire({1, 0, 0, 0, 10, 'K', 'E', 'S', 'T', 'R', 'E', 'L', 'S', 0, 1}), false,
                    "does not speak"},
        HostileCase{"other version",
                    Wire({1, 0, 0, 0, 10, 'K', 'E', 'S', 'T', 'R', 'U', 'N', 'E', 0, 2}), false,
                    "version 2"},
        HostileCase{"second greeting",
                    Wire({1, 0, 0, 0, 10, 'K', 'E', 'S', 'T', 'R', 'U', 'N', 'E', 0, 1}), true,
                    "second greeting"}),
    CaseName<HostileCase>);

// Each frame is 1009 bytes: 5 of header, 4 of unit and 1000 of data. After 1000 rounds about a
// million bytes have passed through, so a decoder that kept used bytes would exceed the limit by
// the second round or soon after.
TEST(FrameDecoding, HoldsOnlyTheFrameInProgress) {
    // A long session through one decoder: the buffer never grows past one frame.
    FrameDecoder decoder;
    const std::string hello = Hello();
    decoder.Feed(hello.data(), hello.size());
    ASSERT_TRUE(decoder.Next().has_value());
    std::string frame;
    Remote::AppendData(1, std::string(1000, 'x'), frame);
    for (int round = 0; round < 1000; ++round) {
        decoder.Feed(frame.data(), frame.size());
        ASSERT_TRUE(decoder.Next().has_value());
        // One whole frame is allowed here, so a decoder may put off discarding the frame it has
        // just handed out.
        EXPECT_LE(decoder.Buffered(), frame.size());
    }
    EXPECT_FALSE(decoder.Broken());
}

// Version 2: what a session speaks is the lower of the two greetings, and the frames added in
// version 2 are frames only in a session that speaks it.
std::string HelloOf(std::uint16_t version) {
    std::string out;
    AppendFrame(Remote::HelloFrame(version), out);
    return out;
}

// Stops when no whole frame is left and also when the decoder breaks; the result does not tell
// which, so callers check Broken themselves.
std::vector<Frame> DecodeAll(FrameDecoder& decoder, const std::string& wire) {
    decoder.Feed(wire.data(), wire.size());
    std::vector<Frame> frames;
    while (auto frame = decoder.Next()) frames.push_back(*frame);
    return frames;
}

// The names travel in `names`, not in `bytes`, and `value` is unused.
Frame People(std::uint32_t unit, std::vector<std::string> names) {
    Frame frame = Make(FrameType::People, unit, 0, "");
    frame.names = std::move(names);
    return frame;
}

// The part is carried in `value`, the change in `change` and the holder's name in `bytes`.
Frame Holder(std::uint32_t unit, Remote::Part part, Remote::HolderChange change, std::string name) {
    Frame frame = Make(FrameType::Holder, unit, static_cast<std::uint32_t>(part), std::move(name));
    frame.change = static_cast<std::uint32_t>(change);
    return frame;
}

// PeerVersion keeps what the far side offered while Version is what the session uses: 2 meeting 7
// speaks 2. Version 0 is refused. Passing 1 is not the same as passing nothing: a decoder given 1
// accepts a greeting of 2 and speaks 1, whereas the default one breaks on it, as the "other
// version" case of HostileFrames requires.
TEST(VersionNegotiation, TheSessionSpeaksTheLowerOfTheTwoGreetings) {
    struct Case {
        std::uint16_t highest;
        std::uint16_t offered;
        std::uint16_t spoken;
    };
    for (const Case& c : {Case{2, 1, 1}, Case{2, 2, 2}, Case{1, 2, 1}, Case{2, 7, 2}}) {
        FrameDecoder decoder(c.highest);
        const std::vector<Frame> frames = DecodeAll(decoder, HelloOf(c.offered));
        ASSERT_FALSE(decoder.Broken()) << decoder.Error();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(decoder.PeerVersion(), c.offered);
        EXPECT_EQ(decoder.Version(), c.spoken) << c.highest << " meets " << c.offered;
    }
    FrameDecoder zero(Remote::kHighestVersion);
    DecodeAll(zero, HelloOf(0));
    EXPECT_TRUE(zero.Broken());
    // The default decoder is a version-1 side as every earlier build was.
    FrameDecoder strict;
    DecodeAll(strict, HelloOf(1));
    EXPECT_EQ(strict.Version(), 1);
}

class Version2RoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Each frame is tried twice: after a version 2 greeting, where it must survive in every field, and
// after a version 1 greeting, where it must break the stream. Both decoders can speak version 2,
// so it is the session's version that decides, not the decoder's highest.
TEST_P(Version2RoundTrip, DecodesToTheSameFrameWhateverTheCuts) {
    const Frame& sent = GetParam().frame;
    std::string wire = HelloOf(2);
    AppendFrame(sent, wire);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, wire.size()}) {
        FrameDecoder decoder(Remote::kHighestVersion);
        std::vector<Frame> frames;
        for (std::size_t offset = 0; offset < wire.size(); offset += piece) {
            decoder.Feed(wire.data() + offset, std::min(piece, wire.size() - offset));
            while (auto frame = decoder.Next()) frames.push_back(*frame);
        }
        ASSERT_FALSE(decoder.Broken()) << decoder.Error();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[1].type, sent.type);
        EXPECT_EQ(frames[1].unit, sent.unit);
        EXPECT_EQ(frames[1].value, sent.value);
        EXPECT_EQ(frames[1].change, sent.change);
        EXPECT_EQ(frames[1].bytes, sent.bytes);
        EXPECT_EQ(frames[1].names, sent.names);
    }
    // A version-1 session refuses it, as a version-1 build would.
    std::string old = HelloOf(1);
    // AppendFrame is not told the session's version and encodes the frame all the same. A sender
    // must therefore keep such frames out of a version 1 session itself.
    AppendFrame(sent, old);
    FrameDecoder decoder(Remote::kHighestVersion);
    DecodeAll(decoder, old);
    EXPECT_TRUE(decoder.Broken());
}

// The people list keeps its order, its duplicates and its empty name, so "ops" twice comes back
// twice. The refused line is an old frame type with a new value, 5, and needs version 2 just as
// the new types do.
INSTANTIATE_TEST_SUITE_P(
    EveryType, Version2RoundTrip,
    testing::Values(
        RoundTripCase{"replay, every byte value", Make(FrameType::Replay, 3, 0, AllByteValues())},
        RoundTripCase{"replay end", Make(FrameType::Replay, 3, 0, "")},
        RoundTripCase{"holding",
                      Holder(1, Remote::Part::Holding, Remote::HolderChange::Opened, "ops")},
        RoundTripCase{"taken over",
                      Holder(1, Remote::Part::Watching, Remote::HolderChange::TakenOver, "anna")},
        RoundTripCase{"nobody may write",
                      Holder(1, Remote::Part::WatchOnly, Remote::HolderChange::Nobody, "")},
        RoundTripCase{"people", People(2, {"ops", "anna", "ops", ""})},
        RoundTripCase{"nobody on it", People(2, {})},
        RoundTripCase{"take over", Make(FrameType::TakeOver, 5, 0, "")},
        RoundTripCase{"dropped", Make(FrameType::Dropped, 5, 0, "fell 1048576 bytes behind")},
        RoundTripCase{"refused line", Make(FrameType::WriteResult, 5, 5, "")}),
    CaseName<RoundTripCase>);

// The holder's length 8 is 4 for the unit, 1 for the part, 1 for the change and 2 for the name,
// which simply runs to the end of the payload. In a people frame each name follows a byte with its
// length: 4 + (1 + 1) + (1 + 2) = 9.
TEST(Version2Encoding, WireFormIsFixed) {
    std::string wire;
    AppendFrame(Holder(0x01020304, Remote::Part::Holding, Remote::HolderChange::TakenOver, "ab"),
                wire);
    EXPECT_EQ(wire, Wire({11, 0, 0, 0, 8, 1, 2, 3, 4, 2, 1, 'a', 'b'}));
    // The encoders append to the string, so it has to be emptied before the next comparison.
    wire.clear();
    AppendFrame(People(7, {"x", "yz"}), wire);
    EXPECT_EQ(wire, Wire({12, 0, 0, 0, 9, 0, 0, 0, 7, 1, 'x', 2, 'y', 'z'}));
    wire.clear();
    // AppendReplay writes the text and then a replay frame with no bytes, which marks the end.
    // Hence a payload of 6 (unit and "ab") followed by one of 4 (unit alone).
    Remote::AppendReplay(1, "ab", wire);
    EXPECT_EQ(wire, Wire({10, 0, 0, 0, 6, 0, 0, 0, 1, 'a', 'b', 10, 0, 0, 0, 4, 0, 0, 0, 1}));
    EXPECT_EQ(HelloOf(2), Wire({1, 0, 0, 0, 10, 'K', 'E', 'S', 'T', 'R', 'U', 'N', 'E', 0, 2}));
}

// Each row follows a valid version 2 greeting and must give its own reason. The long holder name
// is refused from its header alone: the length is 0x0106, or 262, and no payload follows. In the
// cut name the length byte says 5, but only two bytes are left in the payload.
TEST(Version2Decoding, RefusesBrokenFramesWithAReason) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* reasonHas;
    };
    const Case cases[] = {
        {"part out of range", Wire({11, 0, 0, 0, 6, 0, 0, 0, 1, 3, 0}), "part 3"},
        {"change out of range", Wire({11, 0, 0, 0, 6, 0, 0, 0, 1, 0, 4}), "change 4"},
        {"holder name too long", Wire({11, 0, 0, 1, 6}), "payload of 262"},
        {"people name cut", Wire({12, 0, 0, 0, 7, 0, 0, 0, 1, 5, 'a', 'b'}), "cut name"},
        {"take over with bytes", Wire({13, 0, 0, 0, 5, 0, 0, 0, 1, 0}), "payload of 5"},
        {"write result above refused", Wire({6, 0, 0, 0, 5, 0, 0, 0, 1, 6}), "value 6"},
        {"type past the last", Wire({15, 0, 0, 0, 0}), "unknown frame type 15"},
    };
    for (const Case& c : cases) {
        FrameDecoder decoder(Remote::kHighestVersion);
        DecodeAll(decoder, HelloOf(2) + c.bytes);
        ASSERT_TRUE(decoder.Broken()) << c.what;
        EXPECT_NE(decoder.Error().find(c.reasonHas), std::string::npos)
            << c.what << ": " << decoder.Error();
        EXPECT_EQ(decoder.Buffered(), 0u);
    }
    // "Refused" is no answer a version-1 session knows.
    FrameDecoder old(Remote::kHighestVersion);
    // Value 5 is accepted in Version2RoundTrip; here the greeting of 1 lowers the session's
    // version, so the same answer breaks the stream.
    DecodeAll(old, HelloOf(1) + Wire({6, 0, 0, 0, 5, 0, 0, 0, 1, 5}));
    EXPECT_TRUE(old.Broken());
}

}  // namespace
