// Variables: definition, propagation of a change, redefinition, removal, rename,
// hotkeys. Lines are edited the way the editing core does it: new text, then
// Retokenize.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tape.h"

namespace sv {
namespace {

// Characters beyond ASCII all become '#', so texts that differ only in those would compare equal;
// it is meant for ASCII texts and for messages.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '#';
    return out;
}

// The test framework builds a new fixture for each test, so each one starts with an empty tape of
// its own.
class VariablesTest : public ::testing::Test {
protected:
    Tape tape{u',', u'.'};

    // The first text goes into the line a new tape already has, the others are inserted below in
    // order. Each line is read as it arrives, so it sees the definitions above it but none that
    // follow. The list must not be empty.
    void Fill(const std::vector<std::u16string>& texts) {
        SetText(0, texts.front());
        for (size_t i = 1; i < texts.size(); ++i) tape.InsertLine(static_cast<int>(i), texts[i]);
    }
    // Changing the text alone has no effect on values; Retokenize reads it and carries a changed
    // variable on to the lines that use it. It must be given the line's own index.
    void SetText(int index, std::u16string text) {
        tape.Line(index)->text = std::move(text);
        tape.Line(index)->Retokenize(index);
    }
    TapeLine& L(int index) { return *tape.Line(index); }
    // The variable's value rounded for comparison, or "none".
    std::string Value(std::u16string_view name, int decimals = 8) {
        const Variable* v = tape.FindVariable(name);
        // A variable with a broken definition still exists and may show as zero, so "none" means
        // strictly that the name is not registered.
        return v ? RoundToDecimals(v->value, decimals).ToAscii() : "none";
    }
    std::string LineValue(int index, int decimals = 8) {
        return RoundToDecimals(L(index).value, decimals).ToAscii();
    }
};

TEST(VariableNames, ValidityAndKeys) {
    struct Case {
        std::u16string name;
        bool valid;
    };
    // Blanks around a name are ignored but not within it, and a function's name is allowed as a
    // variable's.
    const Case cases[] = {
        {u"Factor", true},    {u"_x1", true},        {u"  rate\t", true}, {u"sin", true},
        {u"\u00C8t\u00E9", true}, {u"\u00D7x", true},  {u"", false},        {u"   ", false},
        {u"1abc", false},     {u"\u00C7a", false},   {u"a\u00F7", false}, {u"a b", false},
        {u"a-b", false},      {u"\u0100", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidVariableName(c.name), c.valid) << Narrow(c.name);

    // Upper-case Latin letters move up by 0x20, as U+00C0 to U+00E0, but U+00D7 lies in the middle
    // of that range and stays, as does U+00DF. Shifting U+00D7 would give U+00F7, which is not
    // allowed in a name.
    EXPECT_EQ(LowerVariableKey(u"AbZ_9"), u"abz_9");
    EXPECT_EQ(LowerVariableKey(u"\u00C0\u00D6\u00D7\u00D8\u00DE\u00DF"),
              u"\u00E0\u00F6\u00D7\u00F8\u00FE\u00DF");
}

TEST_F(VariablesTest, ChainEvaluatesAndAChangeTravelsDown) {
    Fill({u"+ factor", u"InterestRate = 3,5", u"Years = 10",
          u"Factor = (1 + InterestRate/100) ^ Years", u"+ factor", u"Double = Factor * 2"});
    EXPECT_EQ(L(0).kind, LineKind::Text) << "a reference above the definition is a comment";
    EXPECT_EQ(L(3).kind, LineKind::VariableDefinition);
    EXPECT_EQ(L(3).error, ErrNone);
    EXPECT_EQ(Value(u"Factor"), "1.41059876");
    EXPECT_EQ(L(4).kind, LineKind::Calculation);
    EXPECT_EQ(Narrow(L(4).text), "+ Factor");
    EXPECT_EQ(LineValue(4), "1.41059876");

    SetText(1, u"InterestRate = 4");
    EXPECT_EQ(Value(u"factor"), "1.48024428");
    EXPECT_EQ(LineValue(4), "1.48024428");
    EXPECT_EQ(Value(u"DOUBLE"), "2.96048857");
    EXPECT_EQ(Value(u"-Factor"), "1.48024428") << "a leading minus is ignored by the lookup";
}

TEST_F(VariablesTest, InvalidDefinitionsGetTheirErrors) {
    struct Case {
        const char* id;
        std::vector<std::u16string> lines;  // the last one is checked
        int error;
        // A bad value and a bad name end differently. "y = 1/0" keeps its variable and its kind as
        // a definition, marked with an error, while a bad or taken name leaves the line without a
        // variable.
        bool defines;
    };
    const Case cases[] = {
        {"self_reference", {u"x = x + 1"}, ErrInvalidVariableName, false},
        {"division_by_zero", {u"y = 1/0"}, ErrInvalidVariableDefinition, true},
        {"unknown_function", {u"z = foo(4)"}, ErrInvalidVariableName, false},
        {"bad_name", {u"#q = 4"}, ErrInvalidVariableName, false},
        {"second_definition_below", {u"w = 1", u"w = 2"}, ErrInvalidVariableName, false},
        {"result_form_outside_result_line", {u"+ 5 = Total"}, ErrResultFormOnlyInSumLines, false},
        {"reference_to_undefined_value", {u"a = 1/0", u"b = a + 1"}, ErrInvalidVariableDefinition, true},
        // Nothing before "*" for it to work on, and a percent sign that would be passed over.
        {"leading_times", {u"u = *5"}, ErrInvalidVariableDefinition, true},
        {"percent_in_expression", {u"p = 200 * 10%"}, ErrInvalidVariableDefinition, true},
    };
    for (const Case& c : cases) {
        // The cases reuse no tape, since a name left by one of them could make a definition in the
        // next one a duplicate.
        Tape fresh(u',', u'.');
        fresh.Line(0)->text = c.lines.front();
        fresh.Line(0)->Retokenize(0);
        for (size_t i = 1; i < c.lines.size(); ++i) fresh.InsertLine(static_cast<int>(i), c.lines[i]);
        const TapeLine& last = *fresh.Line(fresh.LineCount() - 1);
        EXPECT_EQ(last.error, c.error) << c.id;
        EXPECT_EQ(last.variable != nullptr, c.defines) << c.id;
        EXPECT_EQ(last.kind == LineKind::VariableDefinition, c.defines) << c.id;
    }
}

TEST_F(VariablesTest, LeadingSignOfAnExpressionCounts) {
    // A block line's operator is applied by its block; a definition has none,
    // so its leading minus is part of the value.
    const struct {
        // The sign covers the first term only, so "- 5 + 3" is -2 and not -8. The power is worked
        // out before it, so "- 2 ^ 2" is -4 and not 4.
        std::u16string text;
        const char* value;
    } cases[] = {
        {u"a = - 5", "-5.00000000"},         {u"a = -(2 + 3)", "-5.00000000"},
        {u"a = -sqrt(16)", "-4.00000000"},  {u"a = - 5 + 3", "-2.00000000"},
        {u"a = - 2 ^ 2", "-4.00000000"},    {u"a = + 4", "4.00000000"},
        {u"a = -5", "-5.00000000"},
    };
    for (const auto& c : cases) {
        SetText(0, c.text);
        EXPECT_EQ(L(0).error, ErrNone) << Narrow(c.text);
        EXPECT_EQ(Value(u"a"), c.value) << Narrow(c.text);
    }
}

// The upper line wins: the second one reports an invalid name, and readers below both lines still
// get 2.
TEST_F(VariablesTest, FirstDefinitionKeepsTheName) {
    Fill({u"Factor = 2", u"Factor = 3", u"+ factor"});
    EXPECT_EQ(L(1).error, ErrInvalidVariableName);
    EXPECT_EQ(Value(u"Factor"), "2.00000000");
    EXPECT_EQ(LineValue(2), "2.00000000");
}

TEST_F(VariablesTest, SecondDefinitionTakesTheNameWhenTheFirstGoes) {
    // The name is given up in two ways: by removing the variable, and by editing the line until it
    // has no "=" any more. Both must leave the same tape behind.
    for (const bool viaPane : {false, true}) {
        Tape fresh(u',', u'.');
        fresh.Line(0)->text = u"Factor = 2";
        fresh.Line(0)->Retokenize(0);
        fresh.InsertLine(1, u"+ factor");
        fresh.InsertLine(2, u"Factor = 3");
        fresh.InsertLine(3, u"+ factor");
        ASSERT_EQ(fresh.Line(2)->error, ErrInvalidVariableName);
        if (viaPane) {
            fresh.RemoveVariable(u"Factor", true);
        } else {
            fresh.Line(0)->text = u"Factor";
            fresh.Line(0)->Retokenize(0);
        }
        // The reader above the second definition has lost its variable; the one
        // below reads the second definition.
        EXPECT_EQ(fresh.Line(1)->error, ErrVariableUndefined) << viaPane;
        EXPECT_EQ(fresh.Line(2)->error, ErrNone) << viaPane;
        ASSERT_NE(fresh.FindVariable(u"factor"), nullptr) << viaPane;
        // The record has to point at the new defining line too, since that position decides which
        // lines may refer to the name.
        EXPECT_EQ(fresh.FindVariable(u"factor")->line, fresh.Line(2)) << viaPane;
        EXPECT_EQ(fresh.Line(3)->error, ErrNone) << viaPane;
        EXPECT_EQ(RoundToDecimals(fresh.Line(3)->value, 2).ToAscii(), "3.00") << viaPane;
    }
}

TEST_F(VariablesTest, DefinitionAboveTakesTheNameFromTheLowerOne) {
    Fill({u"note", u"Factor = 2", u"+ factor", u"Twice = Factor * 2"});
    Variable* lower = tape.FindVariable(u"Factor");
    ASSERT_NE(lower, nullptr);

    // While a change is travelling, the lower line shows that its name was taken.
    {
        ReadingPass pass;
        // Holding back postpones the reading of the lines below, which makes the state in between
        // visible. The pass is in force only until the scope object is destroyed at the closing
        // brace, so the next edit propagates as usual.
        pass.holdBack = true;
        ReadingScope scope(tape, pass);
        SetText(0, u"Factor = 5");
    }
    // This error exists only in passing: the lower line has lost its variable but has not been
    // read again yet. Reading it finds the name defined above and reports an invalid name instead.
    EXPECT_EQ(L(1).error, ErrVariableNameInUse);
    EXPECT_EQ(L(1).variable, nullptr);
    EXPECT_EQ(tape.FindVariable(u"factor")->line, &L(0));

    // Retokenizing below (what the propagation does) turns it into error 2.
    SetText(0, u"Factor = 6");
    EXPECT_EQ(L(1).error, ErrInvalidVariableName);
    EXPECT_EQ(LineValue(2), "6.00000000");
    // Twice sits below both definitions and has to change over to the upper one: 6 times 2.
    EXPECT_EQ(Value(u"Twice"), "12.00000000");
    EXPECT_EQ(L(3).error, ErrNone);
}

TEST_F(VariablesTest, DefinitionAboveTakesTheNamePastAThirdOneFurtherDown) {
    // The middle definition's dependent re-reads the lines below it while the
    // name changes hands; the third definition must not take it meanwhile.
    Fill({u"note", u"rate = 5", u"x = rate * 2", u"rate = 9", u"+ rate", u"+ x"});
    // The third line starts out blocked by the second. At the moment the second loses the name it
    // could look free to the third, which would then define it as 9.
    ASSERT_EQ(L(3).error, ErrInvalidVariableName);
    SetText(0, u"rate = 2");
    EXPECT_EQ(L(0).error, ErrNone);
    EXPECT_EQ(tape.FindVariable(u"rate")->line, &L(0));
    EXPECT_EQ(L(1).error, ErrInvalidVariableName);
    EXPECT_EQ(L(3).error, ErrInvalidVariableName);
    // Worked out from the new rate of 2. A value of 10 would come from the old definition and 18
    // from the third one.
    EXPECT_EQ(Value(u"x"), "4.00000000");
    EXPECT_EQ(LineValue(4), "2.00000000");
    EXPECT_EQ(LineValue(5), "4.00000000");
}

TEST_F(VariablesTest, ADefinitionFurtherDownDoesNotReviveOneAboveIt) {
    Fill({u"x = 5", u"y = x * 2", u"+ y"});
    // Without a value x is of no use, so y on the next line becomes invalid.
    SetText(0, u"x = ");
    ASSERT_EQ(L(1).error, ErrInvalidVariableDefinition);
    // Only the lines below a definition can read it.
    tape.InsertLine(3, u"x = 3");
    // The new definition is below y, so y may not become 6. It loses its variable altogether, and
    // the line that reads y keeps an error.
    EXPECT_EQ(Value(u"x"), "3.00000000");
    EXPECT_EQ(tape.FindVariable(u"y"), nullptr);
    EXPECT_EQ(L(1).error, ErrInvalidVariableName);
    EXPECT_NE(L(2).error, ErrNone);
}

TEST_F(VariablesTest, EmptyingADefinitionBreaksItsUsers) {
    Fill({u"Factor = 4", u"+ factor", u"Double = Factor * 2", u"Quad = Double * 2"});
    ASSERT_EQ(Value(u"Quad"), "16.00000000");
    SetText(0, u"");
    EXPECT_EQ(tape.FindVariable(u"Factor"), nullptr);
    // The same loss is reported by the kind of line: a calculation says its variable is undefined,
    // a definition says that it is itself invalid.
    EXPECT_EQ(L(1).error, ErrVariableUndefined);
    EXPECT_EQ(L(2).error, ErrInvalidVariableDefinition);
    // The broken variable stays registered with the value 0, so only its valid flag tells it from
    // a real zero. Quad has to look at that flag, or it would show 0 without an error.
    EXPECT_TRUE(tape.FindVariable(u"Double")->value.IsZero());
    // A variable built on the broken one must not compute on with the 0.
    EXPECT_NE(L(3).error, ErrNone);
    EXPECT_FALSE(tape.FindVariable(u"Quad")->valid);
}

TEST_F(VariablesTest, RemovingWithClearEmptiesTheName) {
    Fill({u"Rate = 4", u"+ rate"});
    // The flag asks for the name to be cut out of the defining line. The rest, " = 4", stays, but
    // without a name it defines nothing, so the reference below becomes an error.
    tape.RemoveVariable(u"rate", true);
    EXPECT_EQ(Narrow(L(0).text), " = 4");
    EXPECT_EQ(L(0).variable, nullptr);
    EXPECT_EQ(L(1).error, ErrVariableUndefined);
    EXPECT_TRUE(tape.variables.empty());
}

TEST_F(VariablesTest, RenameRewritesReferencesAndKeepsValues) {
    // The last line repeats a taken name and is therefore blocked from the start; the rename below
    // is what sets it free.
    Fill({u"Factor = 2", u"+ factor", u"y = -Factor * 3", u"Factor = 9"});
    ASSERT_EQ(L(3).error, ErrInvalidVariableName);
    ASSERT_TRUE(tape.RenameVariable(u"Growth", u"factor"));
    EXPECT_EQ(Narrow(L(0).text), "Growth = 2");
    // The calculation line is also laid out again, with the operand right-aligned in 14 characters
    // behind the operator: 8 blanks and the 6 letters of the name. Definition lines keep their
    // spacing and only exchange the name, with its minus sign left in place.
    EXPECT_EQ(Narrow(L(1).text), " +        Growth ");
    EXPECT_EQ(Narrow(L(2).text), "y = -Growth * 3");
    EXPECT_EQ(LineValue(1), "2.00000000");
    EXPECT_EQ(Value(u"y"), "-6.00000000");
    EXPECT_EQ(tape.FindVariable(u"Growth")->oldName, u"");
    // The blocked duplicate below may now take the old name.
    EXPECT_EQ(L(3).error, ErrNone);
    EXPECT_EQ(Value(u"Factor"), "9.00000000");

    EXPECT_FALSE(tape.RenameVariable(u"Factor", u"Growth")) << "name held by another variable";
    EXPECT_FALSE(tape.RenameVariable(u"9x", u"Growth")) << "invalid name";
    EXPECT_FALSE(tape.RenameVariable(u"Other", u"missing"));
    // The new name finds the very record being renamed, because lookup ignores case, so this does
    // not count as taken. The spelling in the references follows.
    EXPECT_TRUE(tape.RenameVariable(u"GROWTH", u"growth")) << "a change of case only";
    EXPECT_EQ(Narrow(L(1).text), " +        GROWTH ");
}

TEST_F(VariablesTest, RenameOfAResultNameWhoseSeparatorWentAway) {
    Fill({u"+ 1", u" --------------- ", u"+ 5 = Total", u"+ total"});
    ASSERT_NE(tape.FindVariable(u"Total"), nullptr);
    SetText(1, u"no separator any more");
    ASSERT_NE(tape.FindVariable(u"Total"), nullptr) << "kept until its line is read again";
    // Success is reported although the variable is gone afterwards: renaming reads the line again,
    // and that reading drops it. The record may therefore vanish in the middle of the call.
    EXPECT_TRUE(tape.RenameVariable(u"Sum", u"Total"));
    // Re-reading the renamed line finds the result form misplaced and drops it.
    EXPECT_EQ(L(2).error, ErrResultFormOnlyInSumLines);
    EXPECT_EQ(L(2).variable, nullptr);
    EXPECT_TRUE(tape.variables.empty());
    // The reading pass must be unhooked from the tape even when the variable disappears while it
    // runs.
    EXPECT_EQ(tape.reading, nullptr);
}

TEST_F(VariablesTest, EditingTheNameOnItsLineRenamesTheRecord) {
    Fill({u"Rate = 2", u"+ rate"});
    Variable* record = tape.FindVariable(u"Rate");
    // Typing a new name on the line keeps the record, and with it pointers to it, but does not
    // rewrite the references as RenameVariable does. They no longer match any name and turn into
    // comments.
    SetText(0, u"Speed = 2");
    EXPECT_EQ(tape.FindVariable(u"Speed"), record);
    EXPECT_EQ(tape.FindVariable(u"Rate"), nullptr);
    EXPECT_EQ(tape.variables.size(), 1u);
    EXPECT_EQ(L(1).kind, LineKind::Text) << "a reference to a vanished name becomes a comment";
}

TEST_F(VariablesTest, ResultFormNamesTheTotalWithItsSign) {
    Fill({u"+ 1", u" --------------- ", u"- 5,00 = Rest", u"x = Rest * 2"});
    EXPECT_EQ(L(2).kind, LineKind::VariableDefinition);
    // The operator of a result line belongs to the value of its variable, so x becomes -10.
    EXPECT_EQ(Value(u"Rest"), "-5.00000000");
    EXPECT_EQ(Value(u"x"), "-10.00000000");
    // The column equals the length of the text as entered: 13 characters for "- 5,00 = Rest" and
    // 12 for "x = Rest * 2".
    EXPECT_EQ(tape.DefinitionColumn(*tape.FindVariable(u"Rest")), 13);
    EXPECT_EQ(tape.DefinitionColumn(*tape.FindVariable(u"x")), 12);
}

TEST_F(VariablesTest, BlockTotalsFollowAChangedVariable) {
    Fill({u"Rate = 1", u"+ rate", u"+ 5", u" --------------- ", u"+ 6", u"* rate",
          u" --------------- ", u"+ 6 = Total", u"+ total"});
    ASSERT_TRUE(tape.RecomputeBlockAt(1));
    ASSERT_EQ(Value(u"Total"), "6.00000000");
    SetText(0, u"Rate = 3");
    EXPECT_EQ(LineValue(4), "8.00000000");
    EXPECT_EQ(Value(u"Total"), "24.00000000");
    EXPECT_EQ(LineValue(8), "24.00000000");
    EXPECT_EQ(Narrow(L(7).text), " +         24,00 = Total");
}

// Propagating an edit must leave the tape exactly as building it with the new
// text from scratch does: texts, errors and variable values.
TEST(VariablePropagation, EditEqualsAFreshBuild) {
    // The lines chain variables, two blocks and a named subtotal: d divides Sub by c, so it
    // depends on the first line both through a block and directly through variables.
    const std::vector<std::u16string> body = {
        u"b = a * 2", u"c = b + 1", u"+ c", u"+ b", u"+ 5%", u" --------------- ", u"+ 0 = Sub",
        u"* a", u" --------------- ", u"+ 0", u"d = Sub / c", u"+ d", u"- a", u"text a"};
    auto build = [&](Tape& tape, const std::u16string& first) {
        tape.Line(0)->text = first;
        tape.Line(0)->Retokenize(0);
        for (size_t i = 0; i < body.size(); ++i) tape.InsertLine(static_cast<int>(i) + 1, body[i]);
        // Replaces the zeros entered on the total lines by their sums, so both tapes start from
        // finished totals.
        tape.RecomputeAll();
    };
    // The last edit also changes the case of the name, so the lines that mention it must take on
    // the new spelling and not only the new value.
    const std::u16string edits[] = {u"a = 3", u"a = -2", u"a = 0", u"A = 2,5"};
    for (const std::u16string& edit : edits) {
        Tape edited(u',', u'.');
        build(edited, u"a = 1");
        edited.Line(0)->text = edit;
        // No RecomputeAll follows here: reading the edited line must itself bring every dependent
        // line and total up to date.
        edited.Line(0)->Retokenize(0);
        Tape fresh(u',', u'.');
        build(fresh, edit);
        ASSERT_EQ(edited.LineCount(), fresh.LineCount()) << Narrow(edit);
        for (int i = 0; i < fresh.LineCount(); ++i) {
            EXPECT_EQ(Narrow(edited.Line(i)->text), Narrow(fresh.Line(i)->text)) << Narrow(edit) << " line " << i;
            EXPECT_EQ(edited.Line(i)->error, fresh.Line(i)->error) << Narrow(edit) << " line " << i;
        }
        for (const auto& [key, v] : fresh.variables) {
            const Variable* other = edited.FindVariable(key);
            ASSERT_NE(other, nullptr) << Narrow(edit) << " " << Narrow(key);
            EXPECT_EQ(other->valid, v->valid) << Narrow(edit) << " " << Narrow(key);
            // Compared without rounding, so a difference in the last digit or in the number of
            // decimals counts as a mismatch.
            EXPECT_EQ(other->value.ToAscii(), v->value.ToAscii()) << Narrow(edit) << " " << Narrow(key);
        }
    }
}

TEST_F(VariablesTest, NegativeBlockTotalKeepsItsSignInTheResultVariable) {
    // The block sums to 100 - 141,06 = -41,06. On the total line the sign goes into the operator
    // column and the number is written without it, so the variable must take its sign from the
    // operator.
    Fill({u"+ 100", u"- 141,06", u" --------------- ", u"+ 0 = Balance", u"Twice = Balance * 2"});
    ASSERT_TRUE(tape.RecomputeBlockAt(0));
    EXPECT_EQ(Narrow(L(3).text), " -         41,06 = Balance");
    EXPECT_EQ(Value(u"Balance"), "-41.06000000");
    EXPECT_EQ(Value(u"Twice"), "-82.12000000");
    // Re-reading the laid-out line (as every change above it does) keeps the sign.
    L(3).Retokenize(3);
    EXPECT_EQ(Value(u"Balance"), "-41.06000000");
    EXPECT_EQ(Value(u"Twice"), "-82.12000000");
}

TEST_F(VariablesTest, FormattedValueFollowsTheTapeSettings) {
    Fill({u"Big = 1234,5"});
    EXPECT_EQ(Narrow(tape.FindVariable(u"big")->FormattedValue()), "1.234,50");
    // The settings are looked up when the value is formatted, so the definition line need not be
    // read again. With no decimals, 1234,5 rounds up to 1.235.
    tape.decimals = 0;
    tape.roundLines = true;
    EXPECT_EQ(Narrow(tape.FindVariable(u"big")->FormattedValue()), "1.235");
}

TEST_F(VariablesTest, HotkeysGoInNameOrderUntilTenAreTaken) {
    std::vector<std::u16string> texts;
    for (char16_t c = u'a'; c <= u'k'; ++c) texts.push_back(std::u16string(1, c) + u" = 1");
    Fill(texts);
    ASSERT_EQ(tape.variables.size(), 11u);
    tape.AssignVariableHotkeys();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(tape.FindVariable(std::u16string(1, static_cast<char16_t>(u'a' + i)))->hotkey, i + 1);
    EXPECT_EQ(tape.FindVariable(u"k")->hotkey, 0) << "the eleventh variable gets none";

    int modified = 0;
    tape.onModified = [&] { ++modified; };
    // A number belongs to one variable at a time, so giving 3 to k takes it from c. Assigning
    // again gives c nothing, since it only hands out free numbers. An unknown name changes nothing
    // and sends no notification.
    tape.SetVariableHotkey(u"K", 3);
    EXPECT_EQ(tape.FindVariable(u"k")->hotkey, 3);
    EXPECT_EQ(tape.FindVariable(u"c")->hotkey, 0);
    EXPECT_EQ(modified, 1);
    tape.AssignVariableHotkeys();
    EXPECT_EQ(tape.FindVariable(u"c")->hotkey, 0) << "all ten numbers are held";
    tape.SetVariableHotkey(u"nobody", 4);
    EXPECT_EQ(modified, 1);
}

TEST_F(VariablesTest, FreeHotkeysFillTheGapsInNameOrder) {
    std::vector<std::u16string> texts;
    for (char16_t c = u'a'; c <= u'l'; ++c) texts.push_back(std::u16string(1, c) + u" = 1");
    Fill(texts);
    tape.SetVariableHotkey(u"c", 2);
    tape.SetVariableHotkey(u"h", 7);
    tape.AssignVariableHotkeys();
    // The numbers 2 and 7 are held by c and h and are skipped: b gets 3, g gets 8, and j takes the
    // last one, 10. Nothing is left for k and l.
    const int expected[] = {1, 3, 2, 4, 5, 6, 8, 7, 9, 10, 0, 0};  // a..l
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(tape.FindVariable(std::u16string(1, static_cast<char16_t>(u'a' + i)))->hotkey, expected[i])
            << static_cast<char>('a' + i);
}

TEST_F(VariablesTest, RemovingTheDefiningLineReleasesTheVariable) {
    Fill({u"Rate = 4", u"+ rate", u"Other = 1"});
    tape.RemoveLine(0);
    EXPECT_EQ(tape.FindVariable(u"Rate"), nullptr);
    // The reader has moved up to index 0. It reports an undefined variable and is not turned into
    // a comment, as it would be after an edit of the name.
    EXPECT_EQ(L(0).error, ErrVariableUndefined);
    tape.Clear(true);
    EXPECT_TRUE(tape.variables.empty());
}

}  // namespace
}  // namespace sv
