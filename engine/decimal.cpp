#include "engine/decimal.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

namespace sv {
namespace {

decContext g_context;
DecimalValue g_constants[5];
std::atomic<bool> g_initialised{false};

enum { kMinusOne, kHundred, kOne, kUndefined, kInfinite };

DecimalValue FromCString(const char* s) {
    decContext ctx = g_context;  // status of a failed conversion must not leak
    decNumber n;
    decNumberFromString(&n, s, &ctx);
    return DecimalValue::FromNumber(n);
}

// --- the 16-byte form ---
// The coefficient (at most 34 digits < 2^113) is kept in binary; the exponent
// (-6176..6111) as its value modulo 2^14, so that all-zero bits are +0 and the
// codes between the two ends of the range are free for the special values.
static_assert(DECDPUN == 3, "unit conversion below assumes three digits per unit");

__extension__ typedef unsigned __int128 Wide;

using decimal_bits::kExpBits;
using decimal_bits::kExpMask;
using decimal_bits::kHighBits;
using decimal_bits::kHighMask;
using decimal_bits::kSignBit;
constexpr int kMinExponent = -6176;  // emin - (digits - 1)
constexpr int kMaxExponent = 6111;   // emax - (digits - 1), clamped
constexpr uint64_t kCodeInfinity = 8192;
constexpr uint64_t kCodeNaN = 8193;
constexpr uint64_t kCodeSignalingNaN = 8194;
constexpr uint64_t kE18 = 1000000000000000000ULL;

uint64_t CodeOf(uint64_t hi) { return (hi >> kHighBits) & kExpMask; }
bool IsSpecialCode(uint64_t code) {
    return code > static_cast<uint64_t>(kMaxExponent) &&
           code < (uint64_t{1} << kExpBits) + kMinExponent;
}
int ExponentOfCode(uint64_t code) {
    return code <= static_cast<uint64_t>(kMaxExponent) ? static_cast<int>(code)
                                                       : static_cast<int>(code) - (1 << kExpBits);
}

int DigitsOfUnit(unsigned u) { return u >= 100 ? 3 : u >= 10 ? 2 : 1; }

// Units (three digits each) of a coefficient of at most 18 digits; returns the count.
int PutUnits(uint64_t v, decNumberUnit* u, int minUnits) {
    int n = 0;
    do {
        u[n++] = static_cast<decNumberUnit>(v % 1000);
        v /= 1000;
    } while (v != 0 || n < minUnits);
    return n;
}

uint64_t TakeUnits(const decNumberUnit* u, int from, int to) {
    uint64_t v = 0;
    for (int i = to - 1; i >= from; --i) v = v * 1000 + u[i];
    return v;
}

// Exponents within this bound leave the direct ways far from the context's limits.
constexpr int kDirectExponent = 1000;

constexpr uint64_t kPowersOfTen[20] = {1ULL,
                                       10ULL,
                                       100ULL,
                                       1000ULL,
                                       10000ULL,
                                       100000ULL,
                                       1000000ULL,
                                       10000000ULL,
                                       100000000ULL,
                                       1000000000ULL,
                                       10000000000ULL,
                                       100000000000ULL,
                                       1000000000000ULL,
                                       10000000000000ULL,
                                       100000000000000ULL,
                                       1000000000000000ULL,
                                       10000000000000000ULL,
                                       100000000000000000ULL,
                                       1000000000000000000ULL,
                                       10000000000000000000ULL};

// c * 10^k when it still fits 64 bits.
bool ScaleUp(uint64_t& c, int k) {
    if (k == 0 || c == 0) return true;
    if (k >= 20) return false;
    return !__builtin_mul_overflow(c, kPowersOfTen[k], &c);
}

}  // namespace

DecimalValue DecimalValue::FromParts(bool negative, uint64_t coefficient, int exponent) {
    DecimalValue v;
    v.lo_ = coefficient;
    v.hi_ = ((static_cast<uint64_t>(exponent) & kExpMask) << kHighBits) | (negative ? kSignBit : 0);
    return v;
}

bool DecimalValue::Direct(uint64_t& coefficient, int& exponent) const {
    exponent = Exponent();
    return SmallCoefficient(coefficient) && std::abs(exponent) <= kDirectExponent;
}

DecimalValue DecimalValue::FromNumber(const decNumber& number) {
    const decNumber* n = &number;
    decNumber fitted;
    const bool special = (n->bits & DECSPECIAL) != 0;
    if (!special && (n->digits > 34 || n->exponent < kMinExponent || n->exponent > kMaxExponent)) {
        // Every result of the shared context fits; anything else is brought into it.
        decContext ctx = g_context;
        decNumberPlus(&fitted, n, &ctx);
        if (decNumberIsZero(&fitted) && decNumberIsNegative(n)) fitted.bits |= DECNEG;
        n = &fitted;
    }
    DecimalValue v;
    uint64_t code;
    Wide coefficient = 0;
    if (n->bits & DECINF) {
        code = kCodeInfinity;
    } else {
        const int units = (n->digits + DECDPUN - 1) / DECDPUN;
        const uint64_t low = TakeUnits(n->lsu, 0, units < 6 ? units : 6);
        const uint64_t high = units > 6 ? TakeUnits(n->lsu, 6, units) : 0;
        coefficient = static_cast<Wide>(high) * kE18 + low;
        if (n->bits & DECNAN) code = kCodeNaN;
        else if (n->bits & DECSNAN) code = kCodeSignalingNaN;
        else code = static_cast<uint64_t>(n->exponent) & kExpMask;
    }
    v.lo_ = static_cast<uint64_t>(coefficient);
    v.hi_ = (static_cast<uint64_t>(coefficient >> 64) & kHighMask) | (code << kHighBits) |
            ((n->bits & DECNEG) ? kSignBit : 0);
    return v;
}

void DecimalValue::ToNumber(decNumber* out) const {
    const uint64_t code = CodeOf(hi_);
    const uint64_t high = hi_ & kHighMask;
    int units;
    if (high == 0 && lo_ < kE18) {
        units = PutUnits(lo_, out->lsu, 1);
    } else {
        const Wide c = (static_cast<Wide>(high) << 64) | lo_;
        const uint64_t q = static_cast<uint64_t>(c / kE18);
        const uint64_t r = static_cast<uint64_t>(c - static_cast<Wide>(q) * kE18);
        units = PutUnits(r, out->lsu, 6);
        units += PutUnits(q, out->lsu + 6, 1);
    }
    out->digits = (units - 1) * DECDPUN + DigitsOfUnit(out->lsu[units - 1]);
    uint8_t bits = (hi_ & kSignBit) ? DECNEG : 0;
    out->exponent = 0;
    if (code == kCodeInfinity) bits |= DECINF;
    else if (code == kCodeNaN) bits |= DECNAN;
    else if (code == kCodeSignalingNaN) bits |= DECSNAN;
    else out->exponent = ExponentOfCode(code);
    out->bits = bits;
}

void InitEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        decContextDefault(&g_context, DEC_INIT_BASE);
        g_context.digits = 34;
        g_context.emax = 6144;
        g_context.emin = -6143;
        g_context.round = DEC_ROUND_HALF_UP;
        g_context.traps = 0;
        g_context.status = 0;
        g_context.clamp = 1;
        g_initialised = true;  // the constants below compute in it already
        g_constants[kMinusOne] = FromCString("-1");
        g_constants[kHundred] = FromCString("100");
        g_constants[kOne] = FromCString("1");
        g_constants[kUndefined] = FromCString("NaN");
        // 1000000 ^ 1000000 overflows to +Infinity in this context.
        g_constants[kInfinite] = FromCString("1000000").Power(FromCString("1000000"));
    });
}

