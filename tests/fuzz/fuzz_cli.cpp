// The command line: arguments are the input cut at NUL bytes.
#include <algorithm>
#include <cstdint>

#include "cli.h"
#include "fuzz_check.h"
#include "lang.h"
#include "util/utf8.h"

namespace {

using dirtally::Cli;

// Compares field by field, so an option added to Cli must be added here too, or parse_argv and
// parse could differ on it unnoticed.
bool same(const Cli& a, const Cli& b) {
  return a.path == b.path && a.langs == b.langs && a.exts == b.exts && a.headers == b.headers &&
         a.count_mode == b.count_mode && a.max_depth == b.max_depth && a.min_count == b.min_count &&
         a.show_empty == b.show_empty && a.follow_symlinks == b.follow_symlinks && a.excludes == b.excludes &&
         a.no_gitignore == b.no_gitignore && a.hidden == b.hidden && a.format == b.format &&
         a.json_pretty == b.json_pretty && a.detect == b.detect && a.git == b.git && a.rev == b.rev &&
         a.compare == b.compare && a.history == b.history && a.lines == b.lines;
}

bool has_ascii_upper(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A number that parses prints back as its digits without '+' or leading zeros.
void check_usize(std::string_view text) {
  // The second argument is the name that the message carries, hence the "invalid n: " expected
  // below.
  auto n = dirtally::parse_usize(text, "n");
  if (!n) {
    fuzz::require(n.error() == "invalid n: " + std::string(text), "parse_usize message", n.error());
    return;
  }
  // At most one plus is dropped, then zeros while more than one character is left: "+007" becomes
  // "7" and "000" becomes "0", which is what to_string gives for zero.
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  fuzz::require(std::to_string(*n) == digits, "parse_usize round trip", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Empty pieces are kept, so "a", NUL, NUL, "b" gives three arguments, the middle one empty. args
  // owns the bytes that argv points into below and must outlive it.
  const auto args = fuzz::split_at_nul({reinterpret_cast<const char*>(data), size});
  if (!args.empty()) check_usize(args.front());

  std::vector<const char*> argv{"dirtally"};
  for (const auto& a : args) argv.push_back(a.c_str());
  // The list ends with a null pointer as main's does, and the count passed on leaves it out.
  argv.push_back(nullptr);
  const auto from_env = Cli::parse_argv(static_cast<int>(argv.size() - 1), argv.data());

  // One bad argument is enough for the whole line to be refused. The message must be valid UTF-8
  // although it reports bytes that are not. Cli::parse is reached only with arguments that passed
  // this test.
  if (!std::ranges::all_of(args, [](const std::string& a) { return dirtally::is_valid_utf8(a); })) {
    fuzz::require(!from_env && from_env.error().starts_with("argument is not valid UTF-8: "),
                  "a non-UTF-8 argument is refused");
    fuzz::require(dirtally::is_valid_utf8(from_env.error()), "the refusal is valid UTF-8");
    return 0;
  }

  const auto parsed = Cli::parse(args);
  // Once both are known to agree, testing parsed alone is enough to read either error or either
  // value below.
  fuzz::require(from_env.has_value() == parsed.has_value(), "parse_argv agrees with parse");
  if (!parsed) {
    fuzz::require(from_env.error() == parsed.error(), "same message", parsed.error());
    fuzz::require(!parsed.error().empty() && dirtally::is_valid_utf8(parsed.error()), "message is text");
    return 0;
  }
  fuzz::require(same(*from_env, *parsed), "parse_argv gives the same options as parse");

  const Cli& cli = *parsed;
  // "." is accepted without being among the arguments; any other path must equal one of them byte
  // for byte.
  fuzz::require(cli.path == "." || std::ranges::find(args, cli.path) != args.end(), "path is an argument");
  for (const auto& lang : cli.langs) {
    fuzz::require(!lang.empty() && dirtally::trim(lang) == lang, "--lang piece trimmed and not empty", lang);
    fuzz::require(lang.find(',') == std::string::npos, "--lang split at commas", lang);
  }
  for (const auto& ext : cli.exts) {
    // Only ASCII capitals are ruled out; other letters pass whatever their case.
    fuzz::require(!ext.starts_with('.') && !has_ascii_upper(ext), "--ext piece normalised", ext);
    fuzz::require(ext.find(',') == std::string::npos, "--ext split at commas", ext);
  }
  for (const auto& exclude : cli.excludes)
    fuzz::require(std::ranges::find(args, exclude) != args.end(), "--exclude kept as typed", exclude);
  return 0;
}
