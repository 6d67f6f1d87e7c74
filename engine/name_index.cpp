// The name index: which lines hold a word that could name a variable, and the
// stamp that tells whether a line still holds what its last reading left. With
// both, a variable's change reads again only the lines it can change.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/tape.h"

namespace sv {

namespace {

std::u16string_view TrimBlanks(std::u16string_view s) {
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

uint32_t NameHash(std::u16string_view word) {
    if (!word.empty() && word.front() == u'-') word.remove_prefix(1);
    word = TrimBlanks(word);
    if (word.empty() || !IsNameStartChar(word.front())) return 0;
    uint32_t h = 2166136261u;
    for (char16_t c : word) {
        if (!IsNameStartChar(c) && !(c >= u'0' && c <= u'9')) return 0;
        h = (h ^ FoldNameChar(c)) * 16777619u;
    }
    return h ? h : 1;
}

void TapeLine::NameSlots::push_back(NameSlot slot) {
    const uint32_t count = static_cast<uint32_t>(size());
    const uint32_t capacity = block_ ? block_[0].position : 0;
    if (count == capacity) {
        const uint32_t grown = capacity ? capacity * 2 : 2;
        auto* fresh = new NameSlot[grown + 1];
        if (count) std::copy(begin(), end(), fresh + 1);
        delete[] block_;
        block_ = fresh;
        block_[0].position = grown;
    }
    block_[count + 1] = slot;
    block_[0].hash = count + 1;
}

const std::unordered_map<uint32_t, std::vector<TapeLine*>>& Tape::NameIndex() const {
    if (!nameIndexBuilt_) {
        nameIndexBuilt_ = true;
        // The index is a cache of the lines' words: filling it changes no line's
        // reading, so a const tape may fill it.
        if (calculatorMode)
            for (const auto& line : lines) const_cast<Tape*>(this)->IndexNames(*line);
    }
    return nameIndex;
}

void Tape::IndexNames(TapeLine& line) {
    if (!nameIndexBuilt_) return;  // built from every line when first asked
    // The distinct hashes in word order, as the slots list them; a usual line's
    // fit on the stack, a long one's spill to the heap.
    constexpr size_t kLocal = 16;
    uint32_t local[kLocal];
    std::vector<uint32_t> spill;
    uint32_t* hashes = local;
    size_t count = 0;
    for (const Token& t : line.tokens) {
        if (t.Type() != TokenType::Comment && t.Type() != TokenType::VariableReference &&
            t.Type() != TokenType::VariableName)
            continue;
        const uint32_t h = NameHash(line.TextOf(t));
        if (h == 0 || std::find(hashes, hashes + count, h) != hashes + count) continue;
        if (count < kLocal) {
            local[count++] = h;
            continue;
        }
        if (spill.empty()) spill.assign(local, local + kLocal);
        spill.push_back(h);
        hashes = spill.data();
        ++count;
    }
    // A line read again into the same words keeps its entries (most re-readings).
    if (std::equal(hashes, hashes + count, line.nameSlots.begin(), line.nameSlots.end(),
                   [](uint32_t h, const TapeLine::NameSlot& s) { return h == s.hash; }))
        return;
    UnindexNames(line);
    for (const uint32_t h : std::span(hashes, count)) {
        auto [entry, fresh] = nameIndex.try_emplace(h);
        std::vector<TapeLine*>& list = entry->second;
        // A name mostly has its definition and a reader: one allocation for both.
        if (fresh) list.reserve(2);
        line.nameSlots.push_back({h, static_cast<uint32_t>(list.size())});
        list.push_back(&line);
    }
}

void Tape::UnindexNames(TapeLine& line) {
    for (const TapeLine::NameSlot& slot : line.nameSlots) {
        auto it = nameIndex.find(slot.hash);
        if (it == nameIndex.end()) continue;
        std::vector<TapeLine*>& list = it->second;
        TapeLine* last = list.back();
        list[slot.position] = last;
        for (TapeLine::NameSlot& s : last->nameSlots)
            if (s.hash == slot.hash) s.position = slot.position;
        list.pop_back();
        if (list.empty()) nameIndex.erase(it);
    }
    line.nameSlots.clear();
}

namespace {

struct Hasher {
    uint64_t h = 14695981039346656037ull;
    void Add(uint64_t v) {
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    void Add(std::u16string_view text) {
        size_t i = 0;
        for (; i + 4 <= text.size(); i += 4) {
            uint64_t chunk;
            std::memcpy(&chunk, text.data() + i, sizeof chunk);
            Add(chunk);
        }
        uint64_t rest = text.size();
        for (; i < text.size(); ++i) rest = rest << 16 | text[i];
        Add(rest);
    }
    void Add(const DecimalValue& v) {
        // The compact form is canonical: equal bits for identical values.
        uint64_t words[2];
        static_assert(sizeof(words) == sizeof(DecimalValue));
        std::memcpy(words, &v, sizeof(words));
        Add(words[0]);
        Add(words[1]);
    }
};

}  // namespace

uint64_t TapeLine::StateHash(bool followsSeparator) const {
    Hasher h;
    h.Add(static_cast<uint64_t>(kind) << 40 | static_cast<uint64_t>(static_cast<uint32_t>(error)) << 8 |
          (followsSeparator ? 2u : 0u) | (variable ? 1u : 0u));
    h.Add(static_cast<uint64_t>(static_cast<int64_t>(percentOperand)));
    h.Add(std::u16string_view(text));
    h.Add(value);
    for (const Token& t : tokens) {
        h.Add(static_cast<uint64_t>(t.Type()) << 32 | t.Length());
        if (t.Type() == TokenType::Number || t.Type() == TokenType::VariableReference) h.Add(t.value);
    }
    return h.h ? h.h : 1;
}

void Tape::MarkNamersUnread(std::u16string_view key) {
    auto it = NameIndex().find(NameHash(key));
    if (it == nameIndex.end()) return;
    for (TapeLine* l : it->second) l->readStamp = 0;
}

void Tape::AddLinesNaming(std::u16string_view key, int after, std::vector<int>& found) const {
    auto it = NameIndex().find(NameHash(key));
    if (it == nameIndex.end()) return;
    for (const TapeLine* l : it->second)
        if (const int i = IndexOf(l); i > after) found.push_back(i);
}

std::vector<int> Tape::LinesNaming(std::u16string_view key, int after) const {
    std::vector<int> found;
    AddLinesNaming(key, after, found);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace sv