decContext& DecimalContext() {
    // Each thread computes in its own copy (a file loads on a worker thread while
    // the window computes): the flags one operation sets must not reach another's.
    thread_local decContext context;
    thread_local bool ready = false;
    if (!ready) {
        if (!g_initialised) InitEngine();
        context = g_context;
        ready = true;
    }
    // Flags are never read by us, but some decNumber operations copy the incoming
    // status and turn the result into NaN when an old flag (say, a failed
    // conversion) is still set. Every operation starts clean.
    context.status = 0;
    return context;
}

const DecimalValue& MinusOneValue() { InitEngine(); return g_constants[kMinusOne]; }
const DecimalValue& HundredValue() { InitEngine(); return g_constants[kHundred]; }
const DecimalValue& OneValue() { InitEngine(); return g_constants[kOne]; }
const DecimalValue& UndefinedValue() { InitEngine(); return g_constants[kUndefined]; }
const DecimalValue& InfiniteValue() { InitEngine(); return g_constants[kInfinite]; }

DecimalValue DecimalValue::FromAscii(std::string_view ascii) {
    std::string s(ascii);
    decNumber n;
    decContext& ctx = DecimalContext();
    decNumberFromString(&n, s.c_str(), &ctx);
    // A malformed string sets the value to NaN with a status flag; make sure of it.
    if (s.empty()) decNumberFromString(&n, "NaN", &ctx);
    return FromNumber(n);
}

