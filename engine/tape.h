#pragma once
// The tape: an ordered list of lines with caret, selection, formatting settings
// and variables. The engine parts (tokens, evaluation, blocks, variables, layout)
// and the plain text model live here; typing, undo and files are in document/.
//
// Which file implements what:
//   tokenizer.cpp  TapeLine::Retokenize, SetTokenText, InsertToken, EvaluateLine,
//                  ResolveValue, line queries
//   evaluate.cpp   Evaluate, ApplyOperator, CallFunction (evaluate.h)
//   blocks.cpp     ComputeBlock, Recompute, RecomputeBlockAt, RecomputeAfterChange,
//                  RecomputeAll, Check*, SetResult, SetOperator, InsertSeparator,
//                  ComputeSelectionTotal
//   variables.cpp  Variable, the variables map, definitions, propagation, hotkeys
//   name_index.cpp the name index and line stamps that keep propagation small
//   layout.cpp     TapeLine::Reformat, TapeLine::ToggleSign
//   tape.cpp       construction, lines, caret, selection, modes and settings

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/decimal.h"
#include "engine/evaluate.h"
#include "engine/token.h"

namespace sv {

class Tape;
class TapeLine;

struct Cursor {
    int line = 0;
    int column = 0;
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

// What changed since the last undo snapshot, so that the next one copies only
// the lines that did (a keystroke on a huge tape must not copy the whole text).
struct ChangeJournal {
    int movedFrom = INT_MAX;   // lowest index where lines were inserted or removed
    int lineDelta = 0;         // lines inserted minus lines removed
    std::vector<int> changed;  // indices of lines whose text changed, repeats allowed
    bool all = true;           // no earlier snapshot to build on: take everything
    void Reset() {
        movedFrom = INT_MAX;
        lineDelta = 0;
        changed.clear();
        all = false;
    }
};

// What an edit asks of the blocks it computes: Enter closes the block (separator
// and result line), and the caret's line stays as typed while the user is on it.
struct BlockEdit {
    bool close = false;
    bool caretAsTyped = false;
};

// Lines read in bulk, top-down (an insertion of many lines, a reading of every
// line, a variable's readers read again): what reading one line would set off
// further down is held back or kept off the lines not read yet.
struct ReadingPass {
    // Variable changes are not passed on while the pass runs; their keys go to
    // heldBackKeys when the pass collects them, so that their readers are
    // recomputed afterwards.
    bool holdBack = false;
    std::vector<std::u16string>* heldBackKeys = nullptr;
    // [unreadBegin, unreadEnd): lines inserted but not read yet; -1 when none.
    int unreadBegin = -1;
    int unreadEnd = -1;
};

// A normalised selection: start before end.
struct Selection {
    int startLine = -1;
    int startColumn = -1;
    int endLine = -1;
    int endColumn = -1;
    bool IsEmpty() const {
        return startLine < 0 || (startLine == endLine && startColumn == endColumn);
    }
    friend bool operator==(const Selection&, const Selection&) = default;
};

struct Variable {
    bool valid = false;
    std::u16string operatorText = u"+";  // kept for the file's VARINFO only
    std::u16string oldName;              // only while a rename is applied
    std::u16string name;                 // as written in the definition
    std::u16string mapKey;               // key the tape's map holds it under; empty when not held
    int hotkey = 0;                      // 0 none, 1..10 for Ctrl+1..Ctrl+9, Ctrl+0
    bool propagating = false;            // its change is travelling down the tape
    TapeLine* line = nullptr;            // defining line (not owned)
    int firstToken = -1;                 // start of the defining expression on that line
    DecimalValue value;
    std::u16string formattedValue;       // buffer of FormattedValue
    Tape* tape = nullptr;

    ~Variable();  // clears the defining line's pointer to it

