// The input query: the keyboard's keys, the first joypad's stick and buttons,
// and the two combined.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "kit/kit.h"
#include "kit/kit_testing.h"

namespace {

constexpr int kDown = 0x01;
constexpr int kLeft = 0x02;
constexpr int kRight = 0x04;
constexpr int kUp = 0x08;
constexpr int kFire = 0x10;
constexpr int kSlow = 0x20;

int ReadPad() { return KitReadPad(kKitInputKeyboardAndPad1); }

class KitInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        KitUseHeadless(1);
        ASSERT_EQ(KitStart(), 0) << KitStartError();
        KitTestHoldKeys(0);
    }
    void TearDown() override { KitEnd(); }
};

// ---- keyboard ---------------------------------------------------------------

struct KeyCase {
    std::uint32_t keys;
    int bits;
    const char* what;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.what << " (keys 0x" << std::hex << c.keys << ", pad bits 0x" << c.bits << std::dec << ")";
}

// "up arrow" names its case UpArrow.
std::string KeyCaseName(const ::testing::TestParamInfo<KeyCase>& info) {
    std::string name;
    bool startWord = true;
    for (const char* c = info.param.what; *c != '\0'; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c))) {
            startWord = true;
            continue;
        }
        name += startWord ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        startWord = false;
    }
    return name;
}

class KitKeyTest : public KitInputTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KitKeyTest, HeldKeysGiveTheirBits) {
    KitTestHoldKeys(GetParam().keys);
    EXPECT_EQ(ReadPad(), GetParam().bits) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KitKeyTest,
    ::testing::Values(KeyCase{0, 0, "nothing held"},
                      KeyCase{kKeyDown, kDown, "down arrow"},
                      KeyCase{kKeyPad2, kDown, "keypad 2"},
                      KeyCase{kKeyLeft, kLeft, "left arrow"},
                      KeyCase{kKeyPad4, kLeft, "keypad 4"},
                      KeyCase{kKeyRight, kRight, "right arrow"},
                      KeyCase{kKeyPad6, kRight, "keypad 6"},
                      KeyCase{kKeyUp, kUp, "up arrow"},
                      KeyCase{kKeyPad8, kUp, "keypad 8"},
                      KeyCase{kKeyZ, kFire, "Z"},
                      KeyCase{kKeyX, kSlow, "X"},
                      KeyCase{kKeySpace, 0, "a key the bench does not use"},
                      KeyCase{kKeyUp | kKeyDown, kUp | kDown, "up and down together"},
                      KeyCase{kKeyLeft | kKeyPad6, kLeft | kRight, "left arrow and keypad 6"},
                      KeyCase{kKeyDown | kKeyPad2, kDown, "two keys of one bit"},
                      KeyCase{kKeyZ | kKeyX | kKeyPad8, kFire | kSlow | kUp, "fire, slow and up"},
                      KeyCase{0xFFFFFFFFu, 0x3F, "every key: only the six pad bits"}),
    KeyCaseName);

TEST_F(KitInputTest, EveryReadSeesTheKeysAsTheyAreNow) {
    KitTestHoldKeys(kKeyZ);
    EXPECT_EQ(ReadPad(), kFire);
    KitTestHoldKeys(0);
    EXPECT_EQ(ReadPad(), 0);
}

TEST(KitInputLifetimeTest, EndingTheKitReleasesHeldKeys) {
    KitUseHeadless(1);
    ASSERT_EQ(KitStart(), 0) << KitStartError();
    KitTestHoldKeys(kKeyZ | kKeyLeft);
    KitEnd();
    ASSERT_EQ(KitStart(), 0) << KitStartError();
    EXPECT_EQ(ReadPad(), 0);
    KitEnd();
}

// ---- joypad -----------------------------------------------------------------

class KitJoypadTest : public KitInputTest {
protected:
    void SetUp() override {
        KitInputTest::SetUp();
        ASSERT_EQ(KitTestAttachPad(), 0);
    }
    void TearDown() override {
        KitTestDetachPad();
        KitInputTest::TearDown();
    }
};

struct AxisCase {
    int axis;
    int raw;
    int bits;
};

void PrintTo(const AxisCase& c, std::ostream* out) {
    *out << "axis " << c.axis << " at " << c.raw << " gives pad bits 0x" << std::hex << c.bits << std::dec;
}

// Axis1AtMinus8520: the second axis pushed 8520 towards up.
std::string AxisCaseName(const ::testing::TestParamInfo<AxisCase>& info) {
    const AxisCase& c = info.param;
    return "Axis" + std::to_string(c.axis) + "At" + (c.raw < 0 ? "Minus" : "") +
           std::to_string(c.raw < 0 ? -static_cast<long>(c.raw) : c.raw);
}