DecimalValue DecimalValue::FromInt(int32_t i) {
    decNumber n;
    decNumberFromInt32(&n, i);
    return FromNumber(n);
}

std::string DecimalValue::ToAscii() const {
    decNumber n;
    ToNumber(&n);
    char buf[DECNUMDIGITS + 16];
    decNumberToString(&n, buf);
    return buf;
}

bool DecimalValue::IsNaN() const {
    const uint64_t code = CodeOf(hi_);
    return code == kCodeNaN || code == kCodeSignalingNaN;
}
bool DecimalValue::IsInfinite() const { return CodeOf(hi_) == kCodeInfinity; }
bool DecimalValue::IsZero() const {
    return lo_ == 0 && (hi_ & kHighMask) == 0 && !IsSpecialCode(CodeOf(hi_));
}
bool DecimalValue::IsNegative() const { return (hi_ & kSignBit) != 0; }
int DecimalValue::Exponent() const {
    const uint64_t code = CodeOf(hi_);
    return IsSpecialCode(code) ? 0 : ExponentOfCode(code);
}
bool DecimalValue::SmallCoefficient(uint64_t& out) const {
    if ((hi_ & kHighMask) != 0 || IsSpecialCode(CodeOf(hi_))) return false;
    out = lo_;
    return true;
}

int32_t DecimalValue::ToInt32() const {
    if (IsNaN()) return 0;
    if (IsInfinite()) return IsNegative() ? INT32_MIN : INT32_MAX;
    decNumber n;
    ToNumber(&n);
    decContext& ctx = DecimalContext();
    decNumber integral;
    decContext work = ctx;
    decNumberToIntegralValue(&integral, &n, &work);
    decNumber limit;
    decNumberFromInt32(&limit, INT32_MAX);
    decNumber cmp;
    decNumberCompare(&cmp, &integral, &limit, &work);
    if (!decNumberIsNegative(&cmp) && !decNumberIsZero(&cmp)) return INT32_MAX;
    decNumberFromInt32(&limit, INT32_MIN);
    decNumberCompare(&cmp, &integral, &limit, &work);
    if (decNumberIsNegative(&cmp)) return INT32_MIN;
    // 2E+2 is integral but not at exponent 0, which the conversion insists on.
    if (integral.exponent > 0) {
        decNumber zero;
        decNumberZero(&zero);
        decNumberRescale(&integral, &integral, &zero, &work);
    }
    return decNumberToInt32(&integral, &work);
}

double DecimalValue::ToDouble() const {
    if (IsNaN()) return std::nan("");
    if (IsInfinite()) return IsNegative() ? -HUGE_VAL : HUGE_VAL;
    // from_chars ignores the C locale: a GUI run under a comma locale must still
    // read "0.5" as one half.
    decNumber n;
    ToNumber(&n);
    char s[DECNUMDIGITS + 16];
    decNumberToString(&n, s);
    double d = 0;
    if (std::from_chars(s, s + std::strlen(s), d).ec == std::errc::result_out_of_range) {
        const bool huge = n.exponent + n.digits - 1 > 0;
        d = huge ? HUGE_VAL : 0.0;
        if (IsNegative()) d = -d;
    }
    return d;
}