    void UpdateReferences(TapeLine& line);
    void Reevaluate(int firstTokenIndex);  // Recalculate, then the change travels
    bool Recalculate(int firstTokenIndex);  // false when there is nothing to pass on
    const std::u16string& FormattedValue();
};

// Tokens a calculation line holds once laid out: the layout may add the leading
// blank, the operator, the padding, a percent amount and one blank before a
// comment. Reserving them at once keeps a big tape from doubling every list.
size_t LayoutReserve(const TokenList& tokens);

class TapeLine {
public:
    explicit TapeLine(Tape* owner, std::u16string text = {});
    ~TapeLine();
    TapeLine(const TapeLine&) = delete;
    TapeLine& operator=(const TapeLine&) = delete;

    // Widest first, so that the line takes 112 bytes (a tape holds millions; one
    // byte more costs sixteen in the allocator).
    Tape* tape;
    TokenList tokens;
    Variable* variable = nullptr;  // the variable this line defines, not owned
    std::u16string text;
    PackedDecimal value;
    int percentOperand = -1;  // index of the token before '%', -1 none
    mutable int indexHint = -1;  // cache for Tape::IndexOf
    int knownLength = 0;         // text length as last reported to the tape
    int16_t error = ErrNone;     // a RezuError
    LineKind kind = LineKind::Text;
    // The layout this line last got (Tape::LayoutKey, | 0x80 below a separator), 0
    // none; any other change of the text forgets it, so a line laid out and
    // untouched since is not laid out again.
    uint8_t laidOut = 0;
    // Where this line stands in the tape's name index: one slot per distinct word
    // that could name a variable (see Tape::IndexNames).
    struct NameSlot {
        uint32_t hash;
        uint32_t position;  // in the index's list for that hash
    };
    // One pointer, as most lines name nothing: slot 0 of the block holds the
    // count and the capacity.
    class NameSlots {
    public:
        NameSlots() = default;
        ~NameSlots() { delete[] block_; }
        NameSlots(const NameSlots&) = delete;
        NameSlots& operator=(const NameSlots&) = delete;
        size_t size() const { return block_ ? block_[0].hash : 0; }
        bool empty() const { return size() == 0; }
        NameSlot* begin() { return block_ ? block_ + 1 : nullptr; }
        NameSlot* end() { return begin() + size(); }
        const NameSlot* begin() const { return block_ ? block_ + 1 : nullptr; }
        const NameSlot* end() const { return begin() + size(); }
        void push_back(NameSlot slot);
        void clear() {
            delete[] block_;
            block_ = nullptr;
        }

    private:
        NameSlot* block_ = nullptr;
    };
    NameSlots nameSlots;
    // StateHash as the last Retokenize left the line; 0 when it must be read again.
    // A line whose state still matches reads the same again, so a variable's
    // propagation passes it by.
    uint64_t readStamp = 0;
    uint64_t StateHash(bool followsSeparator) const;

    // Every change of text ends here (the undo journal and the longest line).
    void TextChanged();

    // Re-reads the text into tokens, kind, error, value; index -1 looks it up.
    void Retokenize(int index = -1);
    std::u16string_view TextOf(const Token& t) const { return sv::TextOf(text, t); }
    std::u16string_view TextOf(int i) const { return TextOf(tokens[static_cast<size_t>(i)]); }
    // Token edits keep the tokens covering the text: the text changes with them and
    // the tokens after move along. The caller ends its edit with TextChanged.
    void SetTokenText(int i, std::u16string_view s);
    // A token with its text before token `at` (the end when at is the count).
    void InsertToken(int at, Token token, std::u16string_view s);
    void EvaluateLine();
    // Column layout of a calculation line (adding-machine form). blockCurrent: the
    // line's block was just computed, so a percent line's amount is already in its
    // value and its block is not computed again for it.
    void Reformat(bool followsSeparator, bool blockCurrent = false);
    // -1 a negative number became positive, 1 a minus was added, 0 nothing changed.
    int ToggleSign();
    // The definition forms of a line holding an Equals token (variables.cpp):
    // kind VariableDefinition with the name token a VariableName, or error 14 / 2.
    void DefineFromEquals(int equalsIndex);
    void SetResult(const DecimalValue& v);
    bool SetOperator(char16_t op);
    int Index() const;
    const std::u16string& ErrorMessage() const;  // empty for error 0
};

static_assert(sizeof(TapeLine) <= 112, "a line grew; a tape holds millions");

class Tape {
public:
    Tape(char16_t decimalSeparator = u'.', char16_t thousandsSeparator = u',');
    ~Tape();
    Tape(const Tape&) = delete;
    Tape& operator=(const Tape&) = delete;

