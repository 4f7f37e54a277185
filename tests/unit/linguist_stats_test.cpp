// Linguist's statistics rules: vendored, documentation and generated paths,
// the generated rules that read content, groups and the detectable test, and
// the inclusion test in Linguist's order. Cases from Linguist's own tests
// where it has them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang.h"
#include "linguist_stats/generated.h"
#include "linguist_stats/inclusion.h"
#include "linguist_stats/language_facts.h"
#include "linguist_stats/path_rules.h"

namespace dirtally::linguist_stats {
namespace {

LanguageId id(std::string_view canonical) {
  const auto found = language_id(canonical);
  EXPECT_TRUE(found) << canonical;
  return found.value_or(NO_LANGUAGE);
}

std::span<const char> bytes(const std::string& text) { return {text.data(), text.size()}; }

struct PathCase {
  const char* path;
  bool expected;
};

TEST(LinguistPaths, Vendored) {
  const PathCase cases[] = {
      {"some/vendored/path/Chart.js", true},
      {"some/vendored/path/chart.js", false},
      {"types/index.d.ts", true},
      {"index.ts", false},
      {"public/jquery.min.js", true},
      {"public/app-min.css", true},
      {"public/min.js", false},
      {".github/workflows/ci.yml", true},
      {"sub/.github/x", true},
      {"test/fixtures/a.rb", true},
      {"lib/Tests/fixtures/a.rb", true},
      {"test/fixture/a.rb", false},
      {"dist/app.js", true},
      {"web/dist/app.js", true},
      {"distribution/app.js", false},
      {"vendor/lib.c", true},
      {"src/vendors/lib.c", true},
      {"go/food_vendor/candy.go", false},
      {"deps/x.c", true},
      {"src/deps/x.c", false},
      {"src/main.c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_vendored(c.path), c.expected) << c.path;
}

TEST(LinguistPaths, Documentation) {
  const PathCase cases[] = {
      {"docs/foo.html", true},
      {"Doc/foo.html", true},
      {"project/docs/foo.html", false},
      {"src/documentation/x.md", true},
      {"Examples/a.c", true},
      {"src/examples/a.c", false},
      {"README.md", true},
      {"lib/README", true},
      {"READMEs/a.c", false},
      {"CHANGELOG", true},
      {"LICENSE.txt", true},
      {"licence", true},
      {"CITATION.cff", true},
      {"samples/a.rb", true},
      {"inst/doc/x.R", true},
      {"src/main.c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_documentation(c.path), c.expected) << c.path;
}

TEST(LinguistPaths, GeneratedByName) {
  const PathCase cases[] = {
      {"Main.nib", true},
      {"a/b.xcworkspacedata", true},
      {"a/b.xcuserstate", true},
      {"a/.idea/workspace.xml", true},
      {"Pods/AFNetworking/x.m", true},
      {"ios/Pods/x.m", true},
      {"iPods/x.m", false},
      {"Carthage/Build/x", true},
      {"Form1.Designer.CS", true},
      {"Steps.feature.cs", true},
      {"Unit_TLB.pas", true},
      {"flake.lock", true},
      {"MODULE.bazel.lock", true},
      {"esy.lock", true},
      {"app/foo.esy.lock", true},
      {"bun.lockb", true},
      {"bun.lock", true},
      {"infra/.terraform.lock.hcl", true},
      {".pnp.cjs", true},
      {"ext/a.zep.c", true},
      {".zep.c", false},
      {"htmlcov/index.html", true},
      {"GRADLEW.bat", true},
      {"tools/mvnw", true},
      {".sqlx/query-0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.json", true},
      {".sqlx/query-0123.json", false},
      {"vendor/github.com/kr/s3/sign.go", true},
      {"vendor/-bad-.com/x.go", false},
      {"static/app.js.map", true},
      {"static/APP.CSS.MAP", true},
      {"static/world.map", false},
      {"src/__generated__/types.ts", true},
      {"node_modules/x/index.js", true},
      {"Cargo.lock", true},
      {"Cargo.toml.orig", true},
      {"web/package-lock.json", true},
      {"pnpm-lock.yaml", true},
      {"Pipfile.lock", true},
      {"uv.lock", true},
      {"yarn.lock", false},
      {"Gemfile.lock", false},
      {"__snapshots__/a.test.js.snap", false},
      {"src/main.c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(generated_by_name(c.path), c.expected) << c.path;
}

TEST(LinguistPaths, ExtensionName) {
  EXPECT_EQ(extension_name("a/b.tar.gz"), ".gz");
  EXPECT_EQ(extension_name(".bashrc"), "");
  EXPECT_EQ(extension_name("dir.d/.bashrc"), "");
  EXPECT_EQ(extension_name(".a.JS"), ".JS");
  EXPECT_EQ(extension_name("Makefile"), "");
  EXPECT_EQ(extension_name("x."), ".");
}

std::string repeat(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

struct ContentCase {
  const char* name;
  const char* path;
  std::string content;
  bool expected;
};

TEST(LinguistGenerated, ByContent) {
  const std::string long_line(111, 'x');
  const std::string short_line(109, 'x');
  const std::string coffee_var = "var _i, _len, _ref;\n";
  const std::vector<ContentCase> cases = {
      // Minified: the average line, newlines not counted, over 110 bytes.
      {"minified js", "a.js", long_line + "\n" + long_line, true},
      {"minified CSS any case", "a.CSS", long_line, true},
      {"average of 110 is not minified", "a.js", std::string(110, 'x') + "\n" + std::string(110, 'x'), false},
      {"a final newline's empty line counts", "a.js", std::string(221, 'x') + "\n", false},
      {"short lines", "a.js", repeat(short_line + "\n", 5), false},
      {"minified only for js and css", "a.ts", long_line, false},
      // Source maps.
      {"map by header", "x.map", "{\"version\":3,\"file\":\"a\"}", true},
      {"map by old header", "x.MAP", "/** Begin line maps. **/{ \"file\":\"a\" }", true},
      {"map without header", "x.map", "{\"file\":\"a\"}", false},
      {"source map comment on the last line", "a.js", "var a;\n//# sourceMappingURL=a.js.map", true},
      {"source map comment before a final newline", "a.css", "a{}\n/*# sourceMappingURL=a.css.map */\n", true},
      {"sourceURL anywhere in the last lines", "a.js", "x\ny\neval('x') //@ sourceURL=foo", true},
      {"source map comment too early", "a.js", "//# sourceMappingURL=a.js.map\nx\ny\n", false},
      // Generator headers.
      {"coffee header", "a.js", "// Generated by CoffeeScript 1.12.7\n", true},
      {"PEG.js", "p.js", "/*\n * Generated by PEG.js 0.10.0.\n */\n", true},
      {"PEG.js only in the first comment", "p.js", "/* x */ /* Generated by PEG.js */", false},
      {"specflow-like notice on line 6", "a.js", "1\n2\n3\n4\n5\n// GENERATED CODE -- DO NOT EDIT!\n7\n", true},
      {"jison", "g.js", "/* parser generated by jison 0.4.18 */\nvar x;", true},
      {"jison-lex needs two lines", "g.js", "/* generated by jison-lex 0.3.4 */", false},
      {"go", "a.go", "// Copyright\n\n// Code generated by protoc-gen-go. DO NOT EDIT.\npackage a\n", true},
      {"go needs a second line", "a.go", "// Code generated by x. DO NOT EDIT.", false},
      {"go past line 40", "a.go", repeat("//\n", 40) + "// Code generated by x. DO NOT EDIT.\n", false},
      {"go-to-protobuf", "a.proto",
       "// x\n// This file was autogenerated by go-to-protobuf. Do not edit it manually!\n", true},
      {"ts_proto", "a.ts", "// Code generated by protoc-gen-ts_proto. DO NOT EDIT.\n1\n2\n3\n", true},
      {"ts_proto needs five lines", "a.ts", "// Code generated by protoc-gen-ts_proto. DO NOT EDIT.\n1\n", false},
      {"protobuf", "a_pb2.py", "# Generated by the protocol buffer compiler.  DO NOT EDIT!\n# source: a.proto\n", true},
      {"protobuf needs two spaces", "a_pb2.py", "# Generated by the protocol buffer compiler. DO NOT EDIT!\n\n", false},
      {"thrift", "a.rb", "#\n# Autogenerated by Thrift Compiler (0.9.1)\n", true},
      {"jni", "a.h", "/* DO NOT EDIT THIS FILE - it is machine generated */\n#include <jni.h>\n", true},
      {"ppport", "lib/ppport.h",
       repeat("x\n", 8) + "    Automatically created by Devel::PPPort running under perl\n\n\n", true},
      {"gimp image", "logo.c", "/* GIMP RGB C-Source image dump (logo.c) */\n\nstatic const struct {", true},
      {"gimp header", "logo.h", "/*  GIMP header image file format (RGB): logo.h  */\n", true},
      {"cython", "a.c", "/* Generated by Cython 0.29.21 */\n\n", true},
      {"grpc", "a.grpc.pb.cc", "// Generated by the gRPC C++ plugin.\n// If you make any local change", true},
      {"jflex", "Lexer.java", "/* The following code was generated by JFlex 1.4.3 */\n\n", true},
      {"jooq any case", "Tables.JAVA", "/*\n * This file is generated by jOOQ.\n */", true},
      {"xtest", "a.g", "x\n// generated by Xtest\n\n", true},
      {"kicad module", "a.mod", "PCBNEW-LibModule-V1  27/01/2013\n$INDEX\n", true},
      {"gfortran module", "a.mod", "GFORTRAN module version '10' created from a.f90\nx\n", true},
      {"ampl model", "a.mod", "set I;\nparam a;\n", false},
      {"unity meta", "a.meta", "fileFormatVersion: 2\nguid: 0\n", true},
      {"racc", "parser.rb", "#\n# DO NOT MODIFY!!!!\n# This file is automatically generated by Racc 1.4.7\n", true},
      {"roxygen", "man/a.Rd", "% Generated by roxygen2: do not edit by hand\n% x\n", true},
      {"roxygen extension is exact", "man/a.rd", "% Generated by roxygen2: do not edit by hand\n% x\n", false},
      {"dart", "a.g.dart", "// GENERATED CODE - DO NOT MODIFY BY HAND\n\npart of 'a.dart';\n", true},
      {"gamemaker json", "a.yy", "{\n  \"id\": 1,\n  \"x\": 2\n}\n", true},
      {"gamemaker old", "a.yyp", "1.2.3 |{x\n1\n2\n3\n", true},
      {"gamemaker needs four lines", "a.yy", "{\n}\n", false},
      {"yacc is not gamemaker", "a.yy", "%{\n#include <x>\n%}\n%%\n", false},
      {"developer studio", "a.DSP",
       "# Microsoft Developer Studio Project File\n# Microsoft Developer Studio Generated Build File, Format Version "
       "6.00\n",
       true},
      {"haxe", "Main.cs", "// Generated by Haxe 4.0.0\n", true},
      {"sorbet", "a.rbi",
       "# typed: true\n\n# DO NOT EDIT MANUALLY\n# This is an autogenerated file\n# Please run `bin/tapioca dsl`\n",
       true},
      {"sorbet wants five lines", "a.rbi", "# typed: true\n\n# DO NOT EDIT MANUALLY\n", false},
      {"mysql view", "v.FRM", "TYPE=VIEW\nquery=select 1\n", true},
      {"pkgdown", "docs/a.html", "<!DOCTYPE html>\n<!-- Generated by pkgdown: do not edit by hand --><html>", true},
      {"mandoc", "a.html", "<!DOCTYPE html>\n<html>\n<!-- This is an automatically generated file.  Do not edit.\n",
       true},
      {"doxygen", "a.HTM", "<html>\n<!-- generated by doxygen 1.8.13 -->\n", true},
      {"meta generator", "a.html", "<html>\n<head><meta name=\"generator\" content=\"groff -Thtml, see www.gnu.org\">",
       true},
      {"meta generator quoted with value", "a.xhtml", "<html>\n<META Content='x' NAME='Generator' value='ronn/v0.7'/>",
       true},
      {"meta generator unquoted", "a.html", "<html>\n<meta name=generator content=makeinfo>", true},
      {"meta generator other", "a.html", "<html>\n<meta name=\"generator\" content=\"Hugo 0.80\">", false},
      {"meta generator needs a space before the name", "a.html", "<html>\n<meta xname=\"generator\" content=\"groff\">",
       false},
      {"meta of another name", "a.html", "<html>\n<meta name=\"author\" content=\"groff\">", false},
      {"html needs two lines", "a.html", "<meta name=\"generator\" content=\"groff\">", false},
      {"postscript creator with a version", "a.ps", "%!PS-Adobe-3.0\n%%Creator: dvips(k) 5.996\n", true},
      {"postscript creator by hand", "a.ps", "%!PS-Adobe-3.0\n%%Creator: Jane Doe\n", false},
      {"postscript creator inkscape", "a.eps", "%!PS\n%%Creator: inkscape\n", true},
      {"postscript eagle", "a.ps", "%!PS\n%%Creator: EAGLE\n%%Title: EAGLE Drawing board.brd\n", true},
      {"postscript eagle without title", "a.ps", "%!PS\n%%Creator: EAGLE\n%%Title: board\n", false},
      {"postscript font", "a.pfa", "%!PS-AdobeFont-1.0\n  currentfile eexec\n", true},
      {"postscript type 42", "a.ps", "%!\n/sfnts [ <00010000>\n", true},
      {"postscript extension is exact", "a.PS", "%%Creator: dvips 5.9\n", false},
      {"vcr", "cassette.yml", "---\nhttp_interactions: []\nrecorded_with: VCR 2.9.3\n", true},
      {"vcr needs it second to last", "cassette.yml", "---\nrecorded_with: VCR 2.9.3\nx: 1\n", false},
      {".NET docs", "Lib.XML", "<?xml version=\"1.0\"?>\n<doc>\n  <assembly>\n  </assembly>\n</doc>\n", true},
      {"other xml", "a.xml", "<?xml version=\"1.0\"?>\n<doc>\n<x/>\n</doc>\n", false},
      // CoffeeScript's wrapper, scored.
      {"coffee score 3", "a.js", "(function() {\n" + coffee_var + "}).call(this);\n", true},
      {"coffee score 2", "a.js", "(function() {\nvar _i, _len;\n}).call(this);\n", false},
      {"coffee __extends alone", "a.js", "(function() {\nvar __extends = 1;\n}).call(this);\n", true},
      {"coffee words without var", "a.js", "(function() {\n_i _len _ref __bind;\n}).call(this);\n", false},
      {"coffee without the final newline", "a.js", "(function() {\n" + coffee_var + "}).call(this);", false},
      {"coffee extension is exact", "a.JS", "(function() {\n" + coffee_var + "}).call(this);\n", false},
      {"empty", "a.js", "", false},
      {"plain C", "a.c", "int main(void) { return 0; }\n", false},
      // Each meta tag's attributes are scanned inside the scan for tags.
      {"meta tags before the generator", "a.html",
       "<html>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width\">\n"
       "<meta name=\"generator\" content=\"groff -Thtml\">\n</html>\n",
       true},
      {"meta tags without a generator", "a.html",
       "<html>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width\">\n</html>\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(generated_by_content(c.path, bytes(c.content)), c.expected) << c.name;
}

TEST(LinguistGenerated, ContentRulesApplyToTheirExtensionsOnly) {
  EXPECT_TRUE(content_rules_apply("a/b.js"));
  EXPECT_TRUE(content_rules_apply("a/b.HTML"));
  EXPECT_TRUE(content_rules_apply("man/a.Rd"));
  EXPECT_FALSE(content_rules_apply("a/b.rs"));
  EXPECT_FALSE(content_rules_apply("Makefile"));
  EXPECT_FALSE(content_rules_apply(".js"));
}

TEST(LinguistFacts, GroupsAndTypes) {
  EXPECT_EQ(language_group(id("fortran free form")), id("fortran"));
  EXPECT_EQ(language_group(id("alpine abuild")), id("shell"));
  EXPECT_EQ(language_group(id("tsx")), id("typescript"));
  EXPECT_EQ(language_group(id("c")), id("c"));
  EXPECT_EQ(language_type(id("c")), LanguageType::Programming);
  EXPECT_EQ(language_type(id("html")), LanguageType::Markup);
  EXPECT_EQ(language_type(id("json")), LanguageType::Data);
  EXPECT_EQ(language_type(id("markdown")), LanguageType::Prose);
}

TEST(LinguistFacts, Detectable) {
  EXPECT_TRUE(is_detectable(id("c"), std::nullopt));
  EXPECT_TRUE(is_detectable(id("html"), std::nullopt));
  EXPECT_FALSE(is_detectable(id("json"), std::nullopt));
  EXPECT_FALSE(is_detectable(id("markdown"), std::nullopt));
  EXPECT_FALSE(is_detectable(id("ant build system"), std::nullopt));
  EXPECT_TRUE(is_detectable(id("markdown"), true));
  EXPECT_FALSE(is_detectable(id("c"), false));
}

struct Detector {
  LanguageId language;
  int* calls;
  LanguageId operator()() const {
    ++*calls;
    return language;
  }
};

Inclusion include(std::string_view path, const std::string& content, LanguageId detected,
                  const LinguistAttributes& attributes = {}, int* calls = nullptr, InclusionOptions options = {}) {
  int ignored = 0;
  return include_file(path, bytes(content), attributes, Detector{detected, calls ? calls : &ignored}, options);
}

TEST(LinguistInclusion, LinguistOrder) {
  const LanguageId js = id("javascript");
  // vendored before documentation before generated.
  EXPECT_EQ(include("docs/vendor/a.min.js", "x", js).reason, Exclusion::Vendored);
  EXPECT_EQ(include("docs/Cargo.lock", "x", js).reason, Exclusion::Documentation);
  EXPECT_EQ(include("src/Cargo.lock", "x", js).reason, Exclusion::Generated);
  EXPECT_EQ(include("src/a.js", "// Generated by CoffeeScript\n", js).reason, Exclusion::Generated);
  EXPECT_EQ(include("src/a.js", "x", NO_LANGUAGE).reason, Exclusion::NoLanguage);
  EXPECT_EQ(include("src/a.json", "{}", id("json")).reason, Exclusion::Undetectable);
  const Inclusion counted = include("src/a.f90", "x", id("fortran free form"));
  EXPECT_EQ(counted.reason, Exclusion::Counted);
  EXPECT_EQ(counted.language, id("fortran free form"));
  EXPECT_EQ(counted.counted_as, id("fortran"));
  EXPECT_EQ(exclusion_name(Exclusion::NoLanguage), "nolanguage");
  EXPECT_EQ(exclusion_name(Exclusion::Undetectable), "undetectable");
}

TEST(LinguistInclusion, OverridesInBothDirections) {
  const LanguageId c = id("c");
  LinguistAttributes on, off;
  on.vendored = on.documentation = on.generated = true;
  off.vendored = off.documentation = off.generated = false;
  EXPECT_EQ(include("src/a.c", "x", c, on).reason, Exclusion::Vendored);
  EXPECT_EQ(include("vendor/docs/node_modules/a.min.js", "x", c, off).reason, Exclusion::Counted);
  LinguistAttributes generated_only;
  generated_only.generated = true;
  EXPECT_EQ(include("src/a.c", "x", c, generated_only).reason, Exclusion::Generated);
  LinguistAttributes not_generated;
  not_generated.generated = false;
  EXPECT_EQ(include("src/a.js", "// Generated by CoffeeScript\n", id("javascript"), not_generated).reason,
            Exclusion::Counted);
}

TEST(LinguistInclusion, DetectableAttribute) {
  LinguistAttributes yes, no;
  yes.detectable = true;
  no.detectable = false;
  EXPECT_EQ(include("tender.md", "x", id("markdown"), yes).reason, Exclusion::Counted);
  EXPECT_EQ(include("ant.xml", "x", id("ant build system"), yes).counted_as, id("ant build system"));
  EXPECT_EQ(include("a.c", "x", id("c"), no).reason, Exclusion::Undetectable);
  // It never overrides the path rules.
  EXPECT_EQ(include("docs/a.md", "x", id("markdown"), yes).reason, Exclusion::Documentation);
  // Without the detectable rule any language counts, under its own name.
  const Inclusion rules_only =
      include("a.json", "{}", id("json with comments"), {}, nullptr, {.detectable_rule = false});
  EXPECT_EQ(rules_only.reason, Exclusion::Counted);
  EXPECT_EQ(rules_only.counted_as, id("json with comments"));
}

TEST(LinguistInclusion, LanguageAttributeSkipsDetection) {
  int calls = 0;
  LinguistAttributes given;
  given.language = id("rust");
  const Inclusion from_attribute = include("a.txt", "", NO_LANGUAGE, given, &calls);
  EXPECT_EQ(from_attribute.reason, Exclusion::Counted);
  EXPECT_EQ(from_attribute.language, id("rust"));
  EXPECT_TRUE(from_attribute.from_attribute);
  EXPECT_EQ(calls, 0);
  LinguistAttributes unknown;
  unknown.unknown_language = true;
  EXPECT_EQ(include("a.c", "int x;", id("c"), unknown, &calls).reason, Exclusion::NoLanguage);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(include("a.c", "int x;", id("c"), {}, &calls).reason, Exclusion::Counted);
  EXPECT_EQ(calls, 1);
  // Vendored files are never detected.
  EXPECT_EQ(include("vendor/a.c", "int x;", id("c"), {}, &calls).reason, Exclusion::Vendored);
  EXPECT_EQ(calls, 1);
}

TEST(LinguistInclusion, NeedsHead) {
  LinguistAttributes given;
  given.language = id("c");
  EXPECT_TRUE(needs_head("a.c", {}));
  EXPECT_TRUE(needs_head("a.c", given));
  EXPECT_FALSE(needs_head("a.rs", given));
  given.generated = false;
  EXPECT_FALSE(needs_head("a.c", given));
}

}  // namespace
}  // namespace dirtally::linguist_stats