namespace {

using Binary = decNumber* (*)(decNumber*, const decNumber*, const decNumber*, decContext*);
using Unary = decNumber* (*)(decNumber*, const decNumber*, decContext*);

DecimalValue Apply(Binary f, const DecimalValue& l, const DecimalValue& r) {
    decNumber a, b, out;
    l.ToNumber(&a);
    r.ToNumber(&b);
    f(&out, &a, &b, &DecimalContext());
    return DecimalValue::FromNumber(out);
}

DecimalValue Apply(Unary f, const DecimalValue& v) {
    decNumber a, out;
    v.ToNumber(&a);
    f(&out, &a, &DecimalContext());
    return DecimalValue::FromNumber(out);
}

}  // namespace

// The direct ways below take amounts whose coefficients fit 64 bits and whose
// exact result does too: at most 20 digits, so decNumber would not round either.
// They give the very result decNumber gives (sign of zero and exponent included),
// which a test checks against it on random operands.
DecimalValue DecimalValue::Add(const DecimalValue& r) const {
    uint64_t a = 0, b = 0;
    int ea = 0, eb = 0;
    if (Direct(a, ea) && r.Direct(b, eb)) {
        // Exact sums keep the smaller exponent.
        const int e = std::min(ea, eb);
        if (ScaleUp(a, ea - e) && ScaleUp(b, eb - e)) {
            const bool na = IsNegative(), nb = r.IsNegative();
            uint64_t c = 0;
            bool negative = na;
            bool fits = true;
            if (na == nb) fits = !__builtin_add_overflow(a, b, &c);
            else if (a >= b) c = a - b;
            else {
                c = b - a;
                negative = nb;
            }
            // An exact zero sum is positive unless both operands were negative.
            if (c == 0) negative = na && nb;
            if (fits) return FromParts(negative, c, e);
        }
    }
    return Apply(decNumberAdd, *this, r);
}

DecimalValue DecimalValue::Subtract(const DecimalValue& r) const {
    if (r.IsNaN()) return Add(r);
    DecimalValue neg = r;
    neg.hi_ ^= kSignBit;
    return Add(neg);
}

DecimalValue DecimalValue::Multiply(const DecimalValue& r) const {
    uint64_t a = 0, b = 0;
    int ea = 0, eb = 0;
    if (Direct(a, ea) && r.Direct(b, eb)) {
        uint64_t c = 0;
        // The sign of a product is that of its operands, also for zero.
        if (!__builtin_mul_overflow(a, b, &c)) return FromParts(IsNegative() != r.IsNegative(), c, ea + eb);
    }
    return Apply(decNumberMultiply, *this, r);
}

DecimalValue DecimalValue::Divide(const DecimalValue& r) const {
    return Apply(decNumberDivide, *this, r);
}

DecimalValue DecimalValue::Power(const DecimalValue& r) const {
    return Apply(decNumberPower, *this, r);
}

DecimalValue DecimalValue::SquareRoot() const { return Apply(decNumberSquareRoot, *this); }

DecimalValue DecimalValue::Exp() const { return Apply(decNumberExp, *this); }

DecimalValue DecimalValue::Abs() const {
    if (IsNaN()) return *this;
    DecimalValue out = *this;
    out.hi_ &= ~kSignBit;
    return out;
}

DecimalValue DecimalValue::Negate() const { return Multiply(MinusOneValue()); }

DecimalValue DecimalValue::Rescale(int exponent) const {
    // More zeros after the point: exact, no rounding.
    uint64_t c = 0;
    int e = 0;
    if (Direct(c, e) && std::abs(exponent) <= kDirectExponent && exponent <= e && ScaleUp(c, e - exponent))
        return FromParts(IsNegative(), c, exponent);
    return Apply(decNumberRescale, *this, FromInt(exponent));
}

// The 16-byte form is canonical: one bit pattern per sign, coefficient and exponent.
bool DecimalValue::Identical(const DecimalValue& o) const {
    if (IsNaN() || o.IsNaN()) return IsNaN() && o.IsNaN();
    return lo_ == o.lo_ && hi_ == o.hi_;
}