    // Settings and state, in the order of the data model.
    char16_t decimalSeparator;
    char16_t thousandsSeparator;
    int indentation = 10;
    int decimals = 2;
    bool showThousandsSeparator = true;
    bool roundLines = false;
    bool roundResults = true;
    bool automaticOperatorSpacing = true;
    bool separatorLineEditing = true;
    bool calculatorMode = true;
    std::vector<std::unique_ptr<TapeLine>> lines;  // never empty between operations
    int caretLine = 0;
    int caretColumn = 0;
    // key: LowerVariableKey; looked up by view too (no key built per word read)
    std::map<std::u16string, std::unique_ptr<Variable>, std::less<>> variables;
    Cursor selectionAnchor{-1, -1};
    Cursor selectionEnd{-1, -1};
    // Called when an engine operation marks the document modified (hotkeys).
    std::function<void()> onModified;
    // The bulk reading under way, if any (see ReadingPass); set only by ReadingScope.
    ReadingPass* reading = nullptr;
    bool HoldsBackVariables() const { return reading && reading->holdBack; }
    // Lines that came in with one multi-line insertion and are still waiting to be
    // read top-down: propagation passes over them as if they were not there yet.
    bool IsUnread(int index) const {
        return reading && index >= reading->unreadBegin && index < reading->unreadEnd;
    }
    int UnreadEnd() const { return reading ? reading->unreadEnd : -1; }
    ChangeJournal journal;
    // Whether an edit is under way whose caret line stays as typed, for the
    // computations a change sets off on its own (a line read again, a variable
    // passing on its value); the editing code gives its computations a BlockEdit.
    // Such a computation never closes a block. False between edits.
    bool caretAsTyped = false;
    BlockEdit SetOffEdit() const { return {false, caretAsTyped}; }
    // Which lines hold a word that could name a variable, by a hash of the
    // variable key the word would look up: a changed variable re-reads only these.
    // A superset is harmless (a line read again reads the same); a line missing
    // from it would keep a stale value. Kept by TapeLine::Retokenize and
    // DiscardLine once built; built by NameIndex() on first need, so a tape that
    // never defines a variable never hashes its words. Ask through NameIndex().
    mutable std::unordered_map<uint32_t, std::vector<TapeLine*>> nameIndex;
    const std::unordered_map<uint32_t, std::vector<TapeLine*>>& NameIndex() const;
    // Propagate a variable change by reading every line below the definition (the
    // walk the name index replaces); kept so the two can be compared.
    bool fullVariableWalk = false;

    // Journal entries; the insertion and removal sites call NoteLinesMoved.
    void NoteTextChanged(int index);
    void NoteLinesMoved(int index, int delta);

    // --- text model (tape.cpp) ---
    void Clear(bool recreate);
    int LineCount() const { return static_cast<int>(lines.size()); }
    TapeLine* Line(int index) const;  // nullptr when out of range
    TapeLine* CurrentLine() const { return Line(caretLine); }
    int IndexOf(const TapeLine* line) const;  // -1 when not in this tape
    std::u16string GetText(std::u16string_view separator) const;
    void AppendText(std::u16string& out, std::u16string_view separator) const;
    TapeLine* LongestLine() const;
    int LongestLength() const;  // kept up to date per change, not by a walk per key
    std::size_t TotalLength() const;  // characters of all lines, kept the same way
    // Inserts a line (retokenised) at index; returns it.
    TapeLine* InsertLine(int index, std::u16string text);
    void RemoveLine(int index);  // keeps one line at least
    // Frees a line already taken out of `lines`: its words leave the name index,
    // the variable it defines is released (the lines naming it read again), then
    // it goes. Every removal of a line ends here; a line's destructor computes
    // nothing, and Clear and ~Tape drop index and variables wholesale instead.
    void DiscardLine(std::unique_ptr<TapeLine> removed);

