// Decoding cached game text against ICU message formats, and the heap cost of a cached string
// against one parsed ICU MessageFormat. The decode pair does the same work on one thread: a
// text with a name, a number whose noun agrees with it and a nested text, each side's result
// checked equal before timing (French apart from the grouping mark: the game's French texts
// group thousands with '.', ICU's French data with U+202F).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unicode/msgfmt.h>
#include <unicode/uclean.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Base/Os/Linux/OsTls.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/TextContext.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace {

// ICU's heap, counted: every block carries its size in front.
size_t s_icuBytes = 0;
constexpr size_t ICU_HEADER = 16;

void* IcuAlloc(const void*, size_t size) {
    u8* p = (u8*)std::malloc(size + ICU_HEADER);
    *(size_t*)p = size;
    s_icuBytes += size;
    return p + ICU_HEADER;
}
void IcuFree(const void*, void* block) {
    if (!block)
        return;
    u8* p = (u8*)block - ICU_HEADER;
    s_icuBytes -= *(size_t*)p;
    std::free(p);
}
void* IcuRealloc(const void* context, void* block, size_t size) {
    if (!block)
        return IcuAlloc(context, size);
    u8* p = (u8*)block - ICU_HEADER;
    s_icuBytes -= *(size_t*)p;
    p = (u8*)std::realloc(p, size + ICU_HEADER);
    *(size_t*)p = size;
    s_icuBytes += size;
    return p + ICU_HEADER;
}

// Before any use of ICU in the process.
const bool s_icuCounted = [] {
    UErrorCode status = U_ZERO_ERROR;
    u_setMemoryFunctions(nullptr, IcuAlloc, IcuRealloc, IcuFree, &status);
    return U_SUCCESS(status);
}();

struct LanguageTexts {
    u32 language;
    const char* locale;
    const char16_t* ours;   // %str1% literal, %num1% with agreement, %str2% segment
    const char16_t* inner;  // the string the segment refers to
    const char16_t* icu;
    // Where the languages' number styles differ, the grouping marks of ICU and of ours: the
    // texts are checked equal with one put for the other.
    char16_t icuGroupMark, ourGroupMark;
};

const LanguageTexts s_texts[] = {
    {0, "en", u"%str1% found %num1% gold coin[s] in %str2%.", u"the old mine",
     u"{0} found {1, plural, one {# gold coin} other {# gold coins}} in {2}.", 0, 0},
    {2, "fr", u"%str1% a trouvé %num1% pièce[s] d'or dans %str2%.", u"la vieille mine",
     u"{0} a trouvé {1, plural, one {# pièce d''or} other {# pièces d''or}} dans {2}.", u'\u202F', u'.'},
    {3, "de", u"%str1% hat %num1% Goldmünze[n] in %str2% gefunden.", u"der alten Mine",
     u"{0} hat {1, plural, one {# Goldmünze} other {# Goldmünzen}} in {2} gefunden.", 0, 0},
};

const LanguageTexts& TextsOf(u32 language) {
    for (const LanguageTexts& t : s_texts) {
        if (t.language == language)
            return t;
    }
    return s_texts[0];
}

void Store(u32 language, TextId id, const char16_t* text) {
    TArray<u8> record;
    CbStringRecordBuild(text, StrLen(text), 0, &record);
    TextCacheStoreRecord(language, id, record.Ptr());
}

void Sink(void* param, const char16_t* text) {
    *(size_t*)param += text[0];
}

void Keep(void* param, const char16_t* text) {
    *(std::u16string*)param = text;
}

