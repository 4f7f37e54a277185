// The classifier's tokens: inputs and the tokens Linguist's tokenizer gives
// them, rule by rule, with the scanner's edges (line starts, comment states,
// cuts, the end of the scan).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detect/tokenizer.h"

namespace dirtally::detect {
namespace {

struct Case {
  std::string input;
  std::vector<std::string> tokens;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(tokenize(c.input), c.tokens) << "input: " << c.input;
}

TEST(Tokenizer, WorkedExamples) {
  check({
      {"/- lean -/ foo(x) // hi\n#!/usr/bin/env python\n",
       {"COMMENT/-", "foo", "(", "x", ")", "//", "hi", "SHEBANG#!python"}},
      {"#!/usr/bin/env -S python3 -u", {}},
      {"0x1F", {}},
      {"123abc", {"123abc"}},
      {"x = \"a // b\";", {"x", "=", ";"}},
      {"#!python", {"SHEBANG#!#!python"}},
      {"#!/usr/bin/env FOO=1 perl -w", {"SHEBANG#!perl"}},
      {"$[]] $(( a", {"$[]]", "$((", "a"}},
      {"a <!-- b --> c", {"a", "COMMENT<!--", "c"}},
  });
}

// Rule 1 through env, rule 2 otherwise; the rest of the line is eaten.
TEST(Tokenizer, Shebangs) {
  check({
      {"#!/usr/bin/env python\nx", {"SHEBANG#!python", "x"}},
      {"#! /usr/bin/env\tA=1 B=2 ruby rest\nx", {"SHEBANG#!ruby", "x"}},
      {"#!env node\n", {"SHEBANG#!node"}},
      {"#!/bin/bash -e\nx", {"SHEBANG#!bash", "x"}},
      {"#! /usr/local/bin/perl\n", {"SHEBANG#!perl"}},
      {"#!/usr/bin/env\nx", {"x"}},                                // env alone: no token
      {"#!/usr/bin/env -S deno run\nx", {"x"}},                    // an option after env: rule 2, X = env
      {"#!/usr/bin/wolframscript\n", {"SHEBANG#!wolframscript"}},  // 22 bytes, kept whole
      {"#!/usr/bin/abcdefghijklmnopqrstuvwxyz\n", {"SHEBANG#!abcdefghijklmnop"}},
      {"#!/usr/bin/env abcdefghijklmnopqrstuvwxyz\n", {"SHEBANG#!abcdefghijklmnop"}},
      {"x\n#!/bin/sh\n", {"x", "SHEBANG#!sh"}},  // at any line start
      {"x #!/bin/sh\n", {"x", "#", "!", "/", "bin", "/", "sh"}},
      {"#!/bin/sh", {"SHEBANG#!sh"}},  // end of input while eating the line ends the scan
  });
}

TEST(Tokenizer, LineComments) {
  check({
      {"# note\nx", {"COMMENT#", "x"}},
      {"  ## note\nx", {"COMMENT#", "x"}},
      {"#\nx", {"COMMENT#", "x"}},
      {"#include <a>", {"#include", "<", "a", ">"}},
      {"//! doc", {"COMMENT//!"}},
      {"//!\nx", {"COMMENT//!", "x"}},
      {"//! doc\nx", {"COMMENT//", "x"}},  // rule 5 takes the newline too: longer
      {"\t// note\nx", {"COMMENT//", "x"}},
      {"//note", {"COMMENT//"}},
      {"-- note\nx", {"COMMENT--", "x"}},
      {"--x", {"--", "x"}},
      {"%% note\nx", {"COMMENT%", "x"}},
      {"\" note\nx", {"COMMENT\"", "x"}},
      {";; note\nx", {"COMMENT;", "x"}},
      {".\\\" roff\nx", {"COMMENT.\\\"", "x"}},
      {"'\\\" roff\nx", {"COMMENT'\\\"", "x"}},
      {"$! dcl\nx", {"COMMENT$!", "x"}},
      {"x # not at a line start\n", {"x", "#", "not", "at", "a", "line", "start"}},
  });
}

// Each block comment gives its opening marker; nothing inside counts, up to
// its end marker.
TEST(Tokenizer, CommentStates) {
  check({
      {"/**/x", {"COMMENT/*", "x"}},
      {"/** a */x", {"COMMENT/**", "x"}},
      {"/*! a */x", {"COMMENT/*!", "x"}},
      {"/* a\n b */x", {"COMMENT/*", "x"}},
      {"/* a -->x", {"COMMENT/*"}},  // another state's marker does not end it
      {"<!-- a -->x", {"COMMENT<!--", "x"}},
      {"{- a -}x", {"COMMENT{-", "x"}},
      {"(* a *)x", {"COMMENT(*", "x"}},
      {"\"\"\" a \"\"\"x", {"COMMENT\"\"\"", "x"}},
      {"''' a '''x", {"COMMENT'''", "x"}},
      {".ig\na\n..\nx", {"COMMENT.ig", "x"}},
      {"/-- a -/x", {"COMMENT/-", "x"}},
      {"/- a -/x", {"COMMENT/-", "x"}},
      {"/* never closed", {"COMMENT/*"}},
  });
}

TEST(Tokenizer, Strings) {
  check({
      {"a \"b c\" d", {"a", "d"}},
      {"a 'b c' d", {"a", "d"}},
      {"a \"b \\\" c\" d", {"a", "d"}},  // an escaped quote does not end it
      {"a 'b \\' c' d", {"a", "d"}},
      {"a \"b \\\\\" d", {"a", "d"}},  // an escaped backslash does not escape the quote
      {"a \"b\nc\" d", {"a", "c"}},    // a newline ends it; the quote after c opens another
      {"a \"\" b '' c", {"a", "b", "c"}},
      {"a \"b c", {"a"}},                          // end of input inside a string ends the scan
      {std::string("a \"b\0c\" d e", 11), {"a"}},  // so does a NUL byte
      {std::string("a \0 b", 5), {"a", "b"}},      // outside a string it is skipped
  });
}

TEST(Tokenizer, NumbersAndWords) {
  check({
      {"12 3.5 1e+3 7UL 2.0f 0xFFul 0x1.8", {}},
      {"1e3", {"1e3"}},  // an exponent needs its sign
      {"abc _x x9 9x", {"abc", "_x", "x9", "9x"}},
      {".5 .name @attr #tag $var", {".5", ".name", "@attr", "#tag", "$var"}},
      {"$$x ##y", {"$$", "x", "##", "y"}},
      {"abcdefghijklmnopqrstuvwxyz", {"abcdefghijklmnop"}},  // cut to 16 bytes
      {"----------------------", {"----------------"}},
  });
}

TEST(Tokenizer, Operators) {
  check({
      {"f() g(()) h{} [[]]", {"f", "()", "g", "(())", "h", "{}", "[[]]"}},
      {"((a)) {{ ]]", {"((", "a", "))", "{{", "]]"}},
      {"${a} $[]", {"${", "a", "}", "$[]"}},
      {"(...) {...} [...]", {"(...)", "{...}", "[...]"}},
      {"&> <& <&- &>> >& |& &|", {"&>", "<&", "<&-", "&>>", ">&", "|&", "&|"}},
      {"-> --> <- <-- != !== == <= >= <=>", {"->", "-->", "<-", "<--", "!=", "!==", "==", "<=", ">=", "<=>"}},
      {"<? </% ?> %> !> << >> />", {"<?", "</%", "?>", "%>", "!>", "<<", ">>", "/>"}},
      {"+= -= *= /= %= &= |= ^= ~= :=", {"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "~=", ":="}},
      {"!~ =~ :- .* .*? .+ .++? (?:", {"!~", "=~", ":-", ".*", ".*?", ".+", ".++?", "(?:"}},
      {"! # $ % & * + , . : ; ? @ \\ ^ ` | ~",
       {"!", "#", "$", "%", "&", "*", "+", ",", ".", ":", ";", "?", "@", "\\", "^", "`", "|", "~"}},
      {"&& || ... :: ;;", {"&&", "||", "...", "::", ";;"}},
  });
}

// A scan that ends inside a comment leaves nothing behind for the next one.
TEST(Tokenizer, EachScanStartsAfresh) {
  EXPECT_EQ(tokenize("x /* open"), (std::vector<std::string>{"x", "COMMENT/*"}));
  EXPECT_EQ(tokenize("y */ z"), (std::vector<std::string>{"y", "*", "/", "z"}));
  EXPECT_EQ(tokenize("#!/bin/sh"), std::vector<std::string>{"SHEBANG#!sh"});
  EXPECT_EQ(tokenize("#!/bin/sh"), std::vector<std::string>{"SHEBANG#!sh"});  // at a line start again
}

// At most the first 100,000 bytes are read.
TEST(Tokenizer, Cap) {
  std::string text(TOKENIZE_LIMIT - 2, ' ');
  text += "ab cd";
  EXPECT_EQ(tokenize(text), std::vector<std::string>{"ab"});
}

}  // namespace
}  // namespace dirtally::detect
