// The template codes' text form: 10,000 codes of 20 to 60 characters of the code alphabet,
// each character mapped to its six bits and packed, ours least significant bit first against
// OpenSSL's EVP_DecodeBlock on the "="-padded text (most significant first). Before timing,
// both outputs of every code are checked against a per-character reference. Beside them, the
// skill decoder per code (TemplateSkillDecode on valid skill codes).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kx/Account/TemplateCode.h"

namespace {

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr u32 CODES = 10000;

struct Corpus {
    std::vector<std::string> codes;   // 20 to 60 characters
    std::vector<std::string> padded;  // the same with "=" to a multiple of 4
    size_t characters = 0;
};

u32 Value(char c) {
    for (u32 v = 0; v < 64; ++v) {
        if (ALPHABET[v] == c)
            return v;
    }
    abort();
}

// Bit i of the packed bits, read the way each side packs them.
bool BitLsbFirst(const u8* bytes, u32 i) {
    return bytes[i / 8] >> (i % 8) & 1;
}
bool BitMsbFirst(const u8* bytes, u32 i) {
    return bytes[i / 8] >> (7 - i % 8) & 1;
}

const Corpus& Codes() {
    static const Corpus corpus = [] {
        Corpus c;
        u32 x = 20260316;
        auto next = [&x] {
            x = x * 1664525u + 1013904223u;
            return x >> 8;
        };
        for (u32 i = 0; i < CODES; ++i) {
            std::string code(20 + next() % 41, ' ');
            for (char& ch : code)
                ch = ALPHABET[next() % 64];
            c.characters += code.size();
            std::string padded = code;
            while (padded.size() % 4)
                padded += '=';
            c.codes.push_back(std::move(code));
            c.padded.push_back(std::move(padded));
        }
        // Both packings against the characters' values.
        TArray<u8> ours;
        std::vector<u8> peer(64);
        for (u32 i = 0; i < CODES; ++i) {
            const std::string& code = c.codes[i];
            if (TemplateCodeTextToBitsNarrow(code.data(), (u32)code.size(), &ours) != code.size())
                abort();
            if (EVP_DecodeBlock(peer.data(), (const u8*)c.padded[i].data(), (int)c.padded[i].size()) < 0)
                abort();
            for (u32 k = 0; k < code.size(); ++k) {
                const u32 v = Value(code[k]);
                for (u32 b = 0; b < 6; ++b) {
                    if (BitLsbFirst(ours.Ptr(), k * 6 + b) != (bool)(v >> b & 1) ||
                        BitMsbFirst(peer.data(), k * 6 + b) != (bool)(v >> (5 - b) & 1)) {
                        fprintf(stderr, "code %u, character %u: packed bits differ from the reference\n", i,
                                k);
                        abort();
                    }
                }
            }
        }
        return c;
    }();
    return corpus;
}

void Ours(benchmark::State& state) {
    const Corpus& c = Codes();
    TArray<u8> bytes;
    for (auto _ : state) {
        for (const std::string& code : c.codes) {
            benchmark::DoNotOptimize(TemplateCodeTextToBitsNarrow(code.data(), (u32)code.size(), &bytes));
            benchmark::DoNotOptimize(bytes.Ptr());
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * CODES);
    state.SetBytesProcessed((int64_t)(state.iterations() * c.characters));
}

void OpenSsl(benchmark::State& state) {
    const Corpus& c = Codes();
    std::vector<u8> out(64);
    for (auto _ : state) {
        for (const std::string& padded : c.padded) {
            benchmark::DoNotOptimize(
                EVP_DecodeBlock(out.data(), (const u8*)padded.data(), (int)padded.size()));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * CODES);
    state.SetBytesProcessed((int64_t)(state.iterations() * c.characters));
}

// Whole skill templates: random valid ones encoded once, decoded per iteration. Each slot takes
// the first of a few random skills that keeps the template valid (a skill of another
// profession does not), else stays empty.
bool Valid(const AccountTemplateDataSkill& data, std::u16string* text) {
    TemplateSkillEncode(data, text);
    AccountTemplateDataSkill back{};
    u32 result = 0;
    return TemplateSkillDecode(text->c_str(), &back, &result);
}

void SkillDecode(benchmark::State& state) {
    std::vector<std::u16string> codes;
    u32 x = 7;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    std::u16string text;
    for (u32 i = 0; i < 1000; ++i) {
        AccountTemplateDataSkill data{};
        data.profPrimary = 1 + next() % 10;
        data.profSecondary = next() % 11;
        for (u32 s = 0; s < TEMPLATE_SKILLS; ++s) {
            for (u32 tries = 0; tries < 64; ++tries) {
                data.skill[s] = 1 + next() % 3432;
                if (TemplateSkillIsUsable(data.skill[s]) && Valid(data, &text))
                    break;
                data.skill[s] = 0;
            }
        }
        if (Valid(data, &text))
            codes.push_back(text);
    }
    if (codes.empty()) {
        state.SkipWithError("no valid skill code");
        return;
    }
    AccountTemplateDataSkill data{};
    u32 result = 0;
    for (auto _ : state) {
        for (const std::u16string& code : codes)
            benchmark::DoNotOptimize(TemplateSkillDecode(code.c_str(), &data, &result));
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * codes.size()));
}

}  // namespace

BENCHMARK(Ours)->Name("TemplateDecode/ours");
BENCHMARK(OpenSsl)->Name("TemplateDecode/openssl");
BENCHMARK(SkillDecode)->Name("TemplateSkillDecode/ours");
