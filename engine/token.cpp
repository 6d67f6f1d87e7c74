#include "engine/token.h"

#include <algorithm>
#include <cstring>

namespace sv {

TokenText::TokenText(size_t n, char16_t c) {
    small_.size = 0;
    small_.spare = 0;
    assign(n, c);
}

TokenText::TokenText(TokenText&& o) noexcept {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(TokenText));
    o.small_.size = 0;
}

TokenText& TokenText::operator=(TokenText&& o) noexcept {
    if (this == &o) return *this;
    if (OnHeap()) delete[] heap_.ptr;
    const uint8_t spare = Spare();
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(TokenText));
    SetSpare(spare);
    o.small_.size = 0;
    return *this;
}

void TokenText::InitLong(const char16_t* s, size_t n) {
    Resize(n);
    if (n) std::memcpy(data(), s, n * sizeof(char16_t));
}

void TokenText::Resize(size_t n) {
    if (OnHeap()) {
        if (n <= heap_.capacity) {
            heap_.size = static_cast<uint32_t>(n);
            return;
        }
    } else if (n <= kInline) {
        small_.size = static_cast<uint8_t>(n);
        return;
    }
    // Grows by half again, so that repeated appends stay linear.
    const size_t old = size();
    const size_t capacity = std::max(n, OnHeap() ? heap_.capacity + heap_.capacity / 2 : n);
    char16_t* fresh = new char16_t[capacity];
    const size_t keep = std::min(old, n);
    if (keep) std::memcpy(fresh, data(), keep * sizeof(char16_t));
    if (OnHeap()) delete[] heap_.ptr;
    heap_.ptr = fresh;
    heap_.size = static_cast<uint32_t>(n);
    heap_.capacity = static_cast<uint32_t>(capacity);
    heap_.tag = kOnHeap;
}

TokenText& TokenText::AssignLong(std::u16string_view s) {
    // s may point into this text.
    if (s.data() >= data() && s.data() <= data() + size()) {
        const std::u16string copy(s);
        return assign(std::u16string_view(copy));
    }
    Resize(s.size());
    if (!s.empty()) std::memcpy(data(), s.data(), s.size() * sizeof(char16_t));
    return *this;
}

TokenText& TokenText::assign(size_t n, char16_t c) {
    Resize(n);
    std::fill_n(data(), n, c);
    return *this;
}

TokenText& TokenText::insert(size_t pos, size_t n, char16_t c) {
    const size_t old = size();
    pos = std::min(pos, old);
    Resize(old + n);
    char16_t* d = data();
    std::memmove(d + pos + n, d + pos, (old - pos) * sizeof(char16_t));
    std::fill_n(d + pos, n, c);
    return *this;
}

TokenText& TokenText::erase(size_t pos, size_t n) {
    const size_t old = size();
    if (pos >= old) return *this;
    n = std::min(n, old - pos);
    char16_t* d = data();
    std::memmove(d + pos, d + pos + n, (old - pos - n) * sizeof(char16_t));
    Resize(old - n);
    return *this;
}

TokenText& TokenText::append(std::u16string_view s) {
    if (s.data() >= data() && s.data() <= data() + size()) {
        const std::u16string copy(s);
        return append(std::u16string_view(copy));
    }
    const size_t old = size();
    Resize(old + s.size());
    if (!s.empty()) std::memcpy(data() + old, s.data(), s.size() * sizeof(char16_t));
    return *this;
}

int PreviousMeaningful(const TokenList& tokens, int i) {
    const int n = static_cast<int>(tokens.size());
    for (int j = (i > n ? n : i) - 1; j >= 0; --j)
        if (IsMeaningful(tokens[j].Type())) return j;
    return -1;
}

int FirstOfExpression(const TokenList& tokens, int i) {
    if (i < 0 || i >= static_cast<int>(tokens.size())) return -1;
    // The earliest meaningful token at or before i; i itself when none precedes it.
    for (int p = PreviousMeaningful(tokens, i); p >= 0; p = PreviousMeaningful(tokens, p)) i = p;
    return i;
}

}  // namespace sv
