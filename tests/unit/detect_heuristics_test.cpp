// The heuristics as built from heuristics.yml: every pattern compiles, and
// every rule of every block is the first to match an example of its own. The
// examples are keyed by rule, so a rule added to the file without an example
// fails here, and so does an example whose rule has gone.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "detect/detection_data.h"
#include "detect/pcre2_options.h"
#include "detect/strategies.h"
#include "lang.h"

namespace dirtally {
namespace {

namespace data = detection_data;

// Compiles each pattern of the table by itself and reports failures without stopping, so one run
// lists every pattern that is refused.
TEST(Heuristics, EveryPatternCompiles) {
  for (const auto& pattern : data::patterns()) {
    int error = 0;
    std::size_t offset = 0;
    // Error and offset are output parameters of the compile call. A refused pattern is recognized
    // by the null result, and the message then names its origin and its source text.
    pcre2_code* code = compile_linguist_pattern(data::text(pattern.source), 0, error, offset);
    EXPECT_NE(code, nullptr) << data::text(pattern.origin) << ": " << data::text(pattern.source);
    // The JIT step is tried only on a pattern that compiled, so a refused pattern gives one
    // failure and not two.
    if (code) {
      // PCRE2 returns 0 on success and a negative code otherwise, also when the library was built
      // without JIT support. The test therefore needs a build that has it.
      EXPECT_EQ(pcre2_jit_compile(code, PCRE2_JIT_COMPLETE), 0) << data::text(pattern.origin);
    }
    // The compiled code belongs to the caller, and freeing it releases its JIT data too. PCRE2
    // accepts a null pointer here, so the refused case needs no branch of its own.
    pcre2_code_free(code);
  }
}

// A block is named by the first extension it lists; its rules count from 0.
struct RuleExample {
  // Written with its dot and compared exactly. An example filed under another extension of the
  // same block is not found.
  std::string_view block;
  // Counts within the block, not within the table of all rules. Inserting a rule into the middle
  // of a block shifts the numbers of those after it, and their examples must be renumbered.
  std::uint32_t rule;
  // In Linguist's own spelling, such as "Roff Manpage"; the test lowers it before comparing.
  std::string_view language;  // the rule's (first) language
  std::string_view content;
};

// These constants hold content that several blocks use. The manual page texts serve .1 and .1in,
// whose first two rules give the same language for the two macro styles.
constexpr std::string_view MDOC = ".Dd $Mdocdate$\n.Dt LS 1\n.Sh NAME\n";
constexpr std::string_view MAN = ".TH LS 1\n.SH NAME\n";
constexpr std::string_view M68K = "\tmoveq #0,d0\n";
// A bare declaration with no element after it. The same text means XML for .csl, .gml or .tsx but
// XML Property List for .plist, so the block decides what it stands for.
constexpr std::string_view XML_DECL = "<?xml version=\"1.0\"?>\n";
constexpr std::string_view GERBER = "G04*\n";
// Field lines around a "---" separator, used for both .action and .srv.
constexpr std::string_view ROS = "int32 order\n---\nint32 result\n";

// Each content must match its own rule and escape all those before it in the block. For .1,
// "hello" gets past the two manual page rules and the Roff rule and ends at rule 3, Text, while
// ".PP" stops at rule 2. A language can stand at more than one rule, and then only the number
// tells them apart: for .properties, a [section] line gives INI by rule 0 and a bare key=value
// gives INI by rule 2, while a comment line in front of key=value stops at rule 1, Java
// Properties. The order of the entries does not matter to the lookup.
constexpr RuleExample EXAMPLES[] = {
    {".1", 0, "Roff Manpage", MDOC},
    {".1", 1, "Roff Manpage", MAN},
    {".1", 2, "Roff", ".PP\nhello\n"},
    {".1", 3, "Text", "hello\n"},
    {".1in", 0, "Roff Manpage", MDOC},
    {".1in", 1, "Roff Manpage", MAN},
    {".1in", 2, "Roff", "hello\n"},
    {".action", 0, "ROS Interface", ROS},
    {".al", 0, "AL", "codeunit 50100 Foo\n"},
    {".al", 1, "Perl", "sub foo { 1 }\n"},
    {".alg", 0, "ALGOL", "comment hello;\n"},
    {".app", 0, "Erlang", "{application, foo, [{vsn, \"1.0\"}]}.\n"},
    {".as", 0, "ActionScript", "package com.example {\n}\n"},
    {".asc", 0, "Public Key", "-----BEGIN PGP PUBLIC KEY BLOCK-----\n"},
    {".asc", 1, "AsciiDoc", "= Title\n"},
    {".asc", 2, "AGS Script", "// comment\n"},
    {".asm", 0, "Assembly", "mov eax, 1\n"},
    {".asm", 1, "Motorola 68K Assembly", M68K},
    {".asy", 0, "LTspice Symbol", "SymbolType CELL\n"},
    {".asy", 1, "Asymptote", "draw((0,0)--(1,1));\n"},
    {".bas", 0, "B4X", "B4A=true\n"},
    {".bas", 1, "FreeBASIC", "#include \"fbgfx.bi\"\n"},
    {".bas", 2, "FreeBASIC", "return 0\n"},
    {".bas", 3, "BASIC", "10 PRINT \"HELLO\"\n"},
    {".bas", 4, "QuickBASIC", "CLS\n"},
    {".bas", 5, "VBA", "Set wb = ThisWorkbook\n"},
    {".bas", 6, "Visual Basic 6.0", "Attribute VB_Name = \"Module1\"\n"},
    {".bb", 0, "BlitzBasic", "End Function\n"},
    {".bb", 1, "BitBake", "inherit autotools\n"},
    {".bb", 2, "Clojure", "(defn foo [x] x)\n"},
    {".bf", 0, "Beef", "using System;\n"},
    {".bf", 1, "HyPhy", "#include \"x.bf\";\n"},
    {".bf", 2, "Brainfuck", "++>+<-\n"},
    {".bi", 0, "FreeBASIC", "#define X 1\n"},
    {".bi", 1, "FreeBASIC", "return 0\n"},
    {".bi", 2, "QuickBASIC", "CLS\n"},
    {".bs", 0, "Bikeshed", "<pre class=metadata>\n"},
    {".bs", 1, "BrighterScript", "sub main()\n"},
    {".bs", 2, "Bluespec BH", "package Foo where\n"},
    {".bst", 0, "BibTeX Style", "ENTRY { author }\n"},
    {".bst", 1, "BuildStream", "kind: manual\n"},
    {".builds", 0, "XML", "<Project>\n"},
    {".cairo", 0, "Cairo Zero", "%lang starknet\n"},
    {".cairo", 1, "Cairo", "fn main() {}\n"},
    {".ch", 0, "xBase", "#define FOO 1\n"},
    {".cl", 0, "Common Lisp", "(defun foo ())\n"},
    {".cl", 1, "Cool", "class Main {\n"},
    {".cl", 2, "OpenCL", "/* kernel */\n"},
    {".cls", 0, "Visual Basic 6.0", "VERSION 1.0 CLASS\nBEGIN\n  MultiUse = -1\n  Persistable = 0\n"},
    {".cls", 1, "VBA", "VERSION 1.0 CLASS\n"},
    {".cls", 2, "TeX", "\\NeedsTeXFormat{LaTeX2e}\n"},
    {".cls", 3, "ObjectScript", "Class Foo.Bar\n"},
    {".cls", 4, "OpenEdge ABL", "class Foo:\n"},
    {".cmp", 0, "Gerber Image", GERBER},
    {".cs", 0, "Smalltalk", "!Foo methodsFor: 'x'!\n"},
    {".cs", 1, "C#", "using System;\n"},
    {".csc", 0, "GSC", "#include common;\n"},
    {".csl", 0, "XML", XML_DECL},
    {".csl", 1, "Kusto", "| where x > 1\n"},
    {".d", 0, "D", "module foo;\n"},
    {".d", 1, "DTrace", "BEGIN\n{\n}\n"},
    {".d", 2, "Makefile", "foo.o: foo.c\n"},
    {".dsp", 0, "Microsoft Developer Studio Project", "# Microsoft Developer Studio Generated Build File\n"},
    {".dsp", 1, "Faust", "process = _;\n"},
    {".e", 0, "E", "def x := 1\n"},
    {".e", 1, "Eiffel", "feature\n"},
    {".e", 2, "Euphoria", "include std/io.e\n"},
    {".ecl", 0, "ECLiPSe", "foo :- bar.\n"},
    {".ecl", 1, "ECL", "x := 1;\n"},
    {".es", 0, "Erlang", "%% comment\n"},
    {".es", 1, "JavaScript", "'use strict';\n"},
    {".ex", 0, "Elixir", "defmodule Foo do\n"},
    {".ex", 1, "Euphoria", "include std/io.e\n"},
    {".f", 0, "Forth", ": square dup * ;\n"},
    {".f", 1, "Filebench WML", "flowop read\n"},
    {".f", 2, "Fortran", "      program hello\n"},
    {".for", 0, "Forth", ": square dup * ;\n"},
    {".for", 1, "Fortran", "      program hello\n"},
    {".fr", 0, "Forth", ": square dup * ;\n"},
    {".fr", 1, "Frege", "module Foo where\n"},
    {".fr", 2, "Text", "hello\n"},
    {".frm", 0, "VBA", "VERSION 5.00\nBegin {C62A69F0-16DC-11CE-9E98-00AA00574A4F} Form1\n"},
    {".frm", 1, "Visual Basic 6.0", "VERSION 5.00\nBegin VB.Form Form1\n"},
    {".frm", 2, "INI", "TYPE=VIEW\n"},
    {".fs", 0, "Forth", ": square dup * ;\n"},
    {".fs", 1, "F#", "let x = 1\n"},
    {".fs", 2, "GLSL", "uniform float x;\n"},
    {".fs", 3, "Filterscript", "#pragma version(1)\n"},
    {".ftl", 0, "FreeMarker", "<#if x></#if>\n"},
    {".ftl", 1, "Fluent", "hello = Hello\n"},
    {".g", 0, "GAP", "DeclareGlobalFunction(\"x\");\n"},
    {".g", 1, "G-code", "G28\n"},
    {".gd", 0, "GAP", "DeclareOperation(\"x\");\n"},
    {".gd", 1, "GDScript", "extends Node\n"},
    {".gml", 0, "XML", XML_DECL},
    {".gml", 1, "Graph Modeling Language", "graph [\n"},
    {".gml", 2, "Gerber Image", GERBER},
    {".gml", 3, "Game Maker Language", "x = 1;\n"},
    {".gs", 0, "GLSL", "#version 330\n"},
    {".gs", 1, "Gosu", "uses java.util.List\n"},
    {".gs", 2, "Genie", "[indent=4]\n"},
    {".gsc", 0, "GSC", "#include common;\n"},
    {".gsh", 0, "GSC", "#include common;\n"},
    {".gts", 0, "Gerber Image", GERBER},
    {".gts", 1, "Glimmer TS", "import x from 'y';\n"},
    {".h", 0, "Objective-C", "@interface Foo\n@end\n"},
    {".h", 1, "C++", "namespace foo {\n}\n"},
    {".h", 2, "C", "int x;\n"},
    {".hh", 0, "Hack", "<?hh\n"},
    {".html", 0, "Ecmarkup", "<emu-clause id=\"x\">\n"},
    {".html", 1, "HTML", "<p>hi</p>\n"},
    {".i", 0, "Motorola 68K Assembly", M68K},
    {".i", 1, "SWIG", "%module foo\n"},
    {".i", 2, "Assembly", "mov eax, 1\n"},
    {".ice", 0, "JSON", "{\"a\": 1}\n"},
    {".ice", 1, "Slice", "module Foo {};\n"},
    {".inc", 0, "Motorola 68K Assembly", M68K},
    {".inc", 1, "PHP", "<?php\n"},
    {".inc", 2, "SourcePawn", "methodmap Foo < Bar\n"},
    {".inc", 3, "NASL", "include(\"misc_func.inc\");\n"},
    {".inc", 4, "POV-Ray SDL", "#declare x = 1;\n"},
    {".inc", 5, "Pascal", "end.\n"},
    {".inc", 6, "BitBake", "inherit foo\n"},
    {".inc", 7, "Assembly", "mov eax, 1\n"},
    {".json", 0, "OASv2-json", "{\"swagger\": \"2.0\"}\n"},
    {".json", 1, "OASv3-json", "{\"openapi\": \"3.0.0\"}\n"},
    {".json", 2, "JSON", "{}\n"},
    {".k", 0, "KCL", "schema Person:\n"},
    {".k", 1, "KFramework", "requires \"foo.k\"\n"},
    {".l", 0, "Common Lisp", "(defun foo ()\n"},
    {".l", 1, "Lex", "<INITIAL>foo\n"},
    {".l", 2, "Roff", ".TH X\n"},
    {".l", 3, "PicoLisp", "(de foo ())\n"},
    {".lean", 0, "Lean", "import data.nat\n"},
    {".lean", 1, "Lean 4", "import Mathlib\n"},
    {".lp", 0, "Lambdapi", "symbol N : TYPE;\n"},
    {".lp", 1, "Linear Programming", "minimize\n"},
    {".lp", 2, "Answer Set Programming", "#const n = 3.\n"},
    {".ls", 0, "LoomScript", "package foo {\n"},
    {".ls", 1, "LiveScript", "x = 1\n"},
    {".lsp", 0, "Common Lisp", "(defun foo ())\n"},
    {".lsp", 1, "NewLisp", "(define (foo) 1)\n"},
    {".m", 0, "Objective-C", "@interface Foo\n"},
    {".m", 1, "Mercury", ":- module foo.\n"},
    {".m", 2, "MUF", ": main ;\n"},
    {".m", 3, "M", "; comment\n"},
    {".m", 4, "Wolfram Language", "(* comment *)\n"},
    {".m", 5, "MATLAB", "% comment\n"},
    {".m", 6, "Limbo", "Foo: module {\n"},
    {".m4", 0, "M4Sugar", "AC_INIT([foo])\n"},
    {".m4", 1, "M4", "define(`x', 1)\n"},
    {".mask", 0, "Unity3D Asset", "%TAG !u! tag:unity3d.com,2011:\n"},
    {".mc", 0, "Win32 Message File", "MessageId=1\n"},
    {".mc", 1, "M4", "dnl comment\n"},
    {".mc", 2, "Monkey C", "using Toybox.System;\n"},
    {".md", 0, "Markdown", "# Title\n"},
    {".md", 1, "GCC Machine Description", "(define_insn \"foo\"\n"},
    {".md", 2, "Markdown", " x\n"},
    {".ml", 0, "OCaml", "let rec f x = x\n"},
    {".ml", 1, "Standard ML", "fun f x => x\n"},
    {".mod", 0, "XML", "<!ENTITY foo \"bar\">\n"},
    {".mod", 1, "NMODL", "NEURON {\n"},
    {".mod", 2, "Modula-2", "MODULE Foo;\n"},
    {".mod", 3, "Linux Kernel Module", "set S;\n"},
    {".mojo", 0, "Mojo", "fn main():\n"},
    {".mojo", 1, "XML", XML_DECL},
    {".mps", 0, "JetBrains MPS", "<persistence version=\"9\">\n"},
    {".mps", 1, "Mathematical Programming System", "ROWS\n"},
    {".ms", 0, "Roff", ".TH X\n"},
    {".ms", 1, "Unix Assembly", "\t.globl main\n"},
    {".ms", 2, "MAXScript", "x = 1\n"},
    {".msg", 0, "OMNeT++ MSG", "message Foo {\n"},
    {".msg", 1, "ROS Interface", "int32 x\n"},
    {".n", 0, "Roff", ".TH X\n"},
    {".n", 1, "Nemerle", "using System;\n"},
    {".ncl", 0, "XML", XML_DECL},
    {".ncl", 1, "Gerber Image", GERBER},
    {".ncl", 2, "Nickel", "let x = 1 in x\n"},
    {".ncl", 3, "Text", "THE_TITLE\n"},
    {".ncl", 4, "NCL", "begin\n"},
    {".nl", 0, "NL", "g3 1 1 0\n"},
    {".nl", 1, "NewLisp", "(define x 1)\n"},
    {".nr", 0, "Roff", ".TH X\n"},
    {".nr", 1, "Noir", "fn main() {}\n"},
    {".nu", 0, "Nushell", "def greet [] {}\n"},
    {".nu", 1, "Nu", "(println \"hi\")\n"},
    {".odin", 0, "Object Data Instance Notation", "x = <\n"},
    {".odin", 1, "Odin", "package main\n"},
    {".p", 0, "Gnuplot", "plot sin(x)\n"},
    {".p", 1, "OpenEdge ABL", "DEFINE VARIABLE x AS INTEGER.\n"},
    {".php", 0, "Hack", "<?hh\n"},
    {".php", 1, "PHP", "<?php\n"},
    {".pkl", 0, "Pkl", "module foo\n"},
    {".pkl", 1, "Pickle", "(dp0\n"},
    {".pl", 0, "Prolog", "foo :- bar.\n"},
    {".pl", 1, "Perl", "use strict;\n"},
    {".pl", 2, "Raku", "use v6;\n"},
    {".plist", 0, "XML Property List", XML_DECL},
    {".plist", 1, "OpenStep Property List", "{ a = b; }\n"},
    {".plt", 0, "Prolog", ":- initialization(main).\n"},
    {".pm", 0, "Perl", "package Foo;\n"},
    {".pm", 1, "Raku", "module Foo;\n"},
    {".pm", 2, "X PixMap", "/* XPM */\n"},
    {".pod", 0, "Pod 6", "=begin pod\n"},
    {".pod", 1, "Pod", "=head1 NAME\n"},
    {".pp", 0, "Pascal", "end.\n"},
    {".pp", 1, "Puppet", "  ensure => present\n"},
    {".pro", 0, "Proguard", "-keep class foo\n"},
    {".pro", 1, "Prolog", "foo :- bar.\n"},
    {".pro", 2, "INI", "last_client=foo\n"},
    {".pro", 3, "QMake", "HEADERS = a.h\nSOURCES = a.cpp\n"},
    {".pro", 4, "IDL", "pro hello\n"},
    {".properties", 0, "INI", "[section]\nkey=value\n"},
    {".properties", 1, "Java Properties", "# comment\nkey=value\n"},
    {".properties", 2, "INI", "key=value\n"},
    {".properties", 3, "Java Properties", "key: value\n"},
    {".q", 0, "q", "f:{x+1}\n"},
    {".q", 1, "HiveQL", "SELECT a FROM t;\n"},
    {".qs", 0, "Q#", "namespace Foo {\n"},
    {".qs", 1, "Qt Script", "var x = 1;\n"},
    {".r", 0, "Rebol", "Rebol [title: \"x\"]\n"},
    {".r", 1, "Rez", "#include <Types.r>\n"},
    {".r", 2, "R", "x <- 1\n"},
    {".re", 0, "Reason", "module type Foo = {};\n"},
    {".re", 1, "C++", "#include <stdio.h>\n"},
    {".res", 0, "ReScript", "let x = 1\n"},
    {".resource", 0, "RobotFramework", "*** Settings ***\n"},
    {".rno", 0, "RUNOFF", ".end literal\n"},
    {".rno", 1, "Roff", ".\\\" comment\n"},
    {".rpy", 0, "Python", "import os\n"},
    {".rpy", 1, "Ren'Py", "label start:\n"},
    {".rs", 0, "Rust", "fn main() {}\n"},
    {".rs", 1, "RenderScript", "#pragma version(1)\n"},
    {".rs", 2, "XML", XML_DECL},
    {".s", 0, "Unix Assembly", "movl $1, %eax\n"},
    {".s", 1, "Assembly", "mov eax, 1\n"},
    {".s", 2, "Motorola 68K Assembly", M68K},
    {".sc", 0, "SuperCollider", "^this.foo\n"},
    {".sc", 1, "Scala", "import scala.io\n"},
    {".scd", 0, "SuperCollider", "SynthDef(\\x, {})\n"},
    {".scd", 1, "Markdown", "# NAME\n"},
    {".scm", 0, "Tree-sitter Query", "(identifier) @variable\n"},
    {".scm", 1, "Scheme", "(define (f x) x)\n"},
    {".sol", 0, "Solidity", "pragma solidity ^0.8.0;\n"},
    {".sol", 1, "Gerber Image", GERBER},
    {".sql", 0, "PLpgSQL", "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1 $$ LANGUAGE sql;\n"},
    {".sql", 1, "SQLPL", "ALTER MODULE foo;\n"},
    {".sql", 2, "PLSQL", "SELECT systimestamp FROM dual;\n"},
    {".sql", 3, "TSQL", "DECLARE @x INT;\n"},
    {".sql", 4, "SQL", "SELECT 1;\n"},
    {".srt", 0, "SubRip Text", "00:00:01,000 --> 00:00:02,000\n"},
    {".srv", 0, "ROS Interface", ROS},
    {".st", 0, "StringTemplate", "$name$\n"},
    {".st", 1, "Smalltalk", "Object subclass: #Foo\n"},
    {".star", 0, "STAR", "loop_\n"},
    {".star", 1, "Starlark", "load(\"x\")\n"},
    {".stl", 0, "STL", "solid cube\nendsolid cube\n"},
    {".svx", 0, "Survex data", "*begin\n"},
    {".svx", 1, "mdsvex", "# hi\n"},
    {".sw", 0, "Sway", "fn main() {}\n"},
    {".sw", 1, "XML", XML_DECL},
    {".t", 0, "Perl", "use strict;\n"},
    {".t", 1, "Raku", "use v6;\n"},
    {".t", 2, "Turing", "var x : int := 1\n"},
    {".tact", 0, "JSON", "{\"a\":1}\n"},
    {".tact", 1, "Tact", "contract Foo {}\n"},
    {".tag", 0, "Java Server Pages", "<%@ tag body-content=\"empty\" %>\n"},
    {".tl", 0, "Teal", "-- comment\nlocal x = 1\n"},
    {".tl", 1, "Type Language", "int ? = Int;\n"},
    {".tlv", 0, "TL-Verilog", "\\TLV_version 1d\n"},
    {".toc", 0, "World of Warcraft Addon Data", "## Interface: 90000\n"},
    {".toc", 1, "TeX", "\\contentsline {chapter}\n"},
    {".tpl", 0, "Go Template", "{{template \"x\"}}\n"},
    {".tpl", 1, "Smarty", "{$foo}\n"},
    {".ts", 0, "XML", "<TS version=\"2.1\">\n"},
    {".ts", 1, "TypeScript", "let x = 1;\n"},
    {".tsp", 0, "TypeSpec", "model Foo {}\n"},
    {".tsp", 1, "TSPLIB data", "NAME : foo\n"},
    {".tst", 0, "GAP", "gap> 1+1;\n"},
    {".tst", 1, "Scilab", "x = 1\n"},
    {".tsx", 0, "XML", XML_DECL},
    {".tsx", 1, "TSX", "const x = <div/>;\n"},
    {".txt", 0, "Vim Help File", "vim:tw=78:ts=8:ft=help:norl:\n"},
    {".txt", 1, "Hosts File", "127.0.0.1 localhost\n"},
    {".txt", 2, "Adblock Filter List", "[Adblock Plus 2.0]\n"},
    {".txt", 3, "Text", "hello\n"},
    {".typ", 0, "Typst", "#set page(width: 10cm)\n"},
    {".typ", 1, "XML", "<a/>\n"},
    {".url", 0, "INI", "[InternetShortcut]\nURL=https://example.com\n"},
    {".v", 0, "Rocq Prover", "Proof.\n"},
    {".v", 1, "Verilog", "module top(input a);\n"},
    {".v", 2, "V", "fn main() {\n"},
    {".vba", 0, "Vim Script", "UseVimball\n"},
    {".vba", 1, "VBA", "Sub Foo()\n"},
    {".vcf", 0, "TSV", "##fileformat=VCFv4.2\n"},
    {".vcf", 1, "vCard", "BEGIN:VCARD\n"},
    {".w", 0, "OpenEdge ABL", "&ANALYZE-SUSPEND _UIB-CODE-BLOCK _CUSTOM _DEFINITIONS\n"},
    {".w", 1, "CWeb", "@<Includes@>=\n"},
    {".x", 0, "DirectX 3D File", "xof 0303txt 0032\n"},
    {".x", 1, "RPC", "program FOO {\n"},
    {".x", 2, "Logos", "%hook SpringBoard\n"},
    {".x", 3, "Linker Script", "SECTIONS\n{\n}\n"},
    {".yaml", 0, "MiniYAML", "\tfoo: bar\n"},
    {".yaml", 1, "OASv2-yaml", "swagger: '2.0'\n"},
    {".yaml", 2, "OASv3-yaml", "openapi: 3.0.0\n"},
    {".yaml", 3, "YAML", "a: 1\n"},
    {".yy", 0, "JSON", "{\"a\": 1}\n"},
    {".yy", 1, "Yacc", "%token NUM\n"},
};

// Finds an example by its block and rule together. The first hit is returned, so a second entry
// with the same pair is never used, and the test below then reports it. Null means that the rule
// has no example.
const RuleExample* find_example(std::string_view block, std::uint32_t rule) {
  // Iterates by reference because the address is what is returned: it points into the constant
  // table, stays valid for the whole run and identifies the entry.
  for (const auto& example : EXAMPLES)
    if (example.block == block && example.rule == rule) return &example;
  return nullptr;
}

// Checks both directions. The outer loops go from every rule to its example, and the last loop
// goes from every example back to a rule that used it.
TEST(Heuristics, EveryRuleIsTheFirstToMatchItsExample) {
  // Holds addresses, so two entries with equal text still count as different examples.
  std::set<const RuleExample*> used;
  const auto blocks = data::blocks();
  // Runs by index because the position of a block in this table is also the number that the
  // matcher takes.
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::string_view extensions = data::text(blocks[b].extensions);
    // The extensions are one string separated by spaces. For a block with a single extension find
    // returns npos, and substr then yields the whole string.
    const std::string_view first = extensions.substr(0, extensions.find(' '));
    for (std::uint32_t r = 0; r < blocks[b].rule_count; ++r) {
      const RuleExample* example = find_example(first, r);
      if (!example) {
        // A failure that does not end the test, followed by a jump to the next rule. One run thus
        // lists every rule without an example, and the null pointer is never used.
        ADD_FAILURE() << "no example for rule " << r << " of the block " << extensions;
        continue;
      }
      // Marked before the checks, so an example that fails them is not reported a second time as
      // one without a rule.
      used.insert(example);
      // The rules of a block stand next to each other in the common table. With a first_rule of
      // 10, rule 2 of the block is entry 12.
      const auto& rule = data::rules()[blocks[b].first_rule + r];
      // A rule refers to its languages by a position in a shared list. Only the first is compared,
      // which is all that an example names.
      const LanguageId language = data::language_lists()[rule.languages.first];
      // The language table holds lowercase names while the examples keep Linguist's capitals,
      // hence the lowering. This checks the rule's stored language, apart from whether its pattern
      // matches.
      EXPECT_EQ(language_name(language), ascii_lower(example->language)) << first << " rule " << r;
      const std::span<const char> content(example->content.data(), example->content.size());
      // The matcher gives one rule number for the block, or nothing. Equality with r shows that
      // this rule matched and also that no earlier one took the content; an empty result compares
      // unequal to any number.
      EXPECT_EQ(detect::matching_rule(static_cast<std::uint16_t>(b), content), r)
          << first << " rule " << r << " (" << example->language << ")";
    }
  }
  // Catches an example whose block or rule number no longer exists, and also a duplicate that the
  // lookup never reached.
  for (const auto& example : EXAMPLES)
    EXPECT_TRUE(used.contains(&example)) << "no rule " << example.rule << " in the block of " << example.block;
}

// Linguist's semantics where a rule's keys meet: a rule with both a pattern
// and a negative pattern ignores the negative one; "and" needs every part.
TEST(Heuristics, RuleKeysAsLinguistReadsThem) {
  // Starts from a file name and not from a block number, so these cases also depend on the suffix
  // leading to the right block. The result is the rule's number within that block, or nullopt when
  // no rule accepts the content.
  auto rule_of = [](std::string_view name, std::string_view content) {
    const std::uint16_t block = detect::suffix_facts(name).heuristic_block;
    return detect::matching_rule(block, std::span<const char>(content.data(), content.size()));
  };
  // The name ends in .yml while the examples file this block under .yaml, so the case also shows
  // that another extension of a block leads to it.
  EXPECT_EQ(rule_of("a.yml", "---\n\tfoo: bar\n"), 0u);              // MiniYAML despite "---"
  EXPECT_EQ(rule_of("a.scm", "(#set! x) (+ 1 2)\n"), 0u);            // Tree-sitter Query despite "(+"
  // The example for rule 1 has the same VERSION line followed by "Begin VB.Form". With that second
  // line replaced nothing matches, since the .frm block has no rule that takes everything.
  EXPECT_EQ(rule_of("a.frm", "VERSION 5.00\nfoo\n"), std::nullopt);  // one part of an "and" only
  // In the examples "return 0" alone is enough for rule 2. The gosub line makes that rule fail,
  // and the numbered line "10 x" then satisfies rule 3, BASIC.
  EXPECT_EQ(rule_of("a.bas", "\n10 x\nreturn 0\ngosub 10\n"), 3u);   // FreeBASIC's "and" fails on gosub
  EXPECT_EQ(rule_of("a.gts", "G04*\n"), 0u);
  // Rule 1 accepts content because it is not a Gerber file: this text lacks the G04 line that
  // gives rule 0 in the case above.
  EXPECT_EQ(rule_of("a.gts", "import x\n"), 1u);            // a negative pattern alone
  // Here "use strict;" alone would give rule 0, Perl. The "use v6;" line rules that out, and the
  // same line makes rule 1, Raku, match.
  EXPECT_EQ(rule_of("a.t", "use v6;\nuse strict;\n"), 1u);  // Perl's "and" refused by its negative part
}

}  // namespace
}  // namespace dirtally