    void SetCaret(int line, int column, bool create = false);
    void MoveLeft();
    void MoveRight();
    void MoveUp(int n = 1);
    void MoveDown(int n = 1);
    void WordLeft();
    void WordRight();
    void SnapToOperatorGap();
    Cursor Caret() const { return {caretLine, caretColumn}; }

    void SetSelection(int anchorLine, int anchorColumn, int endLine, int endColumn);
    void ClearSelection();
    bool HasSelection() const;
    Selection GetSelection() const;  // normalised; empty when none
    void SelectAll();
    void SelectWordAtCaret();
    std::u16string GetSelectedText(std::u16string_view separator) const;

    void SetCalculatorMode(bool on);
    // Reads every line again, top-down. keepUnchanged: no setting that reading
    // depends on changed since the lines were last read (a load whose file had the
    // program's separators and decimals), so a line that still holds what its last
    // reading left, names no variable and defines none is not read again.
    void RetokenizeAll(bool keepUnchanged = false);
    void RelayoutSeparatorLines();
    void ChangeSeparators(char16_t newDecimal, char16_t newThousands);
    void ApplySettings(int decimals, int indentation, bool roundLines, bool roundResults);
    std::u16string SeparatorText() const;  // blank, indentation+decimals+3 dashes, blank
    bool FollowsSeparator(int index) const;
    // Below a separator that closes a block: the block gives the line its value and
    // its sign operator, so its layout leaves the minus out. Below a separator that
    // closes none, nothing would set the operator, and the text must keep the sign.
    bool LaysOutAsResult(int index) const;
    char16_t ThousandsForDisplay() const { return showThousandsSeparator ? thousandsSeparator : 0; }

    // --- blocks (blocks.cpp) ---
    // The forms without a BlockEdit compute for the edit in progress.
    int ComputeBlock(int index, bool computeOnly, DecimalValue* out = nullptr, BlockEdit edit = {});
    int Recompute(int index, bool computeOnly = false, DecimalValue* out = nullptr);
    int Recompute(int index, BlockEdit edit);
    bool RecomputeBlockAt(int index);
    bool RecomputeBlockAt(int index, BlockEdit edit);
    // RecomputeBlockAt that tells where the chain of blocks stopped: the index
    // Recompute returned, -1 when nothing was computed.
    int RecomputeChainAt(int index);
    int RecomputeChainAt(int index, BlockEdit edit);
    void RecomputeAfterChange(TapeLine& line);
    void RecomputeAll();
    void RecomputeAll(BlockEdit edit);
    bool CheckFirstOperator(int index, TapeLine& line);
    bool CheckPercentLine(int index, TapeLine& line);
    void InsertSeparator(int index);
    std::u16string ComputeSelectionTotal(const Selection& selection) const;

    // --- variables (variables.cpp) ---
    Variable* FindVariable(std::u16string_view name) const;
    void DefineVariable(Variable* variable, int firstToken);
    // renamedFrom: the key the record was held under until this change renamed it.
    // removedKey: a variable being removed, whose readers the change leaves to the
    // removal (they keep their references and get error 5 there).
    void VariableChanged(Variable* variable, std::u16string renamedFrom = {}, std::u16string_view removedKey = {});
    // takenAbove: the name goes to a definition further up at once, which passes
    // its value on itself: nothing propagates, and no lower definition takes it.
    void RemoveVariable(std::u16string_view name, bool clearName, bool takenAbove = false);
    bool RenameVariable(std::u16string_view newName, std::u16string_view oldName);
    void ReleaseDefinedVariable(TapeLine& line);
    void AssignVariableHotkeys();
    void SetVariableHotkey(std::u16string_view name, int n);
    int DefinitionColumn(const Variable& variable) const;
    void IndexNames(TapeLine& line);
    void UnindexNames(TapeLine& line);
    // Indices above `after`, ascending, of the lines whose words may name `key`.
    std::vector<int> LinesNaming(std::u16string_view key, int after) const;
    // The same indices appended to `found`, unsorted.
    void AddLinesNaming(std::u16string_view key, int after, std::vector<int>& found) const;
    // The lines naming `key` read differently now (its record went or moved).
    void MarkNamersUnread(std::u16string_view key);

