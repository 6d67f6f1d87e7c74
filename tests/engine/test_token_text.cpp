// TokenText must behave as the std::u16string it replaced, inline and on the heap.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/token.h"

namespace sv {
namespace {

TEST(TokenText, RandomEditsMatchAStandardString) {
    // The fixed seed repeats the same edits on each run, so the round and step printed by a
    // failure lead back to it.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::u16string model;
        TokenText text;
        // The holder's byte must outlive every edit of the text.
        const uint8_t spare = static_cast<uint8_t>(round);
        text.SetSpare(spare);
        for (int step = 0; step < 60; ++step) {
            const size_t n = model.size();
            // The position may equal n, the end of the text, which insert, erase and substr all
            // accept.
            const size_t pos = n ? rng() % (n + 1) : 0;
            // Counts run from 0 to 13, so single edits fall on both sides of the eleven-character
            // inline limit and push the text onto the heap and back under it.
            const size_t count = rng() % 14;
            const char16_t c = static_cast<char16_t>(u'a' + rng() % 26);
            switch (rng() % 9) {
                case 0: model.assign(count, c); text.assign(count, c); break;
                case 1: model.insert(pos, count, c); text.insert(pos, count, c); break;
                case 2: model.erase(pos, count); text.erase(pos, count); break;
                case 3: model.append(count, c); text += std::u16string(count, c); break;
                case 4: model.clear(); text.clear(); break;
                case 5: {  // copy and move keep the text and leave the source usable
                    TokenText copy(text);
                    TokenText moved(std::move(copy));
                    // The assignment may replace the text of its target but not the target's spare
                    // byte, which is checked after every step.
                    text = moved;
                    copy = u"x";
                    EXPECT_EQ(copy, u"x");
                    break;
                }
                case 6: {
                    // This holder never had SetSpare called on it, so a move that also carried the
                    // byte across would fail the Spare() check in most rounds.
                    TokenText other(model.substr(pos));
                    text = std::move(other);
                    model = model.substr(pos);
                    break;
                }
                // The source lies inside the buffer being written, so assign has to cope with
                // overlap when it shifts the tail to the front.
                case 7:  // from a view into itself
                    text.assign(std::u16string_view(text).substr(pos));
                    model = model.substr(pos);
                    break;
                case 8:
                    // An empty text has no character to change and would make the modulus divide
                    // by zero; pos can equal n, which the modulus wraps to 0.
                    if (n) {
                        text[pos % n] = c;
                        model[pos % n] = c;
                    }
                    break;
            }
            ASSERT_EQ(std::u16string(std::u16string_view(text)), model) << "round " << round << " step " << step;
            ASSERT_EQ(text.size(), model.size());
            ASSERT_EQ(text.Spare(), spare);
            ASSERT_EQ(text.find(u'q'), model.find(u'q'));
        }
    }
}

TEST(TokenText, KeepsShortTextInline) {
    // Eleven characters fit; a token list of short texts needs no heap per token.
    const TokenText eleven(u"1,234,567.8");
    const TokenText twelve(u"12,345,678.9");
    EXPECT_EQ(eleven.size(), 11u);
    // Inline storage is recognised by address: data() must lie between the start of the object and
    // one past its end. The twelve-character text must lie outside that range.
    EXPECT_GE(reinterpret_cast<const char*>(eleven.data()), reinterpret_cast<const char*>(&eleven));
    EXPECT_LT(reinterpret_cast<const char*>(eleven.data()), reinterpret_cast<const char*>(&eleven + 1));
    EXPECT_FALSE(reinterpret_cast<const char*>(twelve.data()) >= reinterpret_cast<const char*>(&twelve) &&
                 reinterpret_cast<const char*>(twelve.data()) < reinterpret_cast<const char*>(&twelve + 1));
    EXPECT_EQ(twelve, u"12,345,678.9");
}

TEST(Token, TypeTravelsWithTheTokenNotWithItsText) {
    const Token longNumber(TokenType::Number, u"123,456,789,012.00");
    Token copy(longNumber);
    Token moved(std::move(copy));
    EXPECT_EQ(moved.Type(), TokenType::Number);
    Token assigned(TokenType::Comment, u"x");
    assigned = longNumber;
    EXPECT_EQ(assigned.Type(), TokenType::Number);
    assigned = Token(TokenType::Operator, u"+");
    EXPECT_EQ(assigned.Type(), TokenType::Operator);
    EXPECT_EQ(assigned.text, u"+");
    // Growing a text onto the heap or shrinking it keeps the type.
    assigned.text.append(u"           and more");
    assigned.text = u"-";
    EXPECT_EQ(assigned.Type(), TokenType::Operator);
    EXPECT_EQ(Token().Type(), TokenType::Pending);
    // Inserting at the front moves the three copies up by one, so index 3 is the last of them and
    // has been through a copy and a move within the list.
    TokenList list(3, longNumber);
    list.insert(list.begin(), Token(TokenType::Space, u" "));
    EXPECT_EQ(list[0].Type(), TokenType::Space);
    EXPECT_EQ(list[3].Type(), TokenType::Number);
}

}  // namespace
}  // namespace sv