bool DecimalValue::NumericEquals(const DecimalValue& o) const {
    if (IsNaN() || o.IsNaN()) return false;
    // One encoding per coefficient, exponent and sign: the same bits are the same
    // number, and zeros are equal whatever their exponent and sign.
    if (lo_ == o.lo_ && hi_ == o.hi_) return true;
    if (IsZero() && o.IsZero()) return true;
    uint64_t x = 0, y = 0;
    int ex = 0, ey = 0;
    if (Direct(x, ex) && o.Direct(y, ey)) {
        const int e = std::min(ex, ey);
        // Both at the smaller exponent; a coefficient too big for that differs.
        const bool fx = ScaleUp(x, ex - e), fy = ScaleUp(y, ey - e);
        if (fx && fy) return x == y && IsNegative() == o.IsNegative();
        if (fx != fy) return false;
    }
    decNumber a, b, cmp;
    ToNumber(&a);
    o.ToNumber(&b);
    decContext work = DecimalContext();
    decNumberCompare(&cmp, &a, &b, &work);
    return decNumberIsZero(&cmp);
}

namespace {

DecimalValue ParseAsText(std::u16string_view text, char16_t decimalSeparator) {
    std::string ascii;
    ascii.reserve(text.size());
    bool haveSeparator = false;
    for (char16_t c : text) {
        if (c == u'-') {
            if (ascii.empty()) ascii.push_back('-');
        } else if (c >= u'0' && c <= u'9') {
            ascii.push_back(static_cast<char>(c));
        } else if (c == u'?') {
            return UndefinedValue();
        } else if (c == kInfinityChar) {
            return InfiniteValue();
        } else if (c == decimalSeparator) {
            if (!haveSeparator) {
                ascii.push_back('.');
                haveSeparator = true;
            }
        }
    }
    if (ascii.empty() || ascii == "-") return UndefinedValue();
    return DecimalValue::FromAscii(ascii);
}

}  // namespace

std::string PlainDigits(const DecimalValue& v) {
    decNumber n;
    v.ToNumber(&n);
    const int units = (n.digits + DECDPUN - 1) / DECDPUN;
    char all[DECNUMUNITS * DECDPUN];
    for (int i = 0; i < units; ++i) {
        const unsigned u = n.lsu[units - 1 - i];
        all[i * 3] = static_cast<char>('0' + u / 100);
        all[i * 3 + 1] = static_cast<char>('0' + u / 10 % 10);
        all[i * 3 + 2] = static_cast<char>('0' + u % 10);
    }
    const std::string_view digits(all + units * 3 - n.digits, static_cast<size_t>(n.digits));
    std::string s;
    if (n.exponent >= 0) {
        s.reserve(digits.size() + static_cast<size_t>(n.exponent));
        s.assign(digits);
        s.append(static_cast<size_t>(n.exponent), '0');
        return s;
    }
    const size_t fraction = static_cast<size_t>(-n.exponent);
    if (digits.size() > fraction) {
        s.reserve(digits.size() + 1);
        s.assign(digits.substr(0, digits.size() - fraction));
        s.push_back('.');
        s.append(digits.substr(digits.size() - fraction));
    } else {
        s.reserve(fraction + 2);
        s.assign("0.");
        s.append(fraction - digits.size(), '0');
        s.append(digits);
    }
    return s;
}

DecimalValue ParseNumber(std::u16string_view text, char16_t decimalSeparator) {
    // The common case reads straight into the compact form; more than 34
    // significant digits (rounding) or a huge fraction take the decNumber road.
    bool negative = false, any = false, separator = false, digit = false, significant = false;
    int sigDigits = 0, fraction = 0;
    Wide coefficient = 0;
    for (char16_t c : text) {
        if (c == u'-') {
            if (!any) negative = any = true;
        } else if (c >= u'0' && c <= u'9') {
            any = digit = true;
            if (c != u'0') significant = true;
            if (significant && ++sigDigits > 34) return ParseAsText(text, decimalSeparator);
            coefficient = coefficient * 10 + static_cast<unsigned>(c - u'0');
            if (separator && ++fraction > 6000) return ParseAsText(text, decimalSeparator);
        } else if (c == u'?') {
            return UndefinedValue();
        } else if (c == kInfinityChar) {
            return InfiniteValue();
        } else if (c == decimalSeparator) {
            any = true;
            separator = true;
        }
    }
    if (!digit) return UndefinedValue();  // "", "-", ".", "-.
    DecimalValue v;
    v.lo_ = static_cast<uint64_t>(coefficient);
    v.hi_ = (static_cast<uint64_t>(coefficient >> 64) & kHighMask) |
            ((static_cast<uint64_t>(-fraction) & kExpMask) << kHighBits) | (negative ? kSignBit : 0);
    return v;
}