class KitStickTest : public KitJoypadTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(KitStickTest, StickOutsideTheDeadZoneGivesItsDirection) {
    KitTestSetPadAxis(GetParam().axis, GetParam().raw);
    EXPECT_EQ(ReadPad(), GetParam().bits) << "axis " << GetParam().axis << " at " << GetParam().raw;
}

// A quarter of the way is 8192 of SDL's 32768 each way.
INSTANTIATE_TEST_SUITE_P(
    DeadZone, KitStickTest,
    ::testing::Values(AxisCase{0, 0, 0}, AxisCase{1, 0, 0},
                      AxisCase{0, 7864, 0}, AxisCase{0, -7864, 0},      // 24%
                      AxisCase{0, 8192, 0}, AxisCase{0, -8192, 0},      // exactly a quarter
                      AxisCase{0, 8520, kRight}, AxisCase{0, -8520, kLeft},  // 26%
                      AxisCase{0, 32767, kRight}, AxisCase{0, -32768, kLeft},
                      AxisCase{1, 7864, 0}, AxisCase{1, -7864, 0},
                      AxisCase{1, 8192, 0}, AxisCase{1, -8192, 0},
                      AxisCase{1, 8520, kDown}, AxisCase{1, -8520, kUp},
                      AxisCase{1, 32767, kDown}, AxisCase{1, -32768, kUp}),
    AxisCaseName);

TEST_F(KitJoypadTest, BothAxesTogetherGiveADiagonal) {
    KitTestSetPadAxis(0, -20000);
    KitTestSetPadAxis(1, 20000);
    EXPECT_EQ(ReadPad(), kLeft | kDown);
}

TEST_F(KitJoypadTest, StickBackAtTheCentreReadsNothing) {
    KitTestSetPadAxis(0, 32767);
    ASSERT_EQ(ReadPad(), kRight);
    KitTestSetPadAxis(0, 0);
    EXPECT_EQ(ReadPad(), 0);
}

TEST_F(KitJoypadTest, ButtonsFireAndSlow) {
    KitTestSetPadButton(0, 1);
    EXPECT_EQ(ReadPad(), kFire);
    KitTestSetPadButton(1, 1);
    EXPECT_EQ(ReadPad(), kFire | kSlow);
    KitTestSetPadButton(0, 0);
    EXPECT_EQ(ReadPad(), kSlow);
    KitTestSetPadButton(1, 0);
    EXPECT_EQ(ReadPad(), 0);
}

TEST_F(KitJoypadTest, StickAndKeysAddUp) {
    KitTestSetPadAxis(0, -32768);
    KitTestHoldKeys(kKeyRight);
    EXPECT_EQ(ReadPad(), kLeft | kRight);

    KitTestSetPadAxis(0, 0);
    KitTestSetPadAxis(1, -32768);
    KitTestHoldKeys(kKeyDown | kKeyZ);
    KitTestSetPadButton(1, 1);
    EXPECT_EQ(ReadPad(), kUp | kDown | kFire | kSlow);
}

TEST_F(KitJoypadTest, DetachedPadLeavesTheKeyboardAlone) {
    KitTestSetPadAxis(0, -32768);
    KitTestSetPadButton(0, 1);
    KitTestHoldKeys(kKeyX);
    ASSERT_EQ(ReadPad(), kLeft | kFire | kSlow);

    KitTestDetachPad();
    EXPECT_EQ(ReadPad(), kSlow);
}

TEST_F(KitJoypadTest, PadAttachedAgainIsReadAfresh) {
    KitTestSetPadAxis(0, 32767);
    ASSERT_EQ(ReadPad(), kRight);
    KitTestDetachPad();
    ASSERT_EQ(ReadPad(), 0);

    ASSERT_EQ(KitTestAttachPad(), 0);
    EXPECT_EQ(ReadPad(), 0) << "the new pad starts centred";
    KitTestSetPadButton(1, 1);
    EXPECT_EQ(ReadPad(), kSlow);
}

TEST_F(KitJoypadTest, OutOfRangeAxesAndButtonsAreHarmless) {
    KitTestSetPadAxis(2, 32767);
    KitTestSetPadAxis(-1, 32767);
    KitTestSetPadButton(2, 1);
    KitTestSetPadButton(-1, 1);
    KitTestSetPadAxis(0, 1000000);
    EXPECT_EQ(ReadPad(), kRight);
}

}  // namespace
