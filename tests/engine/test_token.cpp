// A token is a typed span of its line's text packed into 16 bytes: each field must
// survive the others' largest values.
#include <gtest/gtest.h>

#include "engine/token.h"

namespace sv {
namespace {

TEST(Token, TypeStartAndLengthKeepTheirValuesAtTheirLimits) {
    constexpr size_t kMax = Token::kMaxSpan;
    const TokenType types[] = {TokenType::Pending, TokenType::Number, TokenType::PercentValue};
    const size_t spans[][2] = {{0, 0}, {kMax, 0}, {0, kMax}, {kMax, kMax}, {12345, 678}};
    for (const TokenType type : types) {
        for (const auto& span : spans) {
            Token t(type, span[0], span[1]);
            // The value is set before the setters run, so the last check of the loop shows that
            // neither SetType nor SetSpan disturbs it.
            t.value = DecimalValue::FromInt(-7);
            EXPECT_EQ(t.Type(), type);
            EXPECT_EQ(t.Start(), span[0]);
            EXPECT_EQ(t.Length(), span[1]);
            t.SetType(TokenType::Comment);
            EXPECT_EQ(t.Start(), span[0]);
            EXPECT_EQ(t.Length(), span[1]);
            // Swapping start and length turns {kMax, 0} into {0, kMax}, so a bit spilling from one
            // field into its neighbour shows up in either direction.
            t.SetSpan(span[1], span[0]);
            EXPECT_EQ(t.Type(), TokenType::Comment);
            EXPECT_EQ(t.Start(), span[1]);
            EXPECT_EQ(t.Length(), span[0]);
            EXPECT_EQ(t.value.Get().ToAscii(), "-7");
        }
    }
    Token t(TokenType::Space, 10, 3);
    // Start 10 moves back to 0, then on to 25; with the length still 3 the end is 28.
    t.Shift(-10);
    EXPECT_EQ(t.Start(), 0u);
    t.Shift(25);
    EXPECT_EQ(t.End(), 28u);
    EXPECT_EQ(t.Type(), TokenType::Space);
    EXPECT_EQ(Token().Type(), TokenType::Pending);
}

TEST(Token, TextOfReadsTheSpanAndNeverPastTheText) {
    const std::u16string text = u"+ 12 apples";
    EXPECT_EQ(TextOf(text, Token(TokenType::Number, 2, 2)), u"12");
    // Start 5 plus length 100 overruns the 11 characters, so the span is cut at the end of the
    // text; a start beyond the end gives an empty text.
    EXPECT_EQ(TextOf(text, Token(TokenType::Comment, 5, 100)), u"apples");
    EXPECT_EQ(TextOf(text, Token(TokenType::Comment, 100, 1)), u"");
}

}  // namespace
}  // namespace sv