DecimalValue RoundToDecimals(const DecimalValue& v, int n) {
    if (n < 0) return v;
    if (n > 8) n = 8;
    if (v.IsFinite() && v.Exponent() == -n) return v;
    if (v.IsNaN()) return v;
    return v.Rescale(-n);  // infinite or too many digits: NaN
}

DecimalValue PadToDecimals(const DecimalValue& v, int n) {
    if (n < 0 || n > 8) return v;
    if (v.IsInfinite()) return UndefinedValue();
    if (v.IsNaN()) return v;
    if (-v.Exponent() < n) return v.Rescale(-n);
    return v;
}

std::u16string FormatNumber(const DecimalValue& value, bool round, int decimals,
                            char16_t decimalSeparator, char16_t thousandsSeparator,
                            bool omitMinus) {
    std::u16string out;
    FormatNumber(out, value, round, decimals, decimalSeparator, thousandsSeparator, omitMinus);
    return out;
}

void FormatNumber(std::u16string& out, const DecimalValue& value, bool round, int decimals,
                  char16_t decimalSeparator, char16_t thousandsSeparator, bool omitMinus) {
    if (value.IsInfinite()) {
        out = value.IsNegative() ? u"-\u221E" : u"\u221E";
        return;
    }
    // A value that already has exactly the decimals asked for is neither rounded
    // nor padded: its digits are written straight from the coefficient.
    if (uint64_t coefficient = 0;
        decimals >= 0 && decimals <= 8 && value.Exponent() == -decimals && value.SmallCoefficient(coefficient)) {
        // Written backwards from the last digit: 20 digits, 6 group marks, the
        // decimal separator, the sign and the zeros before short fractions.
        char16_t text[40];
        char16_t* p = std::end(text);
        int written = 0;  // digits so far
        while (coefficient != 0 || written <= decimals) {
            if (written == decimals && decimals > 0) *--p = decimalSeparator;
            if (thousandsSeparator && written > decimals && (written - decimals) % 3 == 0) *--p = thousandsSeparator;
            *--p = static_cast<char16_t>(u'0' + coefficient % 10);
            coefficient /= 10;
            ++written;
        }
        if (value.IsNegative() && !omitMinus) *--p = u'-';
        out.assign(p, std::end(text));
        return;
    }
    out = u"?";
    if (value.IsNaN()) return;
    DecimalValue v = round ? RoundToDecimals(value, decimals) : PadToDecimals(value, decimals);
    if (v.IsNaN() || v.IsInfinite()) return;

    std::string s = PlainDigits(v);
    const bool negative = v.IsNegative();
    if (!round && v.Exponent() != 0) {
        if (s.find('.') != std::string::npos) {
            while (!s.empty() && s.back() == '0') s.pop_back();
            if (decimals == 0 && !s.empty() && s.back() == '.') s.pop_back();
        }
        size_t dot = s.find('.');
        int have = dot == std::string::npos ? 0 : static_cast<int>(s.size() - dot - 1);
        if (have < decimals) {
            if (dot == std::string::npos) s.push_back('.');
            s.append(static_cast<size_t>(decimals - have), '0');
        }
    }
    size_t dot = s.find('.');
    size_t intLen = dot == std::string::npos ? s.size() : dot;

    out.clear();
    out.reserve(s.size() + s.size() / 3 + 2);
    if (negative && !omitMinus) out.push_back(u'-');
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        out.push_back(c == '.' ? decimalSeparator : static_cast<char16_t>(c));
        if (thousandsSeparator && i < intLen) {
            size_t remaining = intLen - i - 1;
            if (remaining > 0 && remaining % 3 == 0) out.push_back(thousandsSeparator);
        }
    }
}

}  // namespace sv
