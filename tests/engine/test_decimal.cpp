// Number text in and out, rounding and padding, and the arithmetic helpers.
// Separators are ',' (decimal) and '.' (thousands) unless a case says otherwise.

#include <clocale>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/decimal.h"

namespace sv {
namespace {

// Encodes one UTF-16 unit at a time into one, two or three bytes, with no joining of surrogate
// pairs, so it suits the basic-plane characters used in these tests. For example U+221E becomes E2
// 88 9E: 0xE0 | 0x2, 0x80 | 0x08, 0x80 | 0x1E.
std::string Utf8(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Goes through decNumber syntax, where the decimal point is '.' whatever separators a test formats
// with. Text with a comma such as "1,5" yields NaN, which the ToInt32 test relies on.
DecimalValue D(const char* ascii) { return DecimalValue::FromAscii(ascii); }

// Comparing text rather than amounts also pins the exponent: a hundred held as 1E+2 would be equal
// in value but would fail against "100".
TEST(Decimal, ConstantsHoldTheirValues) {
    EXPECT_EQ(ZeroValue().ToAscii(), "0");
    EXPECT_EQ(MinusOneValue().ToAscii(), "-1");
    EXPECT_EQ(HundredValue().ToAscii(), "100");
    EXPECT_EQ(OneValue().ToAscii(), "1");
    EXPECT_TRUE(UndefinedValue().IsNaN());
    EXPECT_TRUE(InfiniteValue().IsInfinite());
    EXPECT_FALSE(InfiniteValue().IsNegative());
}

// The table fixes how the reader treats stray characters. The first separator becomes the decimal
// point and later ones are dropped, a minus counts only at the front, and a '?' makes the result
// undefined even after digits. Infinity comes back positive although a minus precedes it. The
// "overflow" row is a 1 with a hundred zeros: it outgrows the 34 digits but stays finite.
TEST(Decimal, ParseNumberReadsNumberText) {
    struct Case {
        const char* id;
        std::u16string_view text;
        char16_t separator;
        const char* expected;  // decNumber text of the result
    } const cases[] = {
        {"leading-minus", u"-12,5", u',', "-12.5"},
        {"later-separators-dropped", u"12,5,7", u',', "12.57"},
        {"thousands-dropped", u"1.000", u',', "1000"},
        {"point-separator", u"1,000.5", u'.', "1000.5"},
        {"trailing-zeros-kept", u"0,50", u',', "0.50"},
        {"inner-minus-dropped", u"1-2", u',', "12"},
        {"blanks-dropped", u"1 234", u',', "1234"},
        {"undefined", u"?", u',', "NaN"},
        {"undefined-stops-walk", u"12?3", u',', "NaN"},
        {"infinity", u"\u221E", u',', "Infinity"},
        {"infinity-sign-from-tokenizer", u"-\u221E", u',', "Infinity"},
        {"empty", u"", u',', "NaN"},
        {"lone-minus", u"-", u',', "NaN"},
        {"lone-separator", u",", u',', "NaN"},
        {"letters", u"abc", u',', "NaN"},
        {"negative-zero", u"-0", u',', "-0"},
        {"rounded-to-34-digits", u"99999999999999999999999999999999999", u',',
         "1.000000000000000000000000000000000E+35"},
        {"overflow", std::u16string_view(u"1000000000000000000000000000000000000000000000000000"
                                         u"0000000000000000000000000000000000000000000000000"),
         u',', "1.000000000000000000000000000000000E+100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Text is compared because the number of decimals matters: "0,50" must read as 0.50, and a
        // plain 0.5 would be equal in amount yet wrong here.
        EXPECT_EQ(ParseNumber(c.text, c.separator).ToAscii(), c.expected);
    }
}

// Covers both ends of the exponent range. 20000 nines lie far above the largest finite value, near
// 1E+6145, and become infinity. The second text is 1E-20001, far below the smallest step 1E-6176,
// so it must round to a finite zero and not turn into NaN.
TEST(Decimal, HugeDigitRunsReadWithoutFailing) {
    std::u16string digits(20000, u'9');
    EXPECT_TRUE(ParseNumber(digits, u',').IsInfinite());
    std::u16string tiny = u"0," + std::u16string(20000, u'0') + u"1";
    DecimalValue v = ParseNumber(tiny, u',');
    EXPECT_TRUE(v.IsFinite());
    EXPECT_TRUE(v.IsZero());
}

// The two helpers differ in more than rounding. Asked for more than 8 decimals, RoundToDecimals
// works as if 8 were asked, while PadToDecimals returns the value untouched; a negative count
// leaves the value alone in both. The result must fit 34 digits: 1E+33 has 34 digits already, so
// two decimals would need 36 and the answer is NaN. Infinity also gives NaN.
TEST(Decimal, RoundAndPadBringValuesToDecimals) {
    struct Case {
        const char* id;
        bool round;  // RoundToDecimals, else PadToDecimals
        const char* value;
        int n;
        const char* expected;
    } const cases[] = {
        {"round-half-up", true, "2.345", 2, "2.35"},
        {"round-half-up-negative", true, "-2.345", 2, "-2.35"},
        {"round-half-away-at-zero-decimals", true, "2.5", 0, "3"},
        {"round-negative-n-unchanged", true, "2.5", -1, "2.5"},
        {"round-above-8-as-8", true, "1.123456789", 12, "1.12345679"},
        {"round-pads", true, "5", 2, "5.00"},
        {"round-keeps-exact", true, "1.20", 2, "1.20"},
        {"round-positive-exponent", true, "2E+2", 2, "200.00"},
        {"round-infinity", true, "Infinity", 2, "NaN"},
        {"round-nan", true, "NaN", 2, "NaN"},
        {"round-too-many-digits", true, "1E+33", 2, "NaN"},
        {"pad-adds", false, "5", 2, "5.00"},
        {"pad-never-rounds", false, "1.234", 2, "1.234"},
        {"pad-positive-exponent", false, "2E+2", 2, "200.00"},
        {"pad-infinity", false, "Infinity", 2, "NaN"},
        {"pad-n-out-of-range", false, "5", 9, "5"},
        {"pad-negative-n", false, "5", -1, "5"},
        {"pad-too-many-digits", false, "1E+33", 2, "NaN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        DecimalValue v = D(c.value);
        DecimalValue r = c.round ? RoundToDecimals(v, c.n) : PadToDecimals(v, c.n);
        EXPECT_EQ(r.ToAscii(), c.expected);
    }
}

// Without rounding, the decimals count is a minimum: missing zeros are added and further non-zero
// digits stay, so 5.5 at zero decimals still shows "5,5" while 5.0 shows "5". The whole padded
// number must fit 34 digits: 1E+31 has 32 digits and takes two decimals, but a 33-digit integer
// would need 35 and prints "?". Leaving out the minus applies to finite values, as minus infinity
// keeps its sign.
TEST(Decimal, FormatNumberWritesTapeText) {
    struct Case {
        const char* id;
        const char* value;
        bool round;
        int decimals;
        bool omitMinus;
        std::u16string_view expected;
        char16_t thousands = u'.';
    } const cases[] = {
        {"grouped-all-decimals", "1234567.891", false, 2, false, u"1.234.567,891"},
        {"grouped-rounded", "1234567.891", true, 2, false, u"1.234.567,89"},
        {"padded", "5", false, 2, false, u"5,00"},
        {"padded-round", "5", true, 2, false, u"5,00"},
        {"negative", "-0.5", false, 2, false, u"-0,50"},
        {"negative-omit-minus", "-0.5", false, 2, true, u"0,50"},
        {"half-up", "2.345", true, 2, false, u"2,35"},
        {"half-up-negative", "-2.345", true, 2, false, u"-2,35"},
        {"nan", "NaN", true, 2, false, u"?"},
        {"infinity", "Infinity", false, 2, false, u"\u221E"},
        {"minus-infinity-keeps-minus", "-Infinity", false, 2, true, u"-\u221E"},
        {"zero-decimals-integer", "50", false, 0, false, u"50"},
        {"zero-decimals-trailing-zero", "5.0", false, 0, false, u"5"},
        {"zero-decimals-fraction", "5.5", false, 0, false, u"5,5"},
        {"zero-decimals-tens", "50.0", false, 0, false, u"50"},
        {"request-9-as-8", "1.123456789", true, 9, false, u"1,12345679"},
        {"tiny-negative", "-0.0000001", false, 2, false, u"-0,0000001"},
        {"tiny-plain", "1.23E-7", false, 2, false, u"0,000000123"},
        {"tiny-rounded-away", "1.23E-7", true, 2, false, u"0,00"},
        {"tiny-rounded-8", "1.23E-7", true, 8, false, u"0,00000012"},
        {"zero-at-8", "0", true, 8, false, u"0,00000000"},
        {"33-digits", "123456789012345678901234567890123", false, 2, false, u"?"},
        {"33-digits-round", "123456789012345678901234567890123", true, 2, false, u"?"},
        {"ten-to-31", "1E+31", false, 2, false,
         u"10.000.000.000.000.000.000.000.000.000.000,00"},
        {"group-1000", "1000", false, 0, false, u"1.000"},
        {"group-100", "100", false, 0, false, u"100"},
        {"group-123456", "123456", false, 0, false, u"123.456"},
        {"group-1234567", "1234567", false, 0, false, u"1.234.567"},
        {"negative-zero", "-0", false, 2, false, u"-0,00"},
        {"positive-exponent", "2E+2", false, 2, false, u"200,00"},
        {"positive-exponent-round-0", "2E+2", true, 0, false, u"200"},
        {"no-thousands", "1234567.891", false, 2, false, u"1234567,891", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Both sides are converted to UTF-8 so that a failing case prints as readable text; the
        // conversion keeps different strings different for the characters used here.
        EXPECT_EQ(Utf8(FormatNumber(D(c.value), c.round, c.decimals, u',', c.thousands, c.omitMinus)),
                  Utf8(c.expected));
    }
}

// A value with exactly the decimals shown is written straight from its digits;
// the same value with one more zero goes the general way. Both must read alike.
TEST(Decimal, FormatNumberOfExactDecimalsMatchesTheGeneralWay) {
    // The fixed seed makes the run repeatable, so a failing combination appears again on the next
    // run.
    std::mt19937_64 rng(11);
    // The 0 entry stands for no grouping, as in the "no-thousands" case above.
    const char16_t thousands[] = {0, u',', u'.', u'\''};
    for (int round = 0; round < 4000; ++round) {
        const int digits = 1 + static_cast<int>(rng() % 20);
        std::string coefficient;
        for (int i = 0; i < digits; ++i) coefficient += static_cast<char>('0' + rng() % 10);
        // Twenty digits is where a coefficient may or may not fit 64 bits, so that length is
        // pinned to the two neighbours 2^64 - 1 and 2^64 instead of random digits.
        if (digits == 20) coefficient = round % 2 ? "18446744073709551615" : "18446744073709551616";
        const int decimals = static_cast<int>(rng() % 9);
        const bool negative = rng() % 2, rounding = rng() % 2, omitMinus = rng() % 2;
        const char16_t group = thousands[rng() % 4];
        // The decimal separator must differ from the grouping character, otherwise the written
        // text would be ambiguous.
        const char16_t separator = group == u',' ? u'.' : u',';
        const std::string sign = negative ? "-" : "";
        // With coefficient 1234 and 2 decimals this is "1234E-2", or 12.34, while the longer form
        // is "12340E-3", or 12.340. Both are the same amount, and the extra zero must not show in
        // the output even when rounding is off.
        const std::string exact = sign + coefficient + "E-" + std::to_string(decimals);
        const std::string longer = sign + coefficient + "0E-" + std::to_string(decimals + 1);
        ASSERT_EQ(Utf8(FormatNumber(D(exact.c_str()), rounding, decimals, separator, group, omitMinus)),
                  Utf8(FormatNumber(D(longer.c_str()), rounding, decimals, separator, group, omitMinus)))
            << exact << " decimals " << decimals << " round " << rounding;
    }
}

// Sums, products, padding and comparisons of amounts that fit 64 bits are worked
// out directly; decNumber itself must give the same bits (the sign of a zero and
// the exponent included) and the same verdict.
TEST(Decimal, DirectArithmeticMatchesDecNumber) {
    std::mt19937_64 rng(29);
    // Mixes zeros, small amounts, values at the 64-bit limit and coefficients of up to 26 digits,
    // so that both operands of an operation may fall on different sides of the limit. The results
    // are finite by construction, which the comparison further down depends on.
    auto operand = [&rng] {
        std::string c;
        switch (rng() % 6) {
        case 0: c = "0"; break;
        case 1: c = std::to_string(rng() % 1000); break;
        case 2: c = std::to_string(rng() % 100000000); break;
        case 3: c = std::to_string(rng()); break;  // up to 2^64 - 1
        case 4: c = rng() % 2 ? "18446744073709551615" : "18446744073709551616"; break;
        default: c = std::to_string(rng()) + std::to_string(rng() % 1000000); break;  // past 64 bits
        }
        // About one operand in ten gets an exponent from -1200 to 1199, the others from -8 to 4.
        // The wide ones put operands so far apart that their digits cannot be lined up in 34
        // places.
        const int e = rng() % 10 == 0 ? static_cast<int>(rng() % 2400) - 1200 : static_cast<int>(rng() % 13) - 8;
        return D(((rng() % 2 ? "-" : "") + c + "E" + std::to_string(e)).c_str());
    };
    // Unpacks both operands, runs the decNumber function under the engine's own DecimalContext and
    // packs the result, so rounding and limits match the method under test and a difference points
    // at the direct calculation.
    auto reference = [](auto op, const DecimalValue& l, const DecimalValue& r) {
        decNumber a, b, out;
        l.ToNumber(&a);
        r.ToNumber(&b);
        op(&out, &a, &b, &DecimalContext());
        return DecimalValue::FromNumber(out);
    };
    for (int round = 0; round < 20000; ++round) {
        const DecimalValue l = operand(), r = operand();
        SCOPED_TRACE(l.ToAscii() + " and " + r.ToAscii());
        ASSERT_TRUE(l.Add(r).Identical(reference(decNumberAdd, l, r)));
        ASSERT_TRUE(l.Subtract(r).Identical(reference(decNumberSubtract, l, r)));
        ASSERT_TRUE(l.Multiply(r).Identical(reference(decNumberMultiply, l, r)));
        // Negation is checked against multiplying by -1 because that turns 0 into -0. Subtracting
        // from zero would give +0 under this rounding and would not match.
        ASSERT_TRUE(l.Negate().Identical(reference(decNumberMultiply, l, MinusOneValue())));
        // The target exponent runs from -10 to 3. It is built as a decimal because
        // decNumberRescale takes its exponent as a number; Rescale gets the same value as an int.
        const DecimalValue to = DecimalValue::FromInt(static_cast<int32_t>(rng() % 14) - 10);
        ASSERT_TRUE(l.Rescale(to.ToInt32()).Identical(reference(decNumberRescale, l, to)));
        decNumber a, b, cmp;
        l.ToNumber(&a);
        r.ToNumber(&b);
        decNumberCompare(&cmp, &a, &b, &DecimalContext());
        // The comparison yields zero for equal operands, and since neither operand can be NaN
        // here, a zero result is the complete answer.
        ASSERT_EQ(l.NumericEquals(r), decNumberIsZero(&cmp));
        // Equal amounts written with other exponents: 1.5 and 1.50.
        const DecimalValue padded = l.Rescale(l.Exponent() - static_cast<int>(rng() % 4));
        // Lowering the exponent by 0 to 3 only appends zeros, so the amount stays equal. If the
        // digits did not fit, Rescale would give NaN, which equals nothing, hence the expected
        // verdict follows padded.
        ASSERT_EQ(l.NumericEquals(padded), !padded.IsNaN());
    }
}

// Tokens keep their values packed; every value must come back with the same bits,
// also through copies and moves of either form.
TEST(Decimal, PackedValuesComeBackIdentical) {
    const char* const values[] = {
        "0",        "-0",       "0E-8",     "1E+6111",  "-9.99",         "281474976710655",
        "281474976710656", "-2.81474976710656E+14", "12345678901234567890123456789012.34",
        "1E-6176",  "NaN",      "-NaN",     "NaN123",   "sNaN",          "Infinity",
        "-Infinity",
    };
    for (const char* text : values) {
        SCOPED_TRACE(text);
        const DecimalValue v = D(text);
        PackedDecimal packed(v);
        EXPECT_TRUE(packed.Get().Identical(v));
        // Identical treats any two NaNs as the same, as the pairwise test below shows, so the text
        // is needed to catch a lost sign or payload in cases such as "-NaN" and "NaN123".
        EXPECT_EQ(packed.Get().ToAscii(), v.ToAscii());
        PackedDecimal copy(packed);
        PackedDecimal assigned;
        assigned = copy;
        // The source of the move is not read again; the checks look at the assigned copy and the
        // move target, which must each hold the value on their own.
        PackedDecimal moved(std::move(copy));
        EXPECT_TRUE(assigned.Get().Identical(v));
        EXPECT_TRUE(moved.Get().Identical(v));
        assigned = std::move(moved);
        // Self-assignment must leave the value intact; an implementation that released its old
        // contents before copying would fail here.
        assigned = assigned;
        EXPECT_TRUE(assigned.Get().Identical(v));
        // Assigns a plain zero over whatever the object held, so nothing of the earlier value, for
        // instance a NaN payload or a 34-digit coefficient, may remain.
        assigned = ZeroValue();
        EXPECT_TRUE(assigned.Get().Identical(ZeroValue()));
    }
    EXPECT_TRUE(PackedDecimal().Get().Identical(ZeroValue()));
}

// Half up means away from zero, so -2.5 gives -3 and not -2. Values outside the int32_t range,
// infinity included, stop at the nearest limit, and NaN becomes 0, so callers get a defined
// integer for any of these inputs.
TEST(Decimal, ToInt32RoundsHalfUpAndClamps) {
    struct Case {
        const char* value;
        int32_t expected;
    } const cases[] = {
        {"2.5", 3},          {"-2.5", -3},         {"2.4", 2},
        {"2E+2", 200},       {"NaN", 0},           {"1E+20", INT32_MAX},
        {"-1E+20", INT32_MIN}, {"Infinity", INT32_MAX}, {"-0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A failed conversion just before must not leak into the next operation.
        ASSERT_TRUE(D("1,5").IsNaN());
        EXPECT_EQ(D(c.value).ToInt32(), c.expected);
    }
}

// Pins the 34-digit precision and the special results: dividing by zero and overflowing give
// infinity instead of an error, and NaN passes through. It also separates the two kinds of
// equality: 1.0 and 1.00 are numerically equal but not identical, and undefined is not numerically
// equal even to itself.
TEST(Decimal, ArithmeticIsExactDecimal) {
    EXPECT_EQ(D("0.1").Add(D("0.2")).ToAscii(), "0.3");
    EXPECT_EQ(D("1").Divide(D("3")).ToAscii(), "0.3333333333333333333333333333333333");
    EXPECT_EQ(D("2").SquareRoot().ToAscii(), "1.414213562373095048801688724209698");
    EXPECT_EQ(D("2").Power(D("10")).ToAscii(), "1024");
    EXPECT_EQ(D("5").Subtract(D("7.5")).ToAscii(), "-2.5");
    EXPECT_TRUE(D("5").Subtract(UndefinedValue()).IsNaN());
    EXPECT_TRUE(D("1").Divide(D("0")).IsInfinite());
    EXPECT_TRUE(D("9E+6144").Multiply(D("10")).IsInfinite());
    EXPECT_TRUE(UndefinedValue().Abs().IsNaN());
    EXPECT_EQ(D("-5").Abs().ToAscii(), "5");
    EXPECT_EQ(D("5").Negate().ToAscii(), "-5");
    EXPECT_TRUE(D("0").Negate().IsNegative());
    EXPECT_TRUE(D("1.0").NumericEquals(D("1.00")));
    EXPECT_FALSE(D("1.0").Identical(D("1.00")));
    EXPECT_FALSE(UndefinedValue().NumericEquals(UndefinedValue()));
}

// The values a tape stores are compact; they must come back bit for bit and
// compute exactly as a full decNumber in the same context does.
const char* const kEdgeValues[] = {
    "0", "-0", "0E+6111", "0E-6176", "-0E-6176", "0.00", "1.0", "1.00", "-1.000",
    "1E-6176", "-1E-6176", "1E-6143", "1.000000000000000000000000000000000E-6143",
    "1E+6144", "9.999999999999999999999999999999999E+6144",
    "9999999999999999999999999999999999", "-9999999999999999999999999999999999E-6176",
    "999999999999999999", "1000000000000000000", "1000000000000000001",
    "18446744073709551616", "5192296858534827628530496329220095", "123.45", "-0.000001",
    "123456789012345678901234567890123456", "1E+6200", "1E-6200", "-1E+7000",
    "NaN", "-NaN", "NaN123", "sNaN", "sNaN7", "Infinity", "-Infinity",
};

// The base defaults are overwritten to give 34 digits and half-up rounding. Traps must be 0, since
// a trapped condition raises a signal instead of returning NaN or infinity. With clamp set, large
// exponents are folded down to 6111 by adding zeros: 1E+6144 is held as a 34-digit coefficient
// with exponent 6111. The low end reaches -6143 - 33 = -6176.
decContext ReferenceContext() {
    decContext ctx;
    decContextDefault(&ctx, DEC_INIT_BASE);
    ctx.digits = 34;
    ctx.emax = 6144;
    ctx.emin = -6143;
    ctx.round = DEC_ROUND_HALF_UP;
    ctx.traps = 0;
    ctx.clamp = 1;
    return ctx;
}

std::string Text(const decNumber& n) {
    // The extra room beyond the digits holds the sign, the point, the exponent and the terminating
    // zero.
    char buf[DECNUMDIGITS + 16];
    decNumberToString(&n, buf);
    return buf;
}

// Reading already applies the context, so the out-of-range edge values arrive changed: 1E+6200 is
// infinity, 1E-6200 is a zero, and the 36-digit integer is rounded to 34 digits. The tests then
// compare against that result, not against the literal text.
decNumber Reference(const char* s) {
    decContext ctx = ReferenceContext();
    decNumber n;
    decNumberFromString(&n, s, &ctx);
    return n;
}

TEST(Decimal, CompactFormKeepsEveryValueExactly) {
    for (const char* s : kEdgeValues) {
        SCOPED_TRACE(s);
        const decNumber want = Reference(s);
        decNumber back;
        DecimalValue::FromNumber(want).ToNumber(&back);
        EXPECT_EQ(Text(back), Text(want));
        // Digit count and flag bits are checked besides the text, so that the unpacked number has
        // the same internal shape and not just the same spelling.
        EXPECT_EQ(back.digits, want.digits);
        EXPECT_EQ(back.bits, want.bits);
        // The exponent has no meaning for NaN and infinity, so a difference there is not an error.
        if (!decNumberIsNaN(&want) && !decNumberIsInfinite(&want)) {
            EXPECT_EQ(back.exponent, want.exponent);
        }
        const DecimalValue v = DecimalValue::FromAscii(s);
        EXPECT_EQ(v.ToAscii(), Text(want));
        EXPECT_EQ(v.IsNaN(), decNumberIsNaN(&want) != 0);
        EXPECT_EQ(v.IsInfinite(), decNumberIsInfinite(&want) != 0);
        EXPECT_EQ(v.IsZero(), decNumberIsZero(&want) != 0);
        EXPECT_EQ(v.IsNegative(), decNumberIsNegative(&want) != 0);
        if (v.IsFinite()) {
            EXPECT_EQ(v.Exponent(), want.exponent);
        }
    }
}

// Equal bits and equal zeros are answered without the comparison: the answer
// stays the comparison's for every pair.
TEST(Decimal, NumericEqualsMatchesTheComparison) {
    // Goes through ordered pairs, so each value also meets itself and both operand orders are
    // tried. This covers -0 against 0, 1.0 against 1.00, and a NaN against its own copy, which
    // must be unequal.
    for (const char* ls : kEdgeValues)
        for (const char* rs : kEdgeValues) {
            const decNumber l = Reference(ls), r = Reference(rs);
            decContext ctx = ReferenceContext();
            decNumber cmp;
            decNumberCompare(&cmp, &l, &r, &ctx);
            const bool want = !decNumberIsNaN(&l) && !decNumberIsNaN(&r) && decNumberIsZero(&cmp);
            EXPECT_EQ(DecimalValue::FromAscii(ls).NumericEquals(DecimalValue::FromAscii(rs)), want) << ls << " = " << rs;
        }
}

// The zero every line and token starts from is the one a "0" reads into.
TEST(Decimal, ZeroValueIsTheZeroThatZeroReadsInto) {
    EXPECT_TRUE(ZeroValue().Identical(DecimalValue::FromAscii("0")));
    EXPECT_TRUE(ZeroValue().Identical(DecimalValue()));
    EXPECT_EQ(ZeroValue().ToAscii(), "0");
}

TEST(Decimal, CompactArithmeticMatchesFullNumbers) {
    using Op = decNumber* (*)(decNumber*, const decNumber*, const decNumber*, decContext*);
    // Pairs a decNumber function with the member function that must agree with it; the character
    // is used in failure messages.
    struct Case {
        char name;
        Op reference;
        DecimalValue (DecimalValue::*compact)(const DecimalValue&) const;
    };
    const Case ops[] = {
        {'+', decNumberAdd, &DecimalValue::Add},
        {'*', decNumberMultiply, &DecimalValue::Multiply},
        {'/', decNumberDivide, &DecimalValue::Divide},
    };
    for (const char* ls : kEdgeValues)
        for (const char* rs : kEdgeValues) {
            const decNumber l = Reference(ls), r = Reference(rs);
            const DecimalValue cl = DecimalValue::FromAscii(ls), cr = DecimalValue::FromAscii(rs);
            for (const Case& op : ops) {
                decContext ctx = ReferenceContext();
                decNumber want;
                op.reference(&want, &l, &r, &ctx);
                ASSERT_EQ((cl.*op.compact)(cr).ToAscii(), Text(want)) << ls << ' ' << op.name << ' ' << rs;
            }
            // Subtraction adds the negated operand (a NaN passes unchanged).
            decContext ctx = ReferenceContext();
            decNumber negated = r, want;
            // Flipping the sign bit turns l - r into l + (-r), including for zeros and infinities.
            // A NaN is left alone because its sign belongs to the result: flipping it would make
            // the expected text -NaN instead of NaN.
            if (!decNumberIsNaN(&r)) negated.bits ^= DECNEG;
            decNumberAdd(&want, &l, &negated, &ctx);
            ASSERT_EQ(cl.Subtract(cr).ToAscii(), Text(want)) << ls << " - " << rs;
            // States what Identical means: two NaNs match whatever their sign or payload, and
            // other values match when their text does. The text shows sign, digits and exponent,
            // so 1.0 and 1.00, or 0 and -0, count as different.
            const bool same = cl.IsNaN() || cr.IsNaN() ? cl.IsNaN() && cr.IsNaN()
                                                       : cl.ToAscii() == cr.ToAscii();
            ASSERT_EQ(cl.Identical(cr), same) << ls << " vs " << rs;
        }
    // The values are chosen to reach special outcomes as well: the root of -3 is NaN, squaring the
    // largest value overflows to infinity, and rescaling to two decimals turns 1E-6176 into 0.00
    // but makes the largest value NaN for lack of digits.
    for (const char* s : {"2", "0.5", "-3", "1E+10", "1E-6176", "9.999999999999999999999999999999999E+6144"}) {
        const decNumber n = Reference(s), two = Reference("2"), minusTwo = Reference("-2");
        decContext ctx = ReferenceContext();
        decNumber root, power, exp, rescaled;
        decNumberSquareRoot(&root, &n, &ctx);
        decNumberPower(&power, &n, &two, &ctx);
        decNumberExp(&exp, &n, &ctx);
        decNumberRescale(&rescaled, &n, &minusTwo, &ctx);
        const DecimalValue v = DecimalValue::FromAscii(s);
        EXPECT_EQ(v.SquareRoot().ToAscii(), Text(root)) << s;
        EXPECT_EQ(v.Power(D("2")).ToAscii(), Text(power)) << s;
        EXPECT_EQ(v.Exp().ToAscii(), Text(exp)) << s;
        EXPECT_EQ(v.Rescale(-2).ToAscii(), Text(rescaled)) << s;
    }
}

// Reading and writing numbers work on the compact form directly; they must give
// what going through decNumber's text conversions gives.
DecimalValue ParseThroughText(std::u16string_view text, char16_t separator) {
    // Filters the input down to text that FromAscii can read, so "-12,5,7" becomes "-12.57" and
    // "1-2" becomes "12". Characters not named in the chain, such as blanks and the thousands
    // point, fall through and are dropped.
    std::string ascii;
    bool haveSeparator = false;
    for (char16_t c : text) {
        if (c == u'-') {
            // The test is whether anything has been collected, so a separator before the minus
            // also blocks it: ",-5" becomes ".5".
            if (ascii.empty()) ascii.push_back('-');
        } else if (c >= u'0' && c <= u'9') {
            ascii.push_back(static_cast<char>(c));
        } else if (c == u'?') {
            return UndefinedValue();
        } else if (c == kInfinityChar) {
            return InfiniteValue();
        } else if (c == separator && !haveSeparator) {
            ascii.push_back('.');
            haveSeparator = true;
        }
    }
    // Nothing but a sign was collected. A lone "." or "-." is not caught here; FromAscii finds no
    // digits in it and gives NaN.
    if (ascii.empty() || ascii == "-") return UndefinedValue();
    return DecimalValue::FromAscii(ascii);
}

// Spells out the magnitude without an exponent, keeping trailing zeros. A zero keeps them too:
// 0E-8 becomes "0.00000000" and 0E+3 becomes "0000".
std::string PlainThroughText(const DecimalValue& v) {
    std::string s = v.ToAscii();
    if (!s.empty() && s[0] == '-') s.erase(0, 1);
    if (size_t e = s.find('E'); e != std::string::npos) {
        const int exp = std::atoi(s.c_str() + e + 1);
        std::string digits;
        for (size_t i = 0; i < e; ++i)
            if (s[i] != '.') digits.push_back(s[i]);
        // The exponent in the text counts from the first digit. 1.23E-7 has digits "123" and gets
        // 6 zeros after "0.", giving 0.000000123. For 1.5E+3 the digits are "15", one of them
        // already past the first place, so 3 - 1 = 2 zeros follow: 1500. The subtraction cannot go
        // below zero, because decNumber writes a positive exponent only when zeros are missing at
        // the end.
        s = exp < 0 ? "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits
                    : digits + std::string(static_cast<size_t>(exp) - (digits.size() - 1), '0');
    }
    return s;
}

TEST(Decimal, DirectReadingMatchesTextConversion) {
    std::mt19937 rng(7);
    // Zeros, commas and minus signs are repeated to make them more likely, which yields many
    // leading zeros, second separators and misplaced signs. The 'x' and the blank are characters
    // the reader must skip.
    const std::u16string alphabet = u"0000123456789,,.--?x \u221E";
    std::vector<std::u16string> texts = {u"", u"-", u",", u"-,", u"0", u"-0", u"00,000", u",5",
                                         u"5,", u"-0,00", u"1-2", u"12,3,4", u"?", u"1\u221E"};
    // The long texts straddle the limits: 34 nines fit exactly and 35 must round up to 1E+35.
    // Zeros before the first non-zero digit must not use up precision, and a non-zero digit
    // thousands of places behind must neither fail nor disturb the rounding.
    texts.push_back(std::u16string(34, u'9'));
    texts.push_back(std::u16string(35, u'9'));
    texts.push_back(u"0," + std::u16string(33, u'0') + std::u16string(34, u'7'));
    texts.push_back(u"1," + std::u16string(7000, u'0') + u"1");
    texts.push_back(u"0," + std::u16string(6200, u'0') + u"1");
    for (int i = 0; i < 20000; ++i) {
        std::u16string t;
        const int n = static_cast<int>(rng() % 45);
        for (int k = 0; k < n; ++k) {
            const char16_t c = alphabet[rng() % alphabet.size()];
            // A question mark or infinity sign ends the reading at once, so seven in eight of
            // those drawn are thrown away; otherwise long digit runs would rarely be read to their
            // end.
            if (c == u'?' || c == u'\u221E' ? rng() % 8 == 0 : true) t.push_back(c);
        }
        texts.push_back(t);
    }
    for (const std::u16string& t : texts) {
        const DecimalValue got = ParseNumber(t, u',');
        const DecimalValue want = ParseThroughText(t, u',');
        ASSERT_EQ(got.IsNaN(), want.IsNaN()) << Utf8(t);
        // Needed for undefined results: Identical accepts two NaNs with different signs, so a sign
        // taken from the text into a NaN would otherwise go unnoticed.
        ASSERT_EQ(got.IsNegative(), want.IsNegative()) << Utf8(t);
        ASSERT_TRUE(got.Identical(want)) << Utf8(t) << " got " << got.ToAscii() << " want " << want.ToAscii();
    }
}

TEST(Decimal, DirectWritingMatchesTextConversion) {
    std::mt19937 rng(11);
    std::vector<DecimalValue> values;
    for (const char* s : kEdgeValues) values.push_back(D(s));
    for (int i = 0; i < 5000; ++i) {
        std::string s = rng() % 2 ? "-" : "";
        const int digits = 1 + static_cast<int>(rng() % 34);
        for (int k = 0; k < digits; ++k) s.push_back(static_cast<char>('0' + rng() % 10));
        const int exponent = static_cast<int>(rng() % 60) - 40;
        // One value in 97 has its exponent multiplied by 150, giving -6000 to 2850, so very long
        // runs of zeros are written too; the others stay between -40 and 19.
        s += "E" + std::to_string(i % 97 == 0 ? exponent * 150 : exponent);
        values.push_back(D(s.c_str()));
    }
    for (const DecimalValue& v : values) {
        // NaN and infinity from the edge values have no digits to write out.
        if (!v.IsFinite()) continue;
        ASSERT_EQ(PlainDigits(v), PlainThroughText(v)) << v.ToAscii();
    }
}

TEST(Decimal, ToDoubleIgnoresTheCLocale) {
    EXPECT_EQ(D("0.5").ToDouble(), 0.5);
    EXPECT_TRUE(std::isinf(D("1E+6144").ToDouble()));
    EXPECT_TRUE(std::isnan(UndefinedValue().ToDouble()));
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    std::string restore = saved ? saved : "C";
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = true;
            break;
        }
    if (!comma) GTEST_SKIP() << "no comma locale installed";
    // The conversion must run while the comma locale is active: a strtod on "0.5" would stop at
    // the point there and return 0. The result is checked after the locale is put back, so the
    // rest of the run is not affected.
    const double half = D("0.5").ToDouble();
    std::setlocale(LC_NUMERIC, restore.c_str());
    EXPECT_EQ(half, 0.5);
}

}  // namespace
}  // namespace sv
