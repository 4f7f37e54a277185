// Linguist's classifier as the chain's last step: files whose candidates the
// earlier strategies leave to it, and its scores.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "detect/classifier_data.h"
#include "detect/detect.h"
#include "detect/strategies.h"
#include "lang.h"

namespace dirtally {
namespace {

struct Case {
  std::string_view path;
  std::string_view content;
  std::string_view language;
  Strategy strategy;
};

TEST(Classifier, DecidesWhereCandidatesRemain) {
  const Case cases[] = {
      // .s: the heuristics find no mov, no m68k instruction.
      {"arch/x86/lib/foo.S",
       "#include <linux/linkage.h>\n\n.text\nENTRY(foo)\n\tpushl %ebp\n\txorl %eax, %eax\n\tpopl %ebp\n\tret\n"
       "ENDPROC(foo)\n",
       "unix assembly", Strategy::Classifier},
      {"m68k/start.S",
       "\tsection\tcode\nstart:\n\tlea\tbuffer(pc),a0\n\tclr.l\td0\n\taddq.l\t#1,d0\n\tbne.s\tstart\n\trts\n",
       "motorola 68k assembly", Strategy::Classifier},
      // No heuristics at all: HAProxy and INI, Python, RPM Spec and Ruby.
      {"etc/lb.cfg",
       "global\n    maxconn 256\n\ndefaults\n    mode http\n    timeout connect 5000ms\n\nfrontend http-in\n"
       "    bind *:80\n    default_backend servers\n\nbackend servers\n    server server1 127.0.0.1:8000 maxconn 32\n",
       "haproxy", Strategy::Classifier},
      {"foo.spec",
       "Name: foo\nVersion: 1.0\nRelease: 1%{?dist}\nSummary: Foo\nLicense: MIT\n\n%description\nFoo.\n\n%build\n"
       "make %{?_smp_mflags}\n\n%install\nmake install DESTDIR=%{buildroot}\n\n%files\n%{_bindir}/foo\n",
       "rpm spec", Strategy::Classifier},
      // perl names Perl and Pod.
      {"bin/run", "#! perl\nprint 1;\n", "perl", Strategy::Classifier},
      // Not one token the model knows: the first candidate.
      {"a.cgi", "\n", "perl", Strategy::Fallback},
      {"a.spec", "\"string only\"\n", "python", Strategy::Fallback},
  };
  for (const auto& c : cases) {
    const Detection got =
        detect_language(c.path, std::span<const char>(c.content.data(), c.content.size()), c.content.size());
    EXPECT_EQ(got.language == NO_LANGUAGE ? "" : language_name(got.language), c.language) << c.path;
    EXPECT_EQ(strategy_name(got.strategy), strategy_name(c.strategy)) << c.path;
  }
}

detect::Candidates candidates(std::initializer_list<std::string_view> names) {
  detect::Candidates out;
  for (const auto name : names) out.add(*language_id(name));
  return out;
}

// The model is filed by the language tables' ids: 733 of the languages have
// samples, so a centroid.
TEST(Classifier, ModelByLanguage) {
  const auto centroids = classifier_data::centroids();
  ASSERT_EQ(centroids.size(), language_count());
  EXPECT_EQ(std::ranges::count_if(centroids, [](const auto& range) { return range.count > 0; }), 733);
  EXPECT_GT(centroids[*language_id("unix assembly")].count, 0u);
  EXPECT_EQ(centroids[*language_id("solidity")].count, 0u);
  EXPECT_EQ(classifier_data::inverse_class_frequencies().size(), 24342u);
}

TEST(Classifier, Scores) {
  const std::string_view text = "pragma solidity ^0.8.0;\ncontract Foo {\n  function bar() public {}\n}\n";
  const std::span<const char> content(text.data(), text.size());
  std::array<double, 16> scores{};
  // Solidity has no samples, so no centroid: it scores 0 and takes no part.
  ASSERT_TRUE(detect::classifier_scores(candidates({"solidity", "javascript"}), content, scores));
  EXPECT_EQ(scores[0], 0.0);
  EXPECT_GT(scores[1], 0.0);
  EXPECT_EQ(language_name(detect::classifier_language(candidates({"solidity", "javascript"}), content)), "javascript");
  EXPECT_EQ(detect::classifier_language(candidates({"solidity", "gerber image"}), std::span<const char>()),
            NO_LANGUAGE);
  // F*'s centroid is filed under its fs_name, Fstar.
  const std::string_view fstar =
      "module Foo\nopen FStar.Mul\nval fact : nat -> Tot nat\nlet rec fact n = "
      "if n = 0 then 1 else n * fact (n - 1)\n";
  ASSERT_TRUE(detect::classifier_scores(candidates({"f*", "ocaml"}), {fstar.data(), fstar.size()}, scores));
  EXPECT_GT(scores[0], scores[1]);
  // Scores are cosines of unit vectors.
  for (const double score : std::span(scores).first(2)) EXPECT_LE(score, 1.0 + 1e-12);
}

}  // namespace
}  // namespace dirtally
