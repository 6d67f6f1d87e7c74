#include "engine/decimal.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace sv {
namespace {

decContext g_context;
DecimalValue g_constants[6];
std::atomic<bool> g_initialised{false};

enum { kZero, kMinusOne, kHundred, kOne, kUndefined, kInfinite };

DecimalValue FromCString(const char* s) {
    DecimalValue v;
    decContext ctx = g_context;  // status of a failed conversion must not leak
    decNumberFromString(v.raw(), s, &ctx);
    return v;
}

}  // namespace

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
        g_constants[kZero] = FromCString("0");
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

const DecimalValue& ZeroValue() { InitEngine(); return g_constants[kZero]; }
const DecimalValue& MinusOneValue() { InitEngine(); return g_constants[kMinusOne]; }
const DecimalValue& HundredValue() { InitEngine(); return g_constants[kHundred]; }
const DecimalValue& OneValue() { InitEngine(); return g_constants[kOne]; }
const DecimalValue& UndefinedValue() { InitEngine(); return g_constants[kUndefined]; }
const DecimalValue& InfiniteValue() { InitEngine(); return g_constants[kInfinite]; }

DecimalValue::DecimalValue() { decNumberZero(&n_); }

DecimalValue DecimalValue::FromAscii(std::string_view ascii) {
    std::string s(ascii);
    DecimalValue v;
    decContext& ctx = DecimalContext();
    decNumberFromString(&v.n_, s.c_str(), &ctx);
    // A malformed string sets the value to NaN with a status flag; make sure of it.
    if (s.empty()) decNumberFromString(&v.n_, "NaN", &ctx);
    return v;
}

DecimalValue DecimalValue::FromInt(int32_t i) {
    DecimalValue v;
    decNumberFromInt32(&v.n_, i);
    return v;
}

std::string DecimalValue::ToAscii() const {
    char buf[DECNUMDIGITS + 16];
    decNumberToString(&n_, buf);
    return buf;
}

bool DecimalValue::IsNaN() const { return decNumberIsNaN(&n_); }
bool DecimalValue::IsInfinite() const { return decNumberIsInfinite(&n_); }
bool DecimalValue::IsZero() const { return decNumberIsZero(&n_); }
bool DecimalValue::IsNegative() const { return decNumberIsNegative(&n_); }
int DecimalValue::Exponent() const { return n_.exponent; }

int32_t DecimalValue::ToInt32() const {
    if (IsNaN()) return 0;
    if (IsInfinite()) return IsNegative() ? INT32_MIN : INT32_MAX;
    decContext& ctx = DecimalContext();
    decNumber integral;
    decContext work = ctx;
    decNumberToIntegralValue(&integral, &n_, &work);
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
    const std::string s = ToAscii();
    double d = 0;
    if (std::from_chars(s.data(), s.data() + s.size(), d).ec == std::errc::result_out_of_range) {
        const bool huge = n_.exponent + n_.digits - 1 > 0;
        d = huge ? HUGE_VAL : 0.0;
        if (IsNegative()) d = -d;
    }
    return d;
}

DecimalValue DecimalValue::Add(const DecimalValue& r) const {
    DecimalValue out;
    decNumberAdd(&out.n_, &n_, &r.n_, &DecimalContext());
    return out;
}

DecimalValue DecimalValue::Subtract(const DecimalValue& r) const {
    if (r.IsNaN()) return Add(r);
    DecimalValue neg = r;
    neg.n_.bits ^= DECNEG;
    return Add(neg);
}

DecimalValue DecimalValue::Multiply(const DecimalValue& r) const {
    DecimalValue out;
    decNumberMultiply(&out.n_, &n_, &r.n_, &DecimalContext());
    return out;
}

DecimalValue DecimalValue::Divide(const DecimalValue& r) const {
    DecimalValue out;
    decNumberDivide(&out.n_, &n_, &r.n_, &DecimalContext());
    return out;
}

DecimalValue DecimalValue::Power(const DecimalValue& r) const {
    DecimalValue out;
    decNumberPower(&out.n_, &n_, &r.n_, &DecimalContext());
    return out;
}

DecimalValue DecimalValue::SquareRoot() const {
    DecimalValue out;
    decNumberSquareRoot(&out.n_, &n_, &DecimalContext());
    return out;
}

DecimalValue DecimalValue::Exp() const {
    DecimalValue out;
    decNumberExp(&out.n_, &n_, &DecimalContext());
    return out;
}

DecimalValue DecimalValue::Abs() const {
    if (IsNaN()) return *this;
    DecimalValue out = *this;
    out.n_.bits &= static_cast<uint8_t>(~DECNEG);
    return out;
}

DecimalValue DecimalValue::Negate() const { return Multiply(MinusOneValue()); }

DecimalValue DecimalValue::Rescale(int exponent) const {
    DecimalValue e = FromInt(exponent);
    DecimalValue out;
    decNumberRescale(&out.n_, &n_, &e.n_, &DecimalContext());
    return out;
}

bool DecimalValue::Identical(const DecimalValue& o) const {
    if (IsNaN() || o.IsNaN()) return IsNaN() && o.IsNaN();
    return ToAscii() == o.ToAscii();
}

bool DecimalValue::NumericEquals(const DecimalValue& o) const {
    if (IsNaN() || o.IsNaN()) return false;
    decNumber cmp;
    decContext work = DecimalContext();
    decNumberCompare(&cmp, &n_, &o.n_, &work);
    return decNumberIsZero(&cmp);
}

DecimalValue ParseNumber(std::u16string_view text, char16_t decimalSeparator) {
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
    if (value.IsInfinite()) {
        return value.IsNegative() ? std::u16string(u"-\u221E") : std::u16string(u"\u221E");
    }
    if (value.IsNaN()) return u"?";
    DecimalValue v = round ? RoundToDecimals(value, decimals) : PadToDecimals(value, decimals);
    if (v.IsNaN() || v.IsInfinite()) return u"?";

    std::string s = v.ToAscii();
    bool negative = false;
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s.erase(0, 1);
    }
    // Plain notation for small values in exponential form (1.23E-7 -> 0.000000123).
    if (size_t e = s.find('E'); e != std::string::npos) {
        int exp = std::atoi(s.c_str() + e + 1);
        std::string digits;
        for (size_t i = 0; i < e; ++i)
            if (s[i] != '.') digits.push_back(s[i]);
        if (exp < 0) {
            s = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
        } else {
            s = digits + std::string(static_cast<size_t>(exp) - (digits.size() - 1), '0');
        }
    }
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

    std::u16string out;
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
    return out;
}

}  // namespace sv
