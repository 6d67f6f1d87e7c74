// Variables: the tape's map of named values, how a definition line registers
// one, how a change travels to every line below, renaming, removal, hotkeys.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/evaluate.h"
#include "engine/tape.h"

namespace sv {

namespace {

bool IsNameStart(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
           (c >= 0x00C0 && c <= 0x00C6) || (c >= 0x00C8 && c <= 0x00F6) ||
           (c >= 0x00F8 && c <= 0x00FF);
}

std::u16string_view TrimBlanks(std::u16string_view s) {
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
    return s;
}

// A reference may carry the sign rule's leading '-'.
std::u16string ReferenceKey(std::u16string_view text) {
    if (!text.empty() && text.front() == u'-') text.remove_prefix(1);
    return LowerVariableKey(text);
}

// ReferenceKey(its text) == key, without building the key.
bool IsReferenceTo(const TapeLine& line, const Token& token, std::u16string_view key) {
    if (token.Type() != TokenType::VariableReference) return false;
    std::u16string_view text = line.TextOf(token);
    if (!text.empty() && text.front() == u'-') text.remove_prefix(1);
    if (text.size() != key.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (FoldNameChar(text[i]) != key[i]) return false;
    return true;
}

bool RefersTo(const TapeLine& line, std::u16string_view key) {
    return std::any_of(line.tokens.begin(), line.tokens.end(),
                       [&](const Token& t) { return IsReferenceTo(line, t, key); });
}

// Whether the variable's defining expression reads the variable with this key.
bool DependsOn(const Variable& v, const std::u16string& key) {
    if (!v.line || v.firstToken < 0) return false;
    const TokenList& tokens = v.line->tokens;
    for (size_t i = static_cast<size_t>(v.firstToken); i < tokens.size(); ++i)
        if (IsReferenceTo(*v.line, tokens[i], key)) return true;
    return false;
}

// Keys, not pointers: propagation may destroy records while the list is walked.
// In map order, as the dependents are re-evaluated in that order.
std::vector<std::u16string> DependentKeys(const Tape& tape, const Variable& changed,
                                          const std::u16string& key) {
    std::vector<std::u16string> keys;
    if (tape.fullVariableWalk) {
        for (const auto& [k, v] : tape.variables)
            if (v.get() != &changed && DependsOn(*v, key)) keys.push_back(k);
        return keys;
    }
    // A dependent's definition line names the key, so the name index finds it.
    auto it = tape.NameIndex().find(NameHash(key));
    if (it == tape.nameIndex.end()) return keys;
    for (const TapeLine* l : it->second) {
        const Variable* v = l->variable;
        if (!v || v == &changed || v->line != l || v->mapKey.empty() || !DependsOn(*v, key)) continue;
        auto held = tape.variables.find(v->mapKey);
        if (held != tape.variables.end() && held->second.get() == v) keys.push_back(v->mapKey);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

using KeySet = std::unordered_set<std::u16string>;

bool RefersToAny(const TapeLine& line, const KeySet& keys) {
    return std::any_of(line.tokens.begin(), line.tokens.end(), [&](const Token& t) {
        return t.Type() == TokenType::VariableReference && keys.count(ReferenceKey(line.TextOf(t))) > 0;
    });
}

int FindType(const TokenList& tokens, TokenType type, int from = 0) {
    for (int i = std::max(from, 0); i < static_cast<int>(tokens.size()); ++i)
        if (tokens[static_cast<size_t>(i)].Type() == type) return i;
    return -1;
}

// Where a line with '=' would put the name and the expression, or -1s.
struct DefinitionForm {
    int name = -1;
    int expression = -1;
    bool resultForm = false;
};

DefinitionForm FindDefinitionForm(const TokenList& tokens, int equals, bool acceptReference) {
    auto isName = [&](const Token& t) {
        return t.Type() == TokenType::Comment ||
               (acceptReference && t.Type() == TokenType::VariableReference);
    };
    DefinitionForm form;
    for (int i = equals - 1; i >= 0; --i)
        if (isName(tokens[static_cast<size_t>(i)])) {
            form.name = i;
            break;
        }
    const int after = NextMeaningful(tokens, equals);
    if (form.name >= 0 && after >= 0 && !(acceptReference && after == form.name)) {
        form.expression = after;
        return form;
    }
    form = {};
    for (int i = equals + 1; i < static_cast<int>(tokens.size()); ++i)
        if (isName(tokens[static_cast<size_t>(i)])) {
            form.name = i;
            break;
        }
    const int first = FirstMeaningful(tokens);
    if (form.name >= 0 && first >= 0 && first != form.name) {
        form.expression = first;
        form.resultForm = true;
        return form;
    }
    return {};
}

}  // namespace

// --- names -------------------------------------------------------------------

bool IsValidVariableName(std::u16string_view name) {
    name = TrimBlanks(name);
    if (name.empty() || !IsNameStart(name.front())) return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [](char16_t c) { return IsNameStart(c) || (c >= u'0' && c <= u'9'); });
}

char16_t FoldNameChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= 0x00C0 && c <= 0x00D6) || (c >= 0x00D8 && c <= 0x00DE)
               ? static_cast<char16_t>(c + 32)
               : c;
}

std::u16string LowerVariableKey(std::u16string_view name) {
    std::u16string key(name);
    for (char16_t& c : key) c = FoldNameChar(c);
    return key;
}

// --- Variable ----------------------------------------------------------------

Variable::~Variable() {
    if (line && line->variable == this) line->variable = nullptr;
}

void Variable::UpdateReferences(TapeLine& target) {
    const std::u16string key = LowerVariableKey(name);
    const std::u16string oldKey = oldName.empty() ? std::u16string() : LowerVariableKey(oldName);
    bool rebuild = false;
    bool retokenize = false;
    bool reevaluate = false;
    for (size_t k = 0; k < target.tokens.size(); ++k) {
        const Token& token = target.tokens[k];
        if (token.Type() != TokenType::VariableReference) continue;
        const std::u16string_view text = target.TextOf(token);
        const std::u16string tokenKey = ReferenceKey(text);
        if (!oldKey.empty() && tokenKey == oldKey) {
            const bool negative = !text.empty() && text.front() == u'-';
            target.SetTokenText(static_cast<int>(k), negative ? u"-" + name : name);
            rebuild = true;
        } else if (tokenKey == key) {
            if (!tape || !tape->FindVariable(name))
                target.error = ErrVariableUndefined;
            else if (target.error == ErrVariableUndefined)
                retokenize = true;
            else if (line && line->error != ErrNone)
                target.error = ErrVariableValueUndefined;
            else
                reevaluate = true;
        }
    }
    if (rebuild) {
        target.TextChanged();
        target.Retokenize();
    } else if (retokenize) {
        target.Retokenize();
    } else if (reevaluate) {
        target.EvaluateLine();
    }
}

namespace {

// The expression after "=" has no line operator to take its sign, as a block
// line's has: a leading "-" subtracts what follows from 0, "+" changes nothing,
// and "*", "/" and "^" have nothing to work on. A percent sign there would be
// passed over and leave a value the user did not mean (200 * 10% as 2000):
// such a definition fails. The result form starts at its line's own operator,
// which Evaluate skips as ever.
bool EvaluateDefinition(TapeLine& line, int start, DecimalValue& out, int decimals, bool roundResults) {
    const TokenList& tokens = line.tokens;
    const int equals = FindType(tokens, TokenType::Equals);
    const int lead = IsMeaningful(tokens[static_cast<size_t>(start)].Type()) ? start : NextMeaningful(tokens, start);
    if (equals < 0 || lead <= equals)
        return Evaluate(tokens, line.text, start, out, decimals, roundResults, {&line});
    for (size_t i = static_cast<size_t>(lead); i < tokens.size(); ++i)
        if (tokens[i].Type() == TokenType::PercentSign) return false;
    const Token& first = tokens[static_cast<size_t>(lead)];
    const char16_t op = first.Type() == TokenType::Operator ? line.TextOf(first).front() : u'+';
    if (op == u'+') return Evaluate(tokens, line.text, start, out, decimals, roundResults, {&line});
    if (op != u'-') return false;
    TokenList withZero = tokens;
    withZero.insert(withZero.begin() + lead, Token(TokenType::Number, first.Start(), 0));
    return Evaluate(withZero, line.text, lead, out, decimals, roundResults, {&line});
}

}  // namespace

void Variable::Reevaluate(int firstTokenIndex) {
    if (Recalculate(firstTokenIndex)) tape->VariableChanged(this);
}

bool Variable::Recalculate(int firstTokenIndex) {
    firstToken = firstTokenIndex;
    if (!line || !tape) {
        valid = false;
        return false;
    }
    if (firstToken < 0 || firstToken >= static_cast<int>(line->tokens.size())) {
        valid = false;
        line->error = ErrInvalidVariableDefinition;
        return true;
    }
    valid = EvaluateDefinition(*line, firstToken, value, tape->decimals, tape->roundResults);
    line->error = valid ? ErrNone : ErrInvalidVariableDefinition;
    if (valid) line->value = value;
    return true;
}

const std::u16string& Variable::FormattedValue() {
    if (!line || !tape) {
        formattedValue.clear();
        return formattedValue;
    }
    formattedValue = FormatNumber(value, tape->roundLines, tape->decimals, tape->decimalSeparator,
                                  tape->ThousandsForDisplay(), false);
    return formattedValue;
}

// --- definition from a line --------------------------------------------------

void TapeLine::DefineFromEquals(int equalsIndex) {
    if (!tape || equalsIndex < 0 || equalsIndex >= static_cast<int>(tokens.size())) return;
    Tape& t = *tape;
    const int index = t.IndexOf(this);

    const DefinitionForm form = FindDefinitionForm(tokens, equalsIndex, false);
    bool ok = form.name >= 0 && IsValidVariableName(TextOf(form.name));
    if (ok && form.resultForm && !t.FollowsSeparator(index)) {
        error = ErrResultFormOnlyInSumLines;
        ok = false;
    }
    const std::u16string name = ok ? std::u16string(TextOf(form.name)) : std::u16string();
    if (ok) {
        // A definition further up takes the name from a lower one.
        if (Variable* found = t.FindVariable(name); found && found != variable) {
            const int foundIndex = found->line ? t.IndexOf(found->line) : -1;
            if (foundIndex > index && index >= 0) {
                found->line->error = ErrVariableNameInUse;
                found->line->variable = nullptr;
                t.RemoveVariable(name, false, true);
            } else {
                // The name belongs to a definition above (normally caught by the
                // tokenizer as a reference): this line must not take it over.
                ok = false;
            }
        }
    }
    if (!ok) {
        t.ReleaseDefinedVariable(*this);
        if (error != ErrResultFormOnlyInSumLines) error = ErrInvalidVariableName;
        return;
    }
    kind = LineKind::VariableDefinition;

    if (form.resultForm) {
        // A result line shows its sign by the operator only; the retokenized
        // number must carry it again, as the block total it holds did.
        const int op = form.expression;
        const int number = NextMeaningful(tokens, op);
        if (tokens[static_cast<size_t>(op)].Type() == TokenType::Operator &&
            TextOf(op) == u"-" && number >= 0 &&
            tokens[static_cast<size_t>(number)].Type() == TokenType::Number) {
            Token& n = tokens[static_cast<size_t>(number)];
            if ((n.Empty() || TextOf(n).front() != u'-') && !n.value.Get().IsNegative())
                n.value = n.value.Get().Negate();
        }
    }

    if (!variable) {
        variable = new Variable;  // adopted by the map in DefineVariable
        variable->tape = &t;
    }
    Token& nameToken = tokens[static_cast<size_t>(form.name)];
    nameToken.SetType(TokenType::VariableName);
    variable->name = TextOf(nameToken);
    variable->line = this;
    t.DefineVariable(variable, form.expression);
}

// --- the variables map -------------------------------------------------------

Variable* Tape::FindVariable(std::u16string_view name) const {
    if (!name.empty() && name.front() == u'-') name.remove_prefix(1);
    char16_t buffer[32];
    if (name.size() > std::size(buffer)) {
        auto it = variables.find(LowerVariableKey(name));
        return it == variables.end() ? nullptr : it->second.get();
    }
    for (size_t i = 0; i < name.size(); ++i) buffer[i] = FoldNameChar(name[i]);
    auto it = variables.find(std::u16string_view(buffer, name.size()));
    return it == variables.end() ? nullptr : it->second.get();
}

void Tape::DefineVariable(Variable* variable, int firstToken) {
    if (!variable) return;
    const std::u16string key = LowerVariableKey(variable->name);
    std::u16string renamedFrom;
    // Found, or where the name would go in.
    auto it = variables.lower_bound(key);
    const bool found = it != variables.end() && it->first == key;
    auto held = variable->mapKey.empty() ? variables.end()
                : variable->mapKey == key ? (found ? it : variables.end())
                                          : variables.find(variable->mapKey);
    const bool registered = held != variables.end() && held->second.get() == variable;
    if (!found) {
        std::unique_ptr<Variable> owned;
        if (registered) {
            renamedFrom = held->first;
            owned = std::move(held->second);
            // The old name may be the one right after the new: keep the hint valid.
            const bool hint = held == it;
            auto after = variables.erase(held);
            if (hint) it = after;
        }
        if (!owned) owned.reset(variable);
        variable->mapKey = key;
        variables.emplace_hint(it, key, std::move(owned));
    } else if (it->second.get() != variable) {
        // Another record holds the name; an unregistered record has no owner.
        if (variable->line) variable->line->error = ErrVariableNameInUse;
        if (!registered) delete variable;
        return;
    }
    variable->tape = this;
    if (variable->Recalculate(firstToken)) VariableChanged(variable, std::move(renamedFrom));
}

namespace {

// One variable's change on its way down the tape. A chain of definitions is
// followed with a stack of these rather than by recursion, so that a long chain
// cannot overflow the call stack.
struct Propagation {
    Variable* variable = nullptr;
    std::u16string key;
    int definition = -1;
    std::vector<std::u16string> heldBack;
    std::vector<int> reread;  // ascending
    std::vector<std::u16string> dependents;
    size_t next = 0;
};

// Reads the lines below the definition again, unless the lines below are fresh
// (the caller just read them with final values above); then queues the change.
// False when the change is held back or already on its way. renamedFrom: the
// former key of a record just moved to a new name, whose readers lost their
// variable without the record being removed.
bool BeginPropagation(Tape& tape, Variable* variable, bool fresh, std::vector<Propagation>& stack,
                      std::u16string_view removedKey, std::u16string renamedFrom = {}) {
    if (tape.HoldsBackVariables() || !variable || variable->propagating) {
        if (std::vector<std::u16string>* keys = tape.reading ? tape.reading->heldBackKeys : nullptr;
            keys && tape.HoldsBackVariables() && variable) {
            keys->push_back(LowerVariableKey(variable->name));
            if (!renamedFrom.empty()) keys->push_back(std::move(renamedFrom));
        }
        return false;
    }
    // A dependency loop must not go round forever.
    variable->propagating = true;
    Propagation p;
    p.variable = variable;
    p.definition = variable->line ? tape.IndexOf(variable->line) : -1;
    const int definition = p.definition;
    p.key = LowerVariableKey(variable->name);
    if (definition >= 0 && !fresh) {
        // A separator's tokens never involve a variable, and retokenizing one
        // recomputes the whole chain of blocks after it: skipping separators keeps
        // this pass linear on long tapes. The blocks that read the variable are
        // recomputed below.
        // The lines below are read with the propagation of any variable changed
        // on the way held back; those variables' keys collect here, so that the
        // blocks reading them are still recomputed.
        std::vector<std::u16string> heldBack;
        ReadingPass pass;
        pass.holdBack = true;
        pass.heldBackKeys = &heldBack;
        ReadingScope scope(tape, pass);
        auto read = [&](int i) {
            TapeLine* l = tape.Line(i);
            if (!l || l->kind == LineKind::Separator) return;
            // Read again, it would lose its reference to the removed variable and
            // with it the error that tells the user why its value is gone.
            if (!removedKey.empty() && l->kind == LineKind::Calculation && RefersTo(*l, removedKey))
                return;
            const LineKind kind = l->kind;
            const int error = l->error;
            const bool percent = l->percentOperand >= 0;
            const PackedDecimal amount = percent ? l->value : PackedDecimal();
            l->Retokenize(i);
            // Reading a line again drops the error its block gave it (a failed
            // block's result line): such a line's blocks are computed again below.
            const bool blockLine = kind == LineKind::Calculation || kind == LineKind::VariableDefinition ||
                                   l->kind == LineKind::Calculation || l->kind == LineKind::VariableDefinition;
            if (blockLine && (kind != l->kind || error != l->error)) {
                p.reread.push_back(i);
            } else if (percent && l->percentOperand >= 0 && !l->value.Get().NumericEquals(amount.Get())) {
                // A percent line's value is the amount its block gave it, which
                // reading turns back into the percentage: the block gives the same
                // amount again unless it reads a changed variable, and then it is
                // computed again below.
                l->value = amount;
            }
        };
        if (tape.fullVariableWalk) {
            for (int i = definition + 1; i < tape.LineCount(); ++i) {
                if (tape.IsUnread(i)) i = tape.UnreadEnd();
                read(i);
            }
        } else {
            // Every line below is read again, as ever, unless reading it would
            // change nothing: it names no variable that changed on the way (the
            // name index), defines none, and still holds what its last reading
            // left (its stamp).
            std::unordered_set<const TapeLine*> named;
            auto addNamers = [&](const std::u16string& k) {
                auto it = tape.NameIndex().find(NameHash(k));
                if (it != tape.nameIndex.end()) named.insert(it->second.begin(), it->second.end());
            };
            addNamers(p.key);
            if (!renamedFrom.empty()) addNamers(renamedFrom);
            size_t expanded = 0;
            for (int i = definition + 1; i < tape.LineCount(); ++i) {
                if (tape.IsUnread(i)) i = tape.UnreadEnd();
                const TapeLine* l = tape.Line(i);
                if (!l || l->kind == LineKind::Separator) continue;
                const bool same = !l->variable && l->kind != LineKind::VariableDefinition && l->readStamp != 0 &&
                                  !named.count(l) && l->readStamp == l->StateHash(tape.FollowsSeparator(i));
                if (same) continue;
                read(i);
                for (; expanded < heldBack.size(); ++expanded) addNamers(heldBack[expanded]);
            }
        }
        p.heldBack = std::move(heldBack);
    }
    if (!renamedFrom.empty()) p.heldBack.push_back(std::move(renamedFrom));
    p.key = LowerVariableKey(variable->name);
    p.dependents = DependentKeys(tape, *variable, p.key);
    stack.push_back(std::move(p));
    return true;
}

// Whether line i defines key (in either form) but was kept from the name, with
// an expression that evaluates: a second definition blocked by a name that has
// gone, which takes it when read again.
bool TakesFreedName(Tape& tape, int i, std::u16string_view key) {
    TapeLine* l = tape.Line(i);
    if (!l || l->error == ErrNone) return false;
    const int equals = FindType(l->tokens, TokenType::Equals);
    if (equals < 0) return false;
    const DefinitionForm form = FindDefinitionForm(l->tokens, equals, true);
    if (form.name < 0 || ReferenceKey(l->TextOf(form.name)) != key) return false;
    if (form.resultForm && !tape.FollowsSeparator(i)) return false;
    TokenList copy = l->tokens;
    copy[static_cast<size_t>(form.name)].SetType(TokenType::Comment);
    DecimalValue probe;
    const int savedError = l->error;
    const bool evaluates = Evaluate(copy, l->text, form.expression, probe, tape.decimals, tape.roundResults, {l});
    l->error = savedError;
    return evaluates;
}

// Line i takes the name it was kept from. A line naming its block's total holds
// the number its text shows, which a refused name left unchanged since: the
// block above gives it its total, and the chain below starts from that.
void TakeFreedName(Tape& tape, int i) {
    TapeLine* l = tape.Line(i);
    l->Retokenize(i);
    if (IsResultVariableLine(*l) && tape.FollowsSeparator(i)) tape.RecomputeBlockAt(i);
}

// Recomputes the blocks that read the variable or a variable held back on the
// way, after its dependents have taken their new values.
void FinishPropagation(Tape& tape, const Propagation& p) {
    Variable* variable = p.variable;
    const std::u16string& key = p.key;
    const std::vector<int>& reread = p.reread;
    const KeySet heldBackSet(p.heldBack.begin(), p.heldBack.end());
    int skip = 0;
    size_t nextReread = 0;
    auto recompute = [&](int i) {
        while (nextReread < reread.size() && reread[nextReread] < i) ++nextReread;
        const bool changed = nextReread < reread.size() && reread[nextReread] == i;
        TapeLine* l = tape.Line(i);
        if (!l) return;
        if (!changed) {
            if (l->kind != LineKind::Calculation) return;
            if (RefersTo(*l, key)) variable->UpdateReferences(*l);
            else if (heldBackSet.empty() || !RefersToAny(*l, heldBackSet)) return;
        } else if (l->kind == LineKind::Calculation && RefersTo(*l, key)) {
            variable->UpdateReferences(*l);
        }
        if (i < skip) return;
        // A result line gets its error back from the block above it, and the
        // chain carries on into the block that it opens.
        const int from = changed && tape.FollowsSeparator(i) && i >= 2 &&
                                 tape.Line(i - 2)->kind == LineKind::Calculation
                             ? i - 2
                             : i;
        skip = tape.Recompute(from) - 3;
    };
    auto recomputeRest = [&](int from) {
        for (int i = std::max(from, 0); i < tape.LineCount(); ++i) {
            if (tape.IsUnread(i)) i = tape.UnreadEnd();
            recompute(i);
        }
    };
    if (tape.fullVariableWalk) {
        recomputeRest(p.definition + 1);
        return;
    }
    // The lines that can need it: those read again above, and those naming the
    // variable or a held-back one.
    std::vector<int> candidates = reread;
    // Gathered first and sorted once: a chain holds back thousands of keys.
    tape.AddLinesNaming(key, p.definition, candidates);
    for (const std::u16string& k : heldBackSet) tape.AddLinesNaming(k, p.definition, candidates);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    const int count = tape.LineCount();
    for (int i : candidates) {
        if (tape.IsUnread(i)) continue;
        recompute(i);
        if (tape.LineCount() != count) {  // lines came or went: indices are stale
            recomputeRest(i + 1);
            return;
        }
    }
}

}  // namespace

void Tape::VariableChanged(Variable* variable, std::u16string renamedFrom, std::u16string_view removedKey) {
    std::vector<Propagation> stack;
    struct Unwind {  // also when an exception passes through
        std::vector<Propagation>& stack;
        ~Unwind() {
            for (Propagation& p : stack) p.variable->propagating = false;
        }
    } unwind{stack};
    if (!BeginPropagation(*this, variable, false, stack, removedKey, std::move(renamedFrom))) return;
    while (!stack.empty()) {
        Propagation& p = stack.back();
        if (p.next < p.dependents.size()) {
            const std::u16string k = p.dependents[p.next++];
            auto it = variables.find(k);
            if (it == variables.end() || !DependsOn(*it->second, p.key)) continue;
            Variable* dependent = it->second.get();
            const int below = dependent->line ? IndexOf(dependent->line) : -1;
            if (p.definition >= 0 && below >= 0 && below < p.definition) {
                // A definition above this one cannot read it (its reference is
                // left from a removed variable of that name): its line is read
                // again, as a fresh reading of the tape reads it.
                dependent->line->Retokenize(below);
                continue;
            }
            // Every line below a dependent further down was just read with final
            // values above it: the dependent need not read them again. Without
            // this a chain of n variables costs n passes over the tape.
            const bool fresh = p.definition >= 0 && below > p.definition;
            if (dependent->Recalculate(dependent->firstToken))
                BeginPropagation(*this, dependent, fresh, stack, removedKey);
            continue;
        }
        FinishPropagation(*this, p);
        p.variable->propagating = false;
        stack.pop_back();
    }
}

void Tape::RemoveVariable(std::u16string_view name, bool clearName, bool takenAbove) {
    auto it = variables.find(ReferenceKey(name));
    if (it == variables.end()) return;
    std::unique_ptr<Variable> record = std::move(it->second);
    MarkNamersUnread(it->first);
    variables.erase(it);
    record->mapKey.clear();
    const std::u16string key = LowerVariableKey(record->name);
    MarkNamersUnread(key);

    TapeLine* definition = record->line;
    if (definition && definition->variable == record.get()) definition->variable = nullptr;
    if (clearName && definition) {
        const int nameToken = FindType(definition->tokens, TokenType::VariableName);
        if (nameToken >= 0) {
            definition->SetTokenText(nameToken, {});
            definition->TextChanged();
            definition->Retokenize();
        }
    }
    // The definition further up takes the name at once and passes its value to
    // the same dependents and readers: breaking them first would let their
    // propagation read a third definition further down, which would take the
    // name before the upper one could.
    if (takenAbove) return;

    for (const std::u16string& k : DependentKeys(*this, *record, key)) {
        auto dep = variables.find(k);
        if (dep == variables.end() || !DependsOn(*dep->second, key)) continue;
        Variable* d = dep->second.get();
        d->value = ZeroValue();
        // Its expression can no longer be computed: readers must not take the 0 as real.
        d->valid = false;
        if (d->line) {
            d->line->error = ErrInvalidVariableDefinition;
            d->line->value = d->value;  // as reading the line again would leave it
        }
        VariableChanged(d, {}, key);
    }

    // The defining line may be on its way out; scan by index, never through it.
    auto update = [&](int i) {
        TapeLine* l = Line(i);
        if (!l || l == definition || l->kind != LineKind::Calculation || !RefersTo(*l, key)) return;
        record->UpdateReferences(*l);
        Recompute(i);
    };
    auto updateRest = [&](int from) {
        for (int i = from; i < LineCount(); ++i) {
            if (IsUnread(i)) i = UnreadEnd();
            update(i);
        }
    };
    auto updateReaders = [&] {
        if (fullVariableWalk) {
            updateRest(0);
            return;
        }
        const int count = LineCount();
        for (int i : LinesNaming(key, -1)) {
            if (IsUnread(i)) continue;
            update(i);
            if (LineCount() != count) {  // lines came or went: indices are stale
                updateRest(i + 1);
                return;
            }
        }
    };
    updateReaders();

    // A lower definition kept from the name by this one takes it now, as it does
    // when this one is renamed (and as reading the tape anew gives). Only after
    // the readers above it have their error 5: they must not find it.
    for (int i : LinesNaming(key, -1)) {
        if (IsUnread(i) || Line(i) == definition || !TakesFreedName(*this, i, key)) continue;
        TakeFreedName(*this, i);
        break;
    }
}

bool Tape::RenameVariable(std::u16string_view newName, std::u16string_view oldName) {
    Variable* v = FindVariable(oldName);
    if (!v || !v->line) return false;
    TapeLine& definition = *v->line;
    const int nameToken = FindType(definition.tokens, TokenType::VariableName);
    if (nameToken < 0) return false;
    // The caller checks the name; the map must not lose a record to a bad one.
    const std::u16string trimmed(TrimBlanks(newName));
    if (!IsValidVariableName(trimmed)) return false;
    const std::u16string oldKey = LowerVariableKey(v->name);
    const std::u16string newKey = LowerVariableKey(trimmed);
    if (newKey != oldKey && variables.count(newKey)) return false;

    ReadingPass pass;
    pass.holdBack = true;
    ReadingScope scope(*this, pass);
    auto node = variables.extract(oldKey);
    v->oldName = v->name;
    v->name = trimmed;
    node.key() = newKey;
    v->mapKey = newKey;
    variables.insert(std::move(node));

    // Whether the record is still the one registered under the new name; it is
    // never touched once it is gone.
    auto still = [&] {
        auto e = variables.find(newKey);
        return e != variables.end() && e->second.get() == v;
    };
    const int defIndex = IndexOf(&definition);
    for (int i = defIndex + 1; defIndex >= 0 && i < LineCount() && still(); ++i) {
        if (!TakesFreedName(*this, i, oldKey)) continue;
        TakeFreedName(*this, i);
        break;
    }

    for (int i = defIndex + 1; defIndex >= 0 && i < LineCount() && still(); ++i) {
        TapeLine* l = Line(i);
        if (!l || !RefersTo(*l, oldKey)) continue;
        v->UpdateReferences(*l);
        Recompute(i);
    }

    MarkNamersUnread(oldKey);
    MarkNamersUnread(newKey);
    // Recomputing may have laid the line out again, so the name is looked up anew.
    if (still()) {
        const int name = FindType(definition.tokens, TokenType::VariableName);
        if (name >= 0) definition.SetTokenText(name, v->name);
        v->oldName.clear();
        definition.TextChanged();
        // The line may no longer hold a definition (a result form whose separator
        // went away): re-reading it can then release the record.
        definition.Retokenize(defIndex);
    }
    return true;
}

void Tape::ReleaseDefinedVariable(TapeLine& line) {
    Variable* v = line.variable;
    if (!v) return;
    line.variable = nullptr;
    if (FindVariable(v->name) == v) {
        RemoveVariable(v->name, false);
        return;
    }
    // Registered under an earlier name: re-key it so the removal finds it.
    auto it = v->mapKey.empty() ? variables.end() : variables.find(v->mapKey);
    if (it != variables.end() && it->second.get() == v) {
        auto node = variables.extract(it);
        const std::u16string key = LowerVariableKey(v->name);
        if (variables.count(key)) return;  // name taken: the record just goes
        node.key() = key;
        v->mapKey = key;
        variables.insert(std::move(node));
        RemoveVariable(v->name, false);
    }
}

void Tape::AssignVariableHotkeys() {
    // Each free number, lowest first, goes to the next variable in name order
    // that has none; one walk finds both the free numbers and the takers.
    bool held[11] = {};
    std::vector<Variable*> takers;
    takers.reserve(10);
    for (auto& [key, v] : variables) {
        if (v->hotkey >= 1 && v->hotkey <= 10) held[v->hotkey] = true;
        else if (v->hotkey == 0 && takers.size() < 10) takers.push_back(v.get());
    }
    size_t next = 0;
    for (int n = 1; n <= 10 && next < takers.size(); ++n)
        if (!held[n]) takers[next++]->hotkey = n;
}

void Tape::SetVariableHotkey(std::u16string_view name, int n) {
    Variable* target = FindVariable(name);
    if (!target || n < 0 || n > 10) return;
    if (n > 0)
        for (auto& [key, v] : variables)
            if (v->hotkey == n) v->hotkey = 0;
    target->hotkey = n;
    if (onModified) onModified();
}

int Tape::DefinitionColumn(const Variable& variable) const {
    if (!variable.line) return 0;
    const TokenList& tokens = variable.line->tokens;
    const int name = FindType(tokens, TokenType::VariableName);
    const int equals = FindType(tokens, TokenType::Equals);
    int last = -1;
    if (name >= 0 && equals >= 0 && name > equals) {
        last = name;
    } else {
        for (int i = static_cast<int>(tokens.size()) - 1; i >= 0 && last < 0; --i)
            if (IsMeaningful(tokens[static_cast<size_t>(i)].Type())) last = i;
    }
    if (last < 0) return static_cast<int>(variable.line->text.size());
    int column = 0;
    for (int i = 0; i <= last; ++i) column += static_cast<int>(tokens[static_cast<size_t>(i)].Length());
    return column;
}

}  // namespace sv
