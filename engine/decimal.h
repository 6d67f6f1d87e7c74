#pragma once
// The one number type of the calculator: a 34-digit decimal computed in one
// process-wide context (digits 34, emax 6144, emin -6143, round half up, no
// traps, clamp 1), so every value is one that a decimal128 can hold. A value is
// kept in 16 bytes (a tape holds millions) and widened to a decNumber for each
// operation.

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
#include <decNumber.h>
}

#if DECNUMDIGITS < 34
#error "DECNUMDIGITS must be 34 (set by the sumvelle_engine target)"
#endif

namespace sv {

// How a DecimalValue lays out its bits; read by decimal.cpp and PackedDecimal.
namespace decimal_bits {
inline constexpr int kExpBits = 14;
inline constexpr int kHighBits = 49;  // coefficient bits held in hi_, below the code
inline constexpr uint64_t kHighMask = (uint64_t{1} << kHighBits) - 1;
inline constexpr uint64_t kExpMask = (uint64_t{1} << kExpBits) - 1;
inline constexpr uint64_t kSignBit = uint64_t{1} << 63;
}  // namespace decimal_bits

class DecimalValue {
public:
    DecimalValue() = default;  // zero

    // decNumber's string conversion in the shared context; malformed text gives NaN.
    static DecimalValue FromAscii(std::string_view ascii);
    static DecimalValue FromInt(int32_t v);

    // decNumber's to-string form: "150.00", "NaN", "Infinity", "1.23E-7".
    std::string ToAscii() const;

    bool IsNaN() const;
    bool IsInfinite() const;
    bool IsZero() const;
    bool IsNegative() const;  // the sign bit, also for -0
    bool IsFinite() const { return !IsNaN() && !IsInfinite(); }
    int Exponent() const;
    // The coefficient of a finite value when it fits 64 bits (every amount a tape
    // usually shows); false otherwise.
    bool SmallCoefficient(uint64_t& out) const;
    int32_t ToInt32() const;  // rounded half up; 0 for NaN, clamped for huge values
    double ToDouble() const;  // via text; NaN and infinities map to their doubles

    DecimalValue Add(const DecimalValue& r) const;
    DecimalValue Subtract(const DecimalValue& r) const;  // a NaN right operand is passed on
    DecimalValue Multiply(const DecimalValue& r) const;
    DecimalValue Divide(const DecimalValue& r) const;
    DecimalValue Power(const DecimalValue& r) const;
    DecimalValue SquareRoot() const;
    DecimalValue Exp() const;
    DecimalValue Abs() const;     // sign cleared; NaN stays NaN
    DecimalValue Negate() const;  // multiplication by -1
    DecimalValue Rescale(int exponent) const;  // NaN when it needs more than 34 digits

    // Same sign, coefficient and exponent (1.0 and 1.00 differ).
    bool Identical(const DecimalValue& other) const;
    // Numeric comparison; false when either is NaN.
    bool NumericEquals(const DecimalValue& other) const;

    // Exact both ways for every number of the shared context.
    static DecimalValue FromNumber(const decNumber& n);
    void ToNumber(decNumber* out) const;

private:
    friend DecimalValue ParseNumber(std::u16string_view text, char16_t decimalSeparator);
    friend class PackedDecimal;

    // The value of a finite number whose coefficient fits 64 bits; the exponent
    // must lie inside the context's range.
    static DecimalValue FromParts(bool negative, uint64_t coefficient, int exponent);
    // Coefficient and exponent of an operand the direct ways (decimal.cpp) take.
    bool Direct(uint64_t& coefficient, int& exponent) const;

    // lo_: coefficient bits 0..63. hi_: coefficient bits 64..112 (49), then the
    // exponent code (14 bits, see decimal.cpp), then the sign. All zero is +0.
    uint64_t lo_ = 0;
    uint64_t hi_ = 0;
};
static_assert(sizeof(DecimalValue) == 16);

// A value in 8 bytes, for the millions of tokens of a big tape: a coefficient
// below 2^48 (every amount a tape usually holds) is kept in place with the sign
// and the exponent code; any other value on the heap. Bit 0 tells the forms
// apart (a heap pointer is aligned); all bits clear is +0.
class PackedDecimal {
public:
    PackedDecimal() = default;
    PackedDecimal(const DecimalValue& v) : bits_(Pack(v)) {}
    PackedDecimal(const PackedDecimal& o) : bits_(o.OnHeap() ? Pack(o.Get()) : o.bits_) {}
    PackedDecimal(PackedDecimal&& o) noexcept : bits_(o.bits_) { o.bits_ = 0; }
    PackedDecimal& operator=(const PackedDecimal& o) {
        if (this != &o) Reset(o.OnHeap() ? Pack(o.Get()) : o.bits_);
        return *this;
    }
    PackedDecimal& operator=(PackedDecimal&& o) noexcept {
        if (this != &o) {
            Reset(o.bits_);
            o.bits_ = 0;
        }
        return *this;
    }
    PackedDecimal& operator=(const DecimalValue& v) {
        Reset(Pack(v));
        return *this;
    }
    ~PackedDecimal() {
        if (OnHeap()) delete reinterpret_cast<DecimalValue*>(bits_);
    }

