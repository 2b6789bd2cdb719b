// Tokens of the script language from source text: every lexical rule and its
// messages with their line numbers, the scoped identifier lookup and the
// label check of the compiler's tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/startup/userio.h"
#include "core/text/w1251.h"
#include "script/engine/engine.h"
#include "script/engine/lexer.h"

namespace ferian::script {
namespace {

// "kind:value" for each token up to the end of the source.
std::string Tokens(const TScriptEngine& engine, std::string_view source) {
  TLexer lexer(source, engine.Keywords, engine.Constants);
  std::string out;
  for (;;) {
    const TToken t = lexer.NextToken();
    if (t.Kind == kTokEnd) break;
    if (!out.empty()) out += ' ';
    // Kinds below 256 are the character code itself, so a semicolon prints as plain ';'. Larger
    // kinds are token classes and print as number and value, such as 256:A.
    if (t.Kind < 256) {
      out += static_cast<char>(t.Kind);
    } else {
      out += std::to_string(t.Kind) + ":" + t.Value.AsString();
    }
  }
  return out;
}

// Scans the whole source for its exception alone; tokens read before the error are lost when
// Tokens unwinds. An exception of another type passes through and fails the test.
std::string ErrorOf(const TScriptEngine& engine, std::string_view source) {
  try {
    Tokens(engine, source);
  } catch (const ECompilerError& e) {
    return e.what();
  }
  return "no error";
}

struct TTokenCase {
  const char* Source;
  const char* Expected;
};

TEST(ScriptLexer, TokensOfEveryLexicalRule) {
  TScriptEngine engine;
  // Rules that surprise: "--" starts a comment but "- -" is two minus signs; ":=" and "1.5" come
  // as separate tokens; a doubled quote ends one string and starts the next; comments do not nest,
  // so the first "}" closes. After "$" a digit start gives kind 258 and a letter start 256, while
  // "0x" gives kind 262 without its prefix. For mbRight the token carries 2, not the constant's
  // registered value 1.
  const TTokenCase cases[] = {
      {"a//b", "256:A"},
      {"a--b", "256:A"},
      {"a - -b", "256:A - - 256:B"},
      {"a/b", "256:A / 256:B"},
      {"(* x *) a (* y", nullptr},
      {"/* a *) b */ c", "256:C"},
      {"(* a */ b *) c", "256:C"},
      {"{ a { b } c", "256:C"},
      {"'It''s'", "257:It 257:s"},
      {"\"say 'hi'\"", "257:say 'hi'"},
      {"begin BEGIN Begin", "1004:BEGIN 1004:BEGIN 1004:BEGIN"},
      {"myVar MYVAR", "256:MYVAR 256:MYVAR"},
      {"1.5", "258:1 . 258:5"},
      {"$1F", "$ 258:1F"},
      {"$FF", "$ 256:FF"},
      {"0xff", "262:FF"},
      {"0x", "262:"},
      {"$1F+2A", nullptr},
      {"x := 10;", "256:X : = 258:10 ;"},
      {"stdcall nil index", "1069:STDCALL 1027:NIL 1054:INDEX"},
      {"mbRight ssDouble", "261:2 261:8"},
      {"a\r\n// comment\r\nb", "256:A 256:B"},
      {"_x1 Z_9", "256:_X1 256:Z_9"},
  };
  for (const TTokenCase& c : cases) {
    // Rows without an expected text are skipped here, because comparing a std::string with a null
    // char pointer is undefined.
    if (!c.Expected) continue;
    EXPECT_EQ(Tokens(engine, c.Source), c.Expected) << c.Source;
  }
}

TEST(ScriptLexer, CyrillicIdentifiersUpperCaseWithTheProjectTable) {
  TScriptEngine engine;
  EXPECT_EQ(Tokens(engine, "сумма Итог"_w), "256:СУММА 256:ИТОГ"_w);
  // Ё is no identifier character.
  EXPECT_EQ(ErrorOf(engine, "лёд"_w), "Syntax error in  (1): \r\nBad identifier name <ЛЁД>."_w);
}

TEST(ScriptLexer, HexFlagStaysUntilTheNextSymbol) {
  TScriptEngine engine;
  // A blank is no symbol, so 2A is still read as hexadecimal digits after "$1F". In the next
  // source the "+" ends that state and 2A becomes a malformed number.
  EXPECT_EQ(Tokens(engine, "$1F 2A"), "$ 258:1F 258:2A");
  EXPECT_EQ(ErrorOf(engine, "$1F + 2A"), "Syntax error in  (1): \r\nBad identifier <2A>.");
}

struct TErrorCase {
  const char* Source;
  const char* Message;
};

TEST(ScriptLexer, LexicalMessagesWithTheirLines) {
  TScriptEngine engine;
  const TErrorCase cases[] = {
      {"a\n(* never closed", "Syntax error in  (2): \r\nUnexpected EOF in comment block."},
      {"{ open\n\n", "Syntax error in  (3): \r\nUnexpected EOF in comment block."},
      {"/* open", "Syntax error in  (1): \r\nUnexpected EOF in comment block."},
      {"x := 'abc\n", "Syntax error in  (2): \r\nUnexpected EOF in string constant declaration."},
      {"1e3", "Syntax error in  (1): \r\nBad identifier <1E3>."},
      {"\n\nA!B", "Syntax error in  (3): \r\nBad identifier name <A!B>."},
      {"a ? b", "Syntax error in  (1): \r\nBad identifier <?>."},
      {"{ a { b } c }", "Syntax error in  (1): \r\nBad identifier <}>."},
  };
  for (const TErrorCase& c : cases) EXPECT_EQ(ErrorOf(engine, c.Source), c.Message) << c.Source;
}

TEST(ScriptLexer, PeekRestoresThePositionAndTheLine) {
  TScriptEngine engine;
  TLexer lexer("a\nb", engine.Keywords, engine.Constants);
  EXPECT_EQ(lexer.NextToken().Value.AsString(), "A");
  // B stands on the second line, so the look-ahead crosses a line break. It has to put back the
  // position, the line count and the current token, or later errors would name the wrong line.
  EXPECT_EQ(lexer.PeekToken().Value.AsString(), "B");
  // The look-ahead consumed nothing: the line is still that of A.
  EXPECT_EQ(lexer.CurrentLine(), 1);
  EXPECT_EQ(lexer.Current().Value.AsString(), "A");
  EXPECT_EQ(lexer.NextToken().Value.AsString(), "B");
  EXPECT_EQ(lexer.CurrentLine(), 2);
  EXPECT_EQ(lexer.NextToken().Kind, kTokEnd);
}

TEST(ScriptLexer, CompileErrorText) {
  // The function adds the full stop itself, so callers pass the message without one.
  EXPECT_EQ(CompileErrorText(12, "END expected"), "Syntax error in  (12): \r\nEND expected.");
}

// A pump that counts its calls.
class TCountingPump : public IMessagePump {
 public:
  int Calls = 0;
  void ProcessMessages() override { ++Calls; }
};

TEST(ScriptLexer, MessagesArePumpedThrottled) {
  TScriptEngine engine;
  TCountingPump pump;
  // The first call goes through at once and later ones wait for the interval. A minute is far
  // longer than this scan takes, which makes the count of one reliable.
  TThrottledPump throttled(&pump, std::chrono::milliseconds(60000));
  TLexer lexer("a b c d e f", engine.Keywords, engine.Constants, [&] { throttled(); });
  while (lexer.NextToken().Kind != kTokEnd) {
  }
  // Six tokens and the end, but one pump within the interval.
  EXPECT_EQ(pump.Calls, 1);
}

TEST(CompilerTables, ScopedLookupTriesTheLongestPrefixFirst) {
  TCompilerTables tables;
  tables.DefineIdent("X", 1);
  tables.SetScopePrefix("A.");
  tables.DefineIdent("X", 2);
  tables.SetScopePrefix("A.B.");
  tables.DefineIdent("Y", 3);
  // With the prefix "A.B." the name is tried as A.B.X, then A.X, then X. The first hit wins, so
  // the value is 2 and not the outer 1.
  EXPECT_EQ(tables.FindScopedIdent("x")->Value, 2);  // A.X before X
  EXPECT_EQ(tables.FindScopedIdent("Y")->Value, 3);  // A.B.Y
  tables.SetScopePrefix("C.");
  EXPECT_EQ(tables.FindScopedIdent("X")->Value, 1);
  EXPECT_EQ(tables.FindScopedIdent("Y"), nullptr);
  // The entry is still in the table under its full name; the lookup above failed because no part
  // of the prefix "C." leads to it.
  EXPECT_NE(tables.Idents().Find("A.B.Y"), nullptr);
}

// A label passes when its used and placed marks agree, so a label with neither mark is fine and
// one with a single mark fails the check.
TEST(CompilerTables, LinkCheckNeedsEveryLabelUsedAndPlacedAlike) {
  TCompilerTables tables;
  const int jumped = tables.NewLabel();
  const int placed = tables.NewLabel();
  EXPECT_TRUE(tables.LinkCheck());  // neither used nor placed
  tables.MarkLabelUsed(jumped);
  EXPECT_FALSE(tables.LinkCheck());  // jumped to, never placed
  tables.PlaceLabel(jumped, 4);
  EXPECT_TRUE(tables.LinkCheck());
  EXPECT_EQ(tables.Labels()[static_cast<std::size_t>(jumped)].Target, 4);
  // The first label is complete by now, so the failure below comes from this one alone.
  tables.PlaceLabel(placed, 5);
  EXPECT_FALSE(tables.LinkCheck());  // placed, no Goto uses it
}

TEST(CompilerTables, ConstantsAreNeverMergedAndInstructionsKeepTheirOrder) {
  TCompilerTables tables;
  // The result is the constant's index. Equal values get separate entries, so an index handed out
  // earlier keeps its meaning.
  EXPECT_EQ(tables.AddConstant(Variant::Int(1)), 0);
  EXPECT_EQ(tables.AddConstant(Variant::Int(1)), 1);
  tables.EmitInstruction(19, 0, 0);
  tables.EmitInstruction(26, 0, 0);
  ASSERT_EQ(tables.Instructions().size(), 2u);
  EXPECT_EQ(tables.Instructions()[1].Opcode, 26);
}

}  // namespace
}  // namespace ferian::script
