// The platform's small facilities: integer to text, the UTF-8 conversions used
// for diagnostics, assertions, exception messages, the checked cast, and the
// process-wide random generator.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <ostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Assert.h"
#include "platform/Cast.h"
#include "platform/Exceptions.h"
#include "platform/Object.h"
#include "platform/Random.h"
#include "platform/Strings.h"
#include "support/ThreadKit.h"

namespace {

using Platform::String;

// --- IntToStr ------------------------------------------------------------------

struct TIntCase {
    std::int64_t value;
    const char16_t* text;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter of a failed
// case; without it the struct would be printed as raw bytes.
void PrintTo(const TIntCase& c, std::ostream* os) { *os << c.value; }

class IntToStrTest : public testing::TestWithParam<TIntCase> {};

TEST_P(IntToStrTest, PlainDecimalWithoutLeadingZeros) {
    EXPECT_EQ(Platform::IntToStr(GetParam().value), String(GetParam().text));
}

// The ends of the range matter most: the lowest 64-bit value has no positive counterpart in 64
// bits, so a conversion that simply negates and then prints digits would go wrong there.
INSTANTIATE_TEST_SUITE_P(
    Values, IntToStrTest,
    testing::Values(TIntCase{0, u"0"}, TIntCase{7, u"7"}, TIntCase{10, u"10"}, TIntCase{19, u"19"},
                    TIntCase{-1, u"-1"}, TIntCase{-500, u"-500"},
                    TIntCase{std::numeric_limits<std::int32_t>::min(), u"-2147483648"},
                    TIntCase{std::numeric_limits<std::int64_t>::max(), u"9223372036854775807"},
                    TIntCase{std::numeric_limits<std::int64_t>::min(), u"-9223372036854775808"}));

// --- UTF-8 -----------------------------------------------------------------------

TEST(StringsTest, Utf8RoundTripKeepsTabsAndEveryPlane) {
    // One character for each UTF-8 length: the tab and ASCII take one byte, U+00C4 two, U+20AC
    // three, and U+1F600, a surrogate pair in UTF-16, four.
    const String text = u"\t\tB handles [ Request No.0 ] \u00c4\u20ac \U0001F600";
    const std::string utf8 = Platform::ToUtf8(text);
    EXPECT_EQ(utf8, "\t\tB handles [ Request No.0 ] \xC3\x84\xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(Platform::FromUtf8(utf8), text);
}

TEST(StringsTest, IllFormedInputBecomesReplacementCharacters) {
    EXPECT_EQ(Platform::ToUtf8(u"a\xD800z"), "a\xEF\xBF\xBDz");          // lone surrogate
    EXPECT_EQ(Platform::FromUtf8("a\xC3"), u"a\uFFFD");                  // cut short
    EXPECT_EQ(Platform::FromUtf8("a\x80z"), u"a\uFFFDz");                // stray continuation byte
    // These bytes would decode to U+D800. After ED only 80 to 9F may follow, so no two of them
    // belong together and each is replaced by itself, giving three marks.
    EXPECT_EQ(Platform::FromUtf8("\xED\xA0\x80"), String(u"\uFFFD\uFFFD\uFFFD"));  // an encoded surrogate
    EXPECT_EQ(Platform::FromUtf8("\xC0\x80z"), String(u"\uFFFD\uFFFDz"));             // overlong NUL
}

// --- Assertions and exceptions ------------------------------------------------------

TEST(AssertTest, FailureNamesThisFileAndLine) {
    EXPECT_NO_THROW(Platform::Assert(true, u"Assertion failure"));
    // Counts on the failing call standing exactly two lines below; anything inserted between them
    // makes the expected number wrong.
    const auto line = __LINE__ + 2;
    try {
        Platform::Assert(false, u"Assertion failure");
        FAIL() << "no exception";
    } catch (const Platform::EAssertionFailed& e) {
        // The message carries the bare file name, without the directories that the compiler's path
        // may hold.
        EXPECT_EQ(Platform::ToUtf8(e.Message()),
                  "Assertion failure (platform_misc_test.cpp, line " + std::to_string(line) + ")");
    }
}

TEST(ExceptionTest, WhatIsTheMessageInUtf8AndOSErrorCarriesTheSystemText) {
    const Platform::EListError listError(u"\u00c4rger");
    EXPECT_EQ(std::string(listError.what()), "\xC3\x84rger");

    const Platform::EOSError osError(EPERM);
    EXPECT_EQ(osError.ErrorCode(), EPERM);
    EXPECT_EQ(Platform::ToUtf8(osError.Message()), "Operation not permitted");
    EXPECT_STREQ(osError.what(), "Operation not permitted");
}

class TAnimal : public Platform::TObject {};
class TCat : public TAnimal {};
class TDog : public TAnimal {};

TEST(CastTest, CheckedCastReturnsTheObjectOrRaisesInvalidCast) {
    TCat cat;
    // The static type is the root class, so the casts below must be decided by what the object
    // really is.
    Platform::TObject* object = &cat;
    EXPECT_EQ(&Platform::CheckedCast<TCat>(object), &cat);
    EXPECT_EQ(&Platform::CheckedCast<TAnimal>(object), &cat);
    EXPECT_THROW(Platform::CheckedCast<TDog>(object), Platform::EInvalidCast);
    // Null raises as well, unlike a dynamic_cast of a pointer, which would hand null back.
    EXPECT_THROW(Platform::CheckedCast<TCat>(nullptr), Platform::EInvalidCast);
    // Cast once more to read the message. Should nothing be thrown here, this block stays silent;
    // the EXPECT_THROW above reports that case.
    try {
        Platform::CheckedCast<TDog>(object);
    } catch (const Platform::EInvalidCast& e) {
        EXPECT_STREQ(e.what(), "Invalid class typecast");
    }
}

// --- Random ---------------------------------------------------------------------------

class RandomRange : public testing::TestWithParam<std::int32_t> {};

TEST_P(RandomRange, DrawsStayWithinZeroToRangeMinusOne) {
    const std::int32_t range = GetParam();
    Platform::RandSeed(12345);  // fixed: the coverage check below cannot flake
    std::set<std::int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::int32_t r = Platform::Random(range);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, range);
        seen.insert(r);
    }
    // Full coverage is asked only of small ranges. With range 5 each value comes about 400 times
    // in 2000 draws, while with 1000 a given value is missed with a chance of about 0.999^2000, or
    // 13%.
    if (range <= 10) {
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(range)) << "some value never came";
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, RandomRange, testing::Values(1, 2, 5, 500, 1000));

TEST(RandomTest, EmptyRangeGivesZeroAndASeedFixesTheSequence) {
    EXPECT_EQ(Platform::Random(0), 0);
    EXPECT_EQ(Platform::Random(-3), 0);

    const auto draw = [] {
        std::vector<std::int32_t> v;
        for (int i = 0; i < 20; ++i) v.push_back(Platform::Random(1000));
        return v;
    };
    // The generator is shared by the whole process, so the repeat holds only while no other thread
    // draws between a seeding and its 20 draws.
    Platform::RandSeed(7);
    const auto first = draw();
    Platform::RandSeed(7);
    EXPECT_EQ(draw(), first);
}

using RandomThreadsTest = RavelinTest::TThreadTest;

TEST_F(RandomThreadsTest, SafeToDrawFromSeveralThreadsAtOnce) {
    // The thread sanitizer build turns a data race in the generator into a failure.
    std::vector<std::unique_ptr<RavelinTest::TOwnedThread>> threads;
    // The threads only count bad draws, since an ASSERT inside the lambda would leave just the
    // lambda, not the test.
    std::atomic<int> outOfRange{0};
    for (int t = 0; t < 4; ++t) {
        threads.push_back(std::make_unique<RavelinTest::TOwnedThread>([&] {
            for (int i = 0; i < 2000; ++i) {
                const std::int32_t r = Platform::Random(500);
                if (r < 0 || r >= 500) ++outOfRange;
            }
        }));
    }
    // Every thread must have ended before the count is read, so that it covers all 8000 draws.
    for (auto& t : threads) ASSERT_TRUE(t->Join());
    EXPECT_EQ(outOfRange, 0);
}

}  // namespace