    DecimalValue Get() const {
        using namespace decimal_bits;
        if (OnHeap()) return *reinterpret_cast<const DecimalValue*>(bits_);
        DecimalValue v;
        v.lo_ = bits_ >> kCoefficientShift;
        v.hi_ = (bits_ >> 2 & kExpMask) << kHighBits | ((bits_ & 2) ? kSignBit : 0);
        return v;
    }
    operator DecimalValue() const { return Get(); }

private:
    // Bit 0 the tag, bit 1 the sign, bits 2..15 the exponent code, then the coefficient.
    static constexpr int kCoefficientShift = 2 + decimal_bits::kExpBits;
    bool OnHeap() const { return bits_ != 0 && (bits_ & 1) == 0; }
    static uint64_t Pack(const DecimalValue& v) {
        using namespace decimal_bits;
        if ((v.hi_ & kHighMask) == 0 && v.lo_ >> (64 - kCoefficientShift) == 0)
            return 1 | ((v.hi_ & kSignBit) ? 2 : 0) | (v.hi_ >> kHighBits & kExpMask) << 2 |
                   v.lo_ << kCoefficientShift;
        return reinterpret_cast<uint64_t>(new DecimalValue(v));
    }
    void Reset(uint64_t bits) {
        if (OnHeap()) delete reinterpret_cast<DecimalValue*>(bits_);
        bits_ = bits;
    }

    uint64_t bits_ = 0;
};
static_assert(sizeof(PackedDecimal) == 8);

// The shared context; InitEngine must have run (the first Tape does it).
decContext& DecimalContext();

// Process-wide set-up of the context, the constants and the function table.
// Idempotent and cheap after the first call.
void InitEngine();

// All bits clear is +0 with exponent 0, the value decNumber reads from "0".
inline const DecimalValue& ZeroValue() {
    static constexpr DecimalValue zero;
    return zero;
}
const DecimalValue& MinusOneValue();
const DecimalValue& HundredValue();
const DecimalValue& OneValue();
const DecimalValue& UndefinedValue();  // NaN, shown "?"
const DecimalValue& InfiniteValue();   // +Infinity, shown "∞"

inline constexpr char16_t kInfinityChar = u'\u221E';

// Reads number text: a leading '-', digits, the first decimal separator; '?' gives
// NaN and '∞' infinity; every other character is dropped. Empty text gives NaN.
DecimalValue ParseNumber(std::u16string_view text, char16_t decimalSeparator);

// Exactly n decimals, half up; n < 0 unchanged, n > 8 as 8; NaN when it would
// need more than 34 digits.
DecimalValue RoundToDecimals(const DecimalValue& v, int n);

// At least n decimals (0..8), never rounds; an infinite value becomes NaN.
DecimalValue PadToDecimals(const DecimalValue& v, int n);

// A finite value in plain notation without its sign: decNumber's string with the
// exponent written out (1.23E-7 -> "0.000000123", 1E+3 -> "1000", 0E+2 -> "000").
std::string PlainDigits(const DecimalValue& v);

// Tape text of a value: "?" for NaN and for values that cannot be brought to the
// decimals, "∞"/"-∞", grouping with thousandsSeparator (0 for none).
std::u16string FormatNumber(const DecimalValue& v, bool round, int decimals,
                            char16_t decimalSeparator, char16_t thousandsSeparator,
                            bool omitMinus);
// The same into out, whose room is reused (a load lays out every number).
void FormatNumber(std::u16string& out, const DecimalValue& v, bool round, int decimals,
                  char16_t decimalSeparator, char16_t thousandsSeparator, bool omitMinus);

inline bool IsNegative(const DecimalValue& v) { return v.IsNegative(); }

}  // namespace sv
