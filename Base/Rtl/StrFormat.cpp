// The formatter behind StrPrintf and StrPrintfA: printf conversions for wide and narrow
// formats, independent of any locale. Digits of floating-point numbers come from
// std::to_chars (shortest round trip and exact rounding), everything around them is ours.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Utf.h"

namespace {

// Output of up to `cap` characters; `pos` counts everything produced, written or not.
template <typename C>
struct Sink {
    C* buf;
    size_t cap;
    size_t pos;

    // Counting goes on past cap, which lets VPrintf detect truncation and ArrayVPrintf learn the
    // size it needs from a single pass.
    void Put(C ch) {
        if (pos < cap)
            buf[pos] = ch;
        ++pos;
    }
    void PutText(const C* text, size_t n) {
        // The check also keeps cap - pos from wrapping once pos has passed cap.
        if (pos < cap) {
            size_t room = cap - pos;
            MemCopy(buf + pos, text, (n < room ? n : room) * sizeof(C));
        }
        pos += n;
    }
    // ASCII text (digits, signs, prefixes).
    void PutAscii(const char* text, size_t n) {
        if constexpr (sizeof(C) == 1) {
            PutText(text, n);
        } else {
            for (size_t i = 0; i < n; ++i)
                Put((C)(u8)text[i]);
        }
    }
    // A huge width still runs through Put for each character, so the count stays right when little
    // of it is stored.
    void Fill(C ch, size_t n) {
        for (; n; --n)
            Put(ch);
    }
};

enum : u32 {
    FLAG_LEFT = 1,
    FLAG_PLUS = 2,
    FLAG_SPACE = 4,
    FLAG_ALT = 8,
    FLAG_ZERO = 16,
};

enum class Size { NONE, HH, H, L, LL, LD, J, Z, T, PTR, I32, I64, W };

struct Spec {
    u32 flags = 0;
    size_t width = 0;
    int precision = -1;  // -1: none
    Size size = Size::NONE;
};

// Pads a body made of a prefix (sign, 0x), `zeros` zero digits and the ASCII text.
template <typename C>
void PutPadded(Sink<C>* out, const Spec& spec, const char* prefix, size_t prefixLen, size_t zeros,
               const char* text, size_t textLen, bool zeroPadAllowed) {
    size_t len = prefixLen + zeros + textLen;
    size_t pad = spec.width > len ? spec.width - len : 0;
    if (!(spec.flags & FLAG_LEFT) && !((spec.flags & FLAG_ZERO) && zeroPadAllowed)) {
        out->Fill(' ', pad);
        pad = 0;
    }
    out->PutAscii(prefix, prefixLen);
    // After space padding pad is already 0, so this writes zeros only in the zero-padded case.
    // They go behind the prefix, to keep a sign or 0x in front.
    if (!(spec.flags & FLAG_LEFT)) {
        out->Fill('0', pad);
        pad = 0;
    }
    out->Fill('0', zeros);
    out->PutAscii(text, textLen);
    out->Fill(' ', pad);
}

// Integers.

template <typename C>
void PutInteger(Sink<C>* out, const Spec& spec, u64 magnitude, bool negative, bool isSigned, char conv) {
    // Room enough for 64 bits in octal, the longest case at 22 digits.
    char digits[24];
    size_t n = 0;
    const u32 base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
    const char* set = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char* end = digits + sizeof(digits);
    char* p = end;
    // Fills from the end backwards, as the lowest digit comes first. The value 0 yields no digits
    // at all, and the zeros below supply what must be printed.
    for (u64 v = magnitude; v; v /= base)
        *--p = set[v % base];
    n = (size_t)(end - p);
    size_t zeros = 0;
    if (spec.precision >= 0 && (size_t)spec.precision > n)
        zeros = (size_t)spec.precision - n;
    else if (spec.precision < 0 && n == 0)
        zeros = 1;  // the value 0 without a precision prints one digit
    // The alternate octal form needs a leading 0, but only when the precision has not supplied
    // one. It also makes 0 with precision 0 print "0" instead of nothing.
    if (conv == 'o' && (spec.flags & FLAG_ALT) && zeros == 0 && (n == 0 || *p != '0'))
        zeros = 1;
    char prefix[2];
    size_t prefixLen = 0;
    if (isSigned) {
        if (negative)
            prefix[prefixLen++] = '-';
        else if (spec.flags & FLAG_PLUS)
            prefix[prefixLen++] = '+';
        else if (spec.flags & FLAG_SPACE)
            prefix[prefixLen++] = ' ';
    } else if (base == 16 && (spec.flags & FLAG_ALT) && magnitude) {
        prefix[prefixLen++] = '0';
        prefix[prefixLen++] = conv;
    }
    // An explicit precision turns off zero padding, so "%08.3d" pads with spaces.
    PutPadded(out, spec, prefix, prefixLen, zeros, p, n, spec.precision < 0);
}

// Arguments narrower than int arrive promoted, so they are read as int and then cut: 255 under
// "%hhd" gives -1. The list is passed by pointer so that Format continues behind the argument
// taken here.
i64 TakeSigned(const Spec& spec, va_list* args) {
    switch (spec.size) {
        case Size::HH:
            return (signed char)va_arg(*args, int);
        case Size::H:
            return (short)va_arg(*args, int);
        case Size::L:
            return va_arg(*args, long);
        case Size::LL:
        case Size::LD:
        case Size::I64:
            return va_arg(*args, long long);
        case Size::J:
            return va_arg(*args, intmax_t);
        case Size::Z:
        case Size::T:
        case Size::PTR:
            return va_arg(*args, ptrdiff_t);
        default:
            return va_arg(*args, int);
    }
}

// Must take the same width as TakeSigned for each size, or later arguments are misread. The casts
// drop the sign extension of promoted values: -1 under "%hhu" gives 255.
u64 TakeUnsigned(const Spec& spec, va_list* args) {
    switch (spec.size) {
        case Size::HH:
            return (unsigned char)va_arg(*args, unsigned);
        case Size::H:
            return (unsigned short)va_arg(*args, unsigned);
        case Size::L:
            return va_arg(*args, unsigned long);
        case Size::LL:
        case Size::LD:
        case Size::I64:
            return va_arg(*args, unsigned long long);
        case Size::J:
            return va_arg(*args, uintmax_t);
        case Size::Z:
        case Size::T:
        case Size::PTR:
            return va_arg(*args, size_t);
        default:
            return va_arg(*args, unsigned);
    }
}

// Floating point.

constexpr int FLOAT_BUF = 1500;
// The smallest double, 2^-1074, has 1074 decimals, so digits past 1100 are zeros. With up to 309
// integer digits and the point, the text still fits FLOAT_BUF.
constexpr int MAX_FIXED_PRECISION = 1100;  // beyond: only zeros follow
// A double has at most 767 significant decimal digits, so here too the digits beyond the limit are
// zeros.
constexpr int MAX_SCI_PRECISION = 800;

// The decimal exponent of a to_chars scientific text ("d.ddde+XX").
int SciExponent(const char* text, size_t len) {
    const char* e = text;
    while (e < text + len && *e != 'e')
        ++e;
    int value = 0;
    // from_chars accepts a minus but no plus, so the plus is stepped over: "1.5e+07" gives 7 and
    // "2e-05" gives -5.
    std::from_chars(e + 1 + (e[1] == '+'), text + len, value);
    return value;
}

template <typename C>
void PutFloat(Sink<C>* out, Spec spec, double value, char conv) {
    const bool upper = conv >= 'A' && conv <= 'Z';
    const char lower = (char)(upper ? conv + 32 : conv);
    char prefix[3];
    size_t prefixLen = 0;
    // signbit rather than a comparison with 0, so that -0.0 prints its minus.
    if (std::signbit(value))
        prefix[prefixLen++] = '-';
    else if (spec.flags & FLAG_PLUS)
        prefix[prefixLen++] = '+';
    else if (spec.flags & FLAG_SPACE)
        prefix[prefixLen++] = ' ';
    const double v = std::fabs(value);
    if (!std::isfinite(v)) {
        const char* text = std::isnan(v) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        // Zero padding is refused because 000inf would not read as a number: "%06f" of infinity
        // gives three spaces and inf.
        PutPadded(out, spec, prefix, prefixLen, 0, text, 3, false);
        return;
    }
    char buf[FLOAT_BUF];
    size_t len = 0;
    size_t trailingZeros = 0;   // zeros owed at the end of the digits (huge precisions)
    size_t expAt = (size_t)-1;  // where the exponent starts, for zeros owed before it
    const bool alt = (spec.flags & FLAG_ALT) != 0;
    if (lower == 'f') {
        int prec = spec.precision < 0 ? 6 : spec.precision;
        int used = prec > MAX_FIXED_PRECISION ? MAX_FIXED_PRECISION : prec;
        trailingZeros = (size_t)(prec - used);
        // The two places held back leave room for a point inserted afterwards.
        auto r = std::to_chars(buf, buf + FLOAT_BUF - 2, v, std::chars_format::fixed, used);
        len = (size_t)(r.ptr - buf);
        if (prec == 0 && alt)
            buf[len++] = '.';
    } else if (lower == 'e') {
        int prec = spec.precision < 0 ? 6 : spec.precision;
        int used = prec > MAX_SCI_PRECISION ? MAX_SCI_PRECISION : prec;
        auto r = std::to_chars(buf, buf + FLOAT_BUF - 2, v, std::chars_format::scientific, used);
        len = (size_t)(r.ptr - buf);
        // Zeros owed by a large precision belong between the digits and the exponent, so the
        // position of the 'e' is remembered.
        expAt = 0;
        while (buf[expAt] != 'e')
            ++expAt;
        trailingZeros = (size_t)(prec - used);
        if (prec == 0 && alt) {
            // Shifts the exponent one place right to fit the point: "1e+02" becomes "1.e+02".
            // expAt moves along so that it still marks the 'e'.
            MemMove(buf + expAt + 1, buf + expAt, len - expAt);
            buf[expAt++] = '.';
            ++len;
        }
    } else if (lower == 'g') {
        int prec = spec.precision < 0 ? 6 : spec.precision == 0 ? 1 : spec.precision;
        if (prec > MAX_SCI_PRECISION)
            prec = MAX_SCI_PRECISION;
        int x = 0;
        if (v != 0) {
            // A trial conversion finds the exponent after rounding: 999999.7 at precision 6 rounds
            // to 1.00000e+06, so x is 6, not 5, and the scientific form is chosen.
            auto r = std::to_chars(buf, buf + FLOAT_BUF, v, std::chars_format::scientific, prec - 1);
            x = SciExponent(buf, (size_t)(r.ptr - buf));
        }
        std::to_chars_result r;
        // In the fixed form, prec - 1 - x decimals leave prec significant digits: 123.456 has x =
        // 2 and gets 3 decimals. For 0.0001, x is -4, the last exponent still printed this way.
        if (prec > x && x >= -4)
            r = std::to_chars(buf, buf + FLOAT_BUF - 2, v, std::chars_format::fixed, prec - 1 - x);
        else
            r = std::to_chars(buf, buf + FLOAT_BUF - 2, v, std::chars_format::scientific, prec - 1);
        len = (size_t)(r.ptr - buf);
        size_t mant = 0;
        while (mant < len && buf[mant] != 'e')
            ++mant;
        bool hasPoint = false;
        for (size_t i = 0; i < mant; ++i)
            hasPoint |= buf[i] == '.';
        // Zeros are stripped only behind a point, otherwise 100000 would lose its own.
        // "1.50000e+07" is cut to "1.5" and the exponent moved up; "100.000" also loses its point.
        if (!alt && hasPoint) {
            size_t cut = mant;
            while (buf[cut - 1] == '0')
                --cut;
            if (buf[cut - 1] == '.')
                --cut;
            MemMove(buf + cut, buf + mant, len - mant);
            len -= mant - cut;
        } else if (alt && !hasPoint) {
            MemMove(buf + mant + 1, buf + mant, len - mant);
            buf[mant] = '.';
            ++len;
        }
    } else {  // 'a'
        // to_chars writes hexadecimal without 0x. As part of the prefix it stays ahead of padding
        // zeros.
        prefix[prefixLen++] = '0';
        prefix[prefixLen++] = upper ? 'X' : 'x';
        std::to_chars_result r;
        int prec = spec.precision;
        if (prec > MAX_SCI_PRECISION) {
            trailingZeros = (size_t)(prec - MAX_SCI_PRECISION);
            prec = MAX_SCI_PRECISION;
        }
        // Without a precision the shortest exact form is used, so 3.0 prints as 0x1.8p+1.
        if (prec < 0)
            r = std::to_chars(buf, buf + FLOAT_BUF - 2, v, std::chars_format::hex);
        else
            r = std::to_chars(buf, buf + FLOAT_BUF - 2, v, std::chars_format::hex, prec);
        len = (size_t)(r.ptr - buf);
        expAt = 0;
        while (buf[expAt] != 'p')
            ++expAt;
        bool hasPoint = false;
        for (size_t i = 0; i < expAt; ++i)
            hasPoint |= buf[i] == '.';
        if (alt && !hasPoint) {
            MemMove(buf + expAt + 1, buf + expAt, len - expAt);
            buf[expAt++] = '.';
            ++len;
        }
    }
    // Runs after the searches for 'e' and 'p', which expect lower case. It changes letters in
    // place, so expAt stays valid.
    if (upper) {
        for (size_t i = 0; i < len; ++i) {
            if (buf[i] >= 'a' && buf[i] <= 'z')
                buf[i] = (char)(buf[i] - 32);
        }
    }
    if (!trailingZeros) {
        PutPadded(out, spec, prefix, prefixLen, 0, buf, len, true);
        return;
    }
    // Zeros owed by a precision beyond the digits that can be non-zero: written by hand.
    size_t split = expAt == (size_t)-1 ? len : expAt;
    // PutPadded cannot place zeros inside the text, so its layout is repeated here in two halves.
    // For "%.805e", 800 decimals come from to_chars, then 5 zeros, then the exponent.
    size_t total = prefixLen + len + trailingZeros;
    size_t pad = spec.width > total ? spec.width - total : 0;
    if (!(spec.flags & FLAG_LEFT) && !(spec.flags & FLAG_ZERO))
        out->Fill(' ', pad);
    out->PutAscii(prefix, prefixLen);
    if (!(spec.flags & FLAG_LEFT) && (spec.flags & FLAG_ZERO))
        out->Fill('0', pad);
    out->PutAscii(buf, split);
    out->Fill('0', trailingZeros);
    out->PutAscii(buf + split, len - split);
    if (spec.flags & FLAG_LEFT)
        out->Fill(' ', pad);
}

// Strings and characters of either width into either width. Narrow text is UTF-8.

// Units of one code point in the output width.
template <typename C>
size_t EncodeCodePoint(u32 cp, C* units) {
    if constexpr (sizeof(C) == 2)
        return UtfEncode16(cp, (char16_t*)units);
    else
        return UtfEncode8(cp, (u8*)units);
}

// Converts a string into the output width, at most `limit` output units and never part of
// a character; writes to out when given. Gives the units produced.
template <typename C, typename S>
size_t ConvertText(const S* text, size_t limit, Sink<C>* out) {
    if constexpr (sizeof(C) == sizeof(S)) {
        size_t n = 0;
        // The limit is tested before the character, so "%.3s" does not read a fourth one and the
        // text needs no terminator within its precision.
        while (n < limit && text[n])
            ++n;
        if (out)
            out->PutText((const C*)text, n);
        return n;
    } else if constexpr (sizeof(S) == 1) {
        // UTF-8 into UTF-16.
        const u8* p = (const u8*)text;
        size_t n = 0;
        while (*p) {
            C units[2];
            size_t k = EncodeCodePoint<C>(UtfDecode8(&p), units);
            // The limit counts output units: "%.3S" in a narrow format, given two characters of
            // two bytes each, prints the first and stops at 2 bytes.
            if (n + k > limit)
                break;
            if (out)
                out->PutText(units, k);
            n += k;
        }
        return n;
    } else {
        // UTF-16 into UTF-8.
        size_t n = 0;
        for (const char16_t* p = (const char16_t*)text; *p;) {
            C units[4];
            size_t k = EncodeCodePoint<C>(UtfDecode16(&p), units);
            if (n + k > limit)
                break;
            if (out)
                out->PutText(units, k);
            n += k;
        }
        return n;
    }
}

template <typename C, typename S>
void PutString(Sink<C>* out, const Spec& spec, const S* text) {
    // Built from single characters because S may be either width. The precision applies to it as
    // well: null under "%.3s" prints "(nu".
    static const S nullText[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (!text)
        text = nullText;
    const size_t limit = spec.precision < 0 ? SIZE_MAX : (size_t)spec.precision;
    size_t pad = 0;
    // Left padding goes out before the text, so the converted length must be known first. Without
    // a width this measuring pass is skipped.
    if (spec.width) {
        size_t len = ConvertText<C, S>(text, limit, nullptr);
        pad = spec.width > len ? spec.width - len : 0;
    }
    if (!(spec.flags & FLAG_LEFT))
        out->Fill(' ', pad);
    ConvertText<C, S>(text, limit, out);
    if (spec.flags & FLAG_LEFT)
        out->Fill(' ', pad);
}

template <typename C>
void PutChar(Sink<C>* out, const Spec& spec, u32 ch, bool wideArg) {
    C units[4];
    size_t k;
    if (wideArg) {
        k = EncodeCodePoint<C>(ch & 0xFFFF, units);  // a lone surrogate is U+FFFD in UTF-8
    } else {
        u8 byte = (u8)ch;
        // The byte passes unchanged into narrow output, so UTF-8 text can be printed one "%c" at a
        // time.
        if (sizeof(C) == 1) {
            units[0] = (C)byte;
            k = 1;
        } else {
            units[0] = (C)(byte < 0x80 ? byte : UTF_REPLACEMENT);  // a lone byte above 0x7F is no UTF-8
            k = 1;
        }
    }
    size_t pad = spec.width > k ? spec.width - k : 0;
    if (!(spec.flags & FLAG_LEFT))
        out->Fill(' ', pad);
    out->PutText(units, k);
    if (spec.flags & FLAG_LEFT)
        out->Fill(' ', pad);
}

// The formatter: writes at most out->cap characters (no terminator) and counts them all.
template <typename C>
void Format(Sink<C>* out, const C* format, va_list* args) {
    const bool wideFormat = sizeof(C) == 2;
    const C* p = format;
    while (*p) {
        if (*p != '%') {
            const C* run = p;
            while (*p && *p != '%')
                ++p;
            out->PutText(run, (size_t)(p - run));
            continue;
        }
        // Kept so that an unknown conversion can be printed as it was written.
        const C* start = p++;
        Spec spec;
        for (;; ++p) {
            if (*p == '-')
                spec.flags |= FLAG_LEFT;
            else if (*p == '+')
                spec.flags |= FLAG_PLUS;
            else if (*p == ' ')
                spec.flags |= FLAG_SPACE;
            else if (*p == '#')
                spec.flags |= FLAG_ALT;
            else if (*p == '0')
                spec.flags |= FLAG_ZERO;
            else
                break;
        }
        if (*p == '*') {
            int w = va_arg(*args, int);
            if (w < 0) {
                spec.flags |= FLAG_LEFT;
                // Negated in 64 bits because the lowest int has no positive counterpart.
                spec.width = (size_t)(-(i64)w);
            } else {
                spec.width = (size_t)w;
            }
            ++p;
        } else {
            for (; *p >= '0' && *p <= '9'; ++p) {
                // Digits are still consumed past the bound but no longer added, which holds the
                // width below 1000000000.
                if (spec.width < 100000000)
                    spec.width = spec.width * 10 + (size_t)(*p - '0');
            }
        }
        if (*p == '.') {
            // A point without digits means precision 0, not the default: "%.f" prints no decimals.
            ++p;
            if (*p == '*') {
                int prec = va_arg(*args, int);
                // A negative '*' precision counts as none given, so the conversion's default
                // applies.
                spec.precision = prec < 0 ? -1 : prec;
                ++p;
            } else {
                int prec = 0;
                for (; *p >= '0' && *p <= '9'; ++p) {
                    if (prec < 100000000)
                        prec = prec * 10 + (*p - '0');
                }
                spec.precision = prec;
            }
        }
        switch (*p) {
            case 'h':
                ++p;
                spec.size = Size::H;
                if (*p == 'h') {
                    ++p;
                    spec.size = Size::HH;
                }
                break;
            case 'l':
                ++p;
                spec.size = Size::L;
                if (*p == 'l') {
                    ++p;
                    spec.size = Size::LL;
                }
                break;
            case 'L':
            case 'q':
                ++p;
                spec.size = Size::LD;
                break;
            case 'j':
                ++p;
                spec.size = Size::J;
                break;
            case 'z':
                ++p;
                spec.size = Size::Z;
                break;
            case 't':
                ++p;
                spec.size = Size::T;
                break;
            case 'w':
                ++p;
                spec.size = Size::W;
                break;
            case 'I':
                ++p;
                // The second character is read only when the first matched, so a format ending in
                // "%I" is not overrun.
                if (p[0] == '3' && p[1] == '2') {
                    p += 2;
                    spec.size = Size::I32;
                } else if (p[0] == '6' && p[1] == '4') {
                    p += 2;
                    spec.size = Size::I64;
                } else {
                    spec.size = Size::PTR;
                }
                break;
            default:
                break;
        }
        const C conv = *p;
        // At the end of the format p stays on the terminator so that the outer loop stops. A
        // format ending in a lone '%' reaches the default case and prints that '%'.
        if (conv)
            ++p;
        // Which width a string or character argument has.
        auto wideArg = [&](bool upperCase) {
            if (spec.size == Size::H || spec.size == Size::HH)
                return false;
            if (spec.size == Size::L || spec.size == Size::W)
                return true;
            // Without a size prefix the lower-case letter means the format's own width and the
            // upper-case one the other.
            return upperCase ? !wideFormat : wideFormat;
        };
        switch (conv) {
            case 'd':
            case 'i': {
                i64 v = TakeSigned(spec, args);
                // Subtracting in unsigned arithmetic also works for the lowest i64, whose
                // magnitude does not fit the signed type.
                u64 magnitude = v < 0 ? 0 - (u64)v : (u64)v;
                PutInteger(out, spec, magnitude, v < 0, true, 'd');
                break;
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                PutInteger(out, spec, TakeUnsigned(spec, args), false, false, (char)conv);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                // A long double must be read as its own type, since its size can differ from
                // double's. It is then formatted with double's precision.
                double v = spec.size == Size::LD ? (double)va_arg(*args, long double) : va_arg(*args, double);
                PutFloat(out, spec, v, (char)conv);
                break;
            }
            case 'c':
            case 'C': {
                bool wide = wideArg(conv == 'C');
                PutChar(out, spec, (u32)va_arg(*args, int), wide);
                break;
            }
            case 's':
            case 'S':
                if (wideArg(conv == 'S'))
                    PutString<C, char16_t>(out, spec, va_arg(*args, const char16_t*));
                else
                    PutString<C, char>(out, spec, va_arg(*args, const char*));
                break;
            case 'p': {
                // The precision forces leading zeros, two digits per byte, so null prints as all
                // zeros. Width and '-' are kept, other flags dropped.
                Spec pointerSpec = spec;
                pointerSpec.precision = 2 * (int)sizeof(void*);
                pointerSpec.flags &= FLAG_LEFT;
                PutInteger(out, pointerSpec, (u64)(uintptr_t)va_arg(*args, void*), false, false, 'X');
                break;
            }
            // The argument is still taken from the list, so the conversions after it read their
            // own.
            case 'n':
                // Refused: a format must never store through an argument.
                (void)va_arg(*args, void*);
                break;
            case '%':
                out->Put('%');
                break;
            default:
                // Not a conversion: the text stands as it is.
                out->PutText(start, (size_t)(p - start));
                break;
        }
    }
}

template <typename C>
int VPrintf(C* buffer, u32 chars, const C* format, va_list args) {
    if (!chars)
        return 0;
    Sink<C> out{buffer, chars, 0};
    // Format needs a pointer to a va_list. Where that type is an array, a parameter of it is
    // really a pointer and &args would have the wrong type; a local copy avoids this.
    va_list copy;
    va_copy(copy, args);
    Format(&out, format, &copy);
    va_end(copy);
    // The sink may fill the buffer completely, and the last character is then replaced: with chars
    // = 4, "hello" stores "hell", becomes "hel" and gives 3. Text of exactly chars characters is
    // cut as well.
    if (out.pos >= chars) {
        buffer[chars - 1] = 0;
        return (int)(chars - 1);
    }
    buffer[out.pos] = 0;
    return (int)out.pos;
}

template <typename C>
void ArrayVPrintf(TArray<C>* dest, const C* format, va_list args) {
    // Drops the old terminator so that the new text joins the existing text. An empty array or one
    // without a terminator is appended to as it is.
    if (dest->Count() && !*dest->Top())
        dest->SetCount(dest->Count() - 1);
    const u32 old = dest->Count();
    size_t room = 128;
    // Formats into a guessed room and repeats the whole pass if that was too small. String
    // arguments must not point into dest, because its contents are resized and overwritten while
    // they are read.
    for (;;) {
        ASSERTMSG(old + room <= 0x7FFFFFFFu, "count + room <= 0x7FFFFFFF");
        dest->SetCount(old + (u32)room);
        Sink<C> out{dest->Ptr() + old, room, 0};
        va_list copy;
        // Each pass consumes the arguments, so each starts from a fresh copy.
        va_copy(copy, args);
        Format(&out, format, &copy);
        va_end(copy);
        // Strictly less, as the terminator needs a place too. The count is then cut back to the
        // text plus that terminator.
        if (out.pos < room) {
            dest->Ptr()[old + out.pos] = 0;
            dest->SetCount(old + (u32)out.pos + 1);
            break;
        }
        // Doubles until the counted length and a terminator fit: 300 characters take room from 128
        // to 512, so the second pass succeeds.
        while (room <= out.pos)
            room *= 2;
    }
    ASSERTMSG(!*dest->Top(), "!*dest->Top()");
}

}  // namespace

int StrVPrintf(char16_t* buffer, u32 chars, const char16_t* format, va_list args) {
    return VPrintf(buffer, chars, format, args);
}

int StrVPrintfA(char* buffer, u32 chars, const char* format, va_list args) {
    return VPrintf(buffer, chars, format, args);
}

int StrPrintf(char16_t* buffer, u32 chars, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    // Calls the shared template with its own list, which must be closed by va_end before
    // returning; the result is held in a variable for that.
    int result = VPrintf(buffer, chars, format, args);
    va_end(args);
    return result;
}

int StrPrintfA(char* buffer, u32 chars, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = VPrintf(buffer, chars, format, args);
    va_end(args);
    return result;
}

void StrArrayVPrintf(TArray<char16_t>* dest, const char16_t* format, va_list args) {
    ArrayVPrintf(dest, format, args);
}

void StrArrayVPrintfA(TArray<char>* dest, const char* format, va_list args) {
    ArrayVPrintf(dest, format, args);
}

void StrArrayPrintf(TArray<char16_t>* dest, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    ArrayVPrintf(dest, format, args);
    va_end(args);
}

void StrArrayPrintfA(TArray<char>* dest, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ArrayVPrintf(dest, format, args);
    va_end(args);
}