// Ours: the coded text of text 1 with its three arguments, decoded in the current language.
struct OurDecode {
    PropContext* context;
    TextBuffer coded;
    explicit OurDecode(const LanguageTexts& t) : context(PropContextCreate(0)) {
        PropContextSet(context);
        TextSetLanguage(t.language);
        Store(t.language, 1, t.ours);
        Store(t.language, 2, t.inner);
        TextEncodeToBuffer(&coded, 1, 7, u"Ayla", 1, 1234u, 11, TextEncodeId(2), 0);
    }
    ~OurDecode() {
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
};

// ICU: the outer format given the inner one's result.
struct IcuFormat {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale;
    icu::MessageFormat outer, inner;
    explicit IcuFormat(const LanguageTexts& t)
        : locale(t.locale), outer(icu::UnicodeString(t.icu), locale, status),
          inner(icu::UnicodeString(t.inner), locale, status) {}
    icu::UnicodeString Format() {
        icu::UnicodeString nested;
        icu::FieldPosition none(icu::FieldPosition::DONT_CARE);
        inner.format(nullptr, 0, nested, none, status);
        icu::Formattable args[3] = {icu::Formattable(u"Ayla"), icu::Formattable((int32_t)1234), icu::Formattable(nested)};
        icu::UnicodeString result;
        outer.format(args, 3, result, none, status);
        return result;
    }
};

// Both sides give the same text before either is timed.
bool SameText(benchmark::State& state, const LanguageTexts& t) {
    std::u16string ours;
    {
        OurDecode decode(t);
        TextDecode(decode.coded.Ptr(), Keep, &ours);
    }
    IcuFormat icu(t);
    const icu::UnicodeString peer = icu.Format();
    if (U_FAILURE(icu.status)) {
        state.SkipWithError(u_errorName(icu.status));
        return false;
    }
    std::u16string peerText(peer.getBuffer(), (size_t)peer.length());
    for (char16_t& c : peerText) {
        if (t.icuGroupMark && c == t.icuGroupMark)
            c = t.ourGroupMark;
    }
    if (ours != peerText) {
        state.SkipWithError("the decoded texts differ");
        return false;
    }
    return true;
}

void TextDecodeOurs(benchmark::State& state) {
    const LanguageTexts& t = TextsOf((u32)state.range(0));
    if (!SameText(state, t))
        return;
    OurDecode decode(t);
    size_t sink = 0;
    for (auto _ : state)
        TextDecode(decode.coded.Ptr(), Sink, &sink);
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations());
}

void TextDecodeIcu(benchmark::State& state) {
    const LanguageTexts& t = TextsOf((u32)state.range(0));
    if (!SameText(state, t))
        return;
    IcuFormat icu(t);
    size_t sink = 0;
    for (auto _ : state)
        sink += icu.Format().charAt(0);
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations());
}

// 10,000 texts of 20 to 80 characters with one number in them.
std::vector<std::u16string> CacheTexts(bool icu) {
    static const char16_t* const words[] = {u"stone", u"river", u"ancient", u"guard", u"of", u"the", u"north",
                                            u"gate", u"silver", u"keep", u"lantern", u"road"};
    std::vector<std::u16string> texts;
    for (u32 i = 0; i < 10000; ++i) {
        u32 length = 20 + i % 61;
        std::u16string text = icu ? u"{0} " : u"%num1% ";
        for (u32 w = i; text.size() < length; w = w * 7 + 3) {
            text += words[w % 12];
            text += u' ';
        }
        text.resize(length);
        texts.push_back(text);
    }
    return texts;
}

void TextCacheBytesOurs(benchmark::State& state) {
    std::vector<std::u16string> texts = CacheTexts(false);
    double perString = 0;
    for (auto _ : state) {
        PropContext* context = PropContextCreate(0);
        PropContextSet(context);
        std::vector<TArray<u8>> records(texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            CbStringRecordBuild(texts[i].c_str(), (u32)texts[i].size(), 0, &records[i]);
        size_t before = mallinfo2().uordblks;
        for (size_t i = 0; i < texts.size(); ++i)
            TextCacheStoreRecord(0, (TextId)i + 1, records[i].Ptr());
        size_t after = mallinfo2().uordblks;
        perString = (double)(after - before) / texts.size();
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    state.counters["bytes_per_string"] = perString;
}

void TextCacheBytesIcu(benchmark::State& state) {
    if (!s_icuCounted) {
        state.SkipWithError("u_setMemoryFunctions refused");
        return;
    }
    std::vector<std::u16string> texts = CacheTexts(true);
    double perString = 0;
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale("en");
        std::vector<std::unique_ptr<icu::MessageFormat>> formats;
        formats.reserve(texts.size());
        // One format first, so that the locale's shared data are loaded before counting.
        icu::MessageFormat warm(icu::UnicodeString(texts[0].c_str()), locale, status);
        size_t before = s_icuBytes;
        for (const std::u16string& text : texts)
            formats.emplace_back(new icu::MessageFormat(icu::UnicodeString(text.c_str()), locale, status));
        perString = (double)(s_icuBytes - before) / texts.size();
        if (U_FAILURE(status))
            state.SkipWithError(u_errorName(status));
    }
    state.counters["bytes_per_string"] = perString;
}

}  // namespace

BENCHMARK(TextDecodeOurs)->Name("TextDecode/ours")->Arg(0)->Arg(2)->Arg(3);
BENCHMARK(TextDecodeIcu)->Name("TextDecode/icu")->Arg(0)->Arg(2)->Arg(3);
BENCHMARK(TextCacheBytesOurs)->Name("TextCacheBytes/ours")->Iterations(1);
BENCHMARK(TextCacheBytesIcu)->Name("TextCacheBytes/icu")->Iterations(1);