    // 1..127 for the layout settings now in force (decimals, indentation,
    // rounding, separators), the same number while they stay the same; 0 when
    // too many different settings were seen to tell them apart.
    int LayoutKey() const;

private:
    friend class TapeLine;
    // The expression ComputeBlock gathers: its tokens and text and, for each token,
    // the line it stands for. Kept between calls for its capacity; nothing
    // computes a block while it is filled and evaluated.
    struct BlockExpression {
        Expression expression;
        std::vector<TapeLine*> lines;
    };
    BlockExpression blockExpression_;
    // A line is read into this list, which keeps its room, and then copied into
    // one of its own size: one allocation per line instead of one per doubling.
    TokenList readTokens_;
    // A number laid out is formatted here first, for the same reason.
    std::u16string formatted_;
    // The text a layout edits, for the same reason (TapeLine::Reformat).
    std::u16string layoutText_;
    mutable bool nameIndexBuilt_ = false;  // see nameIndex
    struct LayoutSettings {
        bool roundLines;
        int decimals;
        int indentation;
        char16_t decimalSeparator;
        char16_t thousandsSeparator;
        friend bool operator==(const LayoutSettings&, const LayoutSettings&) = default;
    };
    mutable std::vector<LayoutSettings> layoutKeys_;
    mutable int longest_ = 0;
    mutable bool longestKnown_ = true;
    std::size_t total_ = 0;
};

// Makes a reading pass the tape's for a scope and puts the previous one back, also
// when an exception passes. A pass inside another keeps the outer one's unread
// lines, holds back what it held back, and collects into its keys unless the inner
// pass brings its own.
class ReadingScope {
public:
    ReadingScope(Tape& tape, ReadingPass& pass) : tape_(tape), saved_(tape.reading) {
        if (saved_) {
            pass.holdBack = pass.holdBack || saved_->holdBack;
            if (pass.unreadEnd < 0) {
                pass.unreadBegin = saved_->unreadBegin;
                pass.unreadEnd = saved_->unreadEnd;
            }
            if (!pass.heldBackKeys) pass.heldBackKeys = saved_->heldBackKeys;
        }
        tape.reading = &pass;
    }
    ~ReadingScope() { tape_.reading = saved_; }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

private:
    Tape& tape_;
    ReadingPass* saved_;
};

// --- tokenizer.cpp ---
// Copies the variable's value into a reference token of line (negated for a
// "-Name" text); sets error 6 on the line and NaN when the variable is missing or
// invalid. Other tokens, and tokens without a line, are returned as they are.
DecimalValue ResolveValue(const Token& token, TapeLine* line);
// The same for a token whose text is given (a copy of a line's token).
DecimalValue ResolveValue(const Token& token, std::u16string_view text, TapeLine* line);
char16_t LineOperator(const TapeLine& line);  // blank when none
bool IsValueLine(const TapeLine& line);
bool IsResultVariableLine(const TapeLine& line);
bool IsOperatorOnly(const TapeLine& line);
bool IsWordChar(char16_t c);      // word characters of caret moves
bool IsNameStartChar(char16_t c); // letters, '_', U+00C0..U+00FF less U+00C7, U+00F7
                                  // (tokenizer word class)

// --- variables.cpp ---
bool IsValidVariableName(std::u16string_view name);
std::u16string LowerVariableKey(std::u16string_view name);
// Hash of the variable key a word would look up (leading '-' and blanks dropped,
// case folded as LowerVariableKey folds); 0 when the word cannot be a name.
uint32_t NameHash(std::u16string_view word);
// A name character as variable keys hold it (ASCII and Latin-1 capitals folded).
char16_t FoldNameChar(char16_t c);

// The string-table text of an error code (2100 + code).
const std::u16string& ErrorText(int code);

}  // namespace sv
