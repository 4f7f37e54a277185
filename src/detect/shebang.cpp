// The interpreter of a "#!" line, worked out as Linguist does, step by step,
// without regular expressions; then its languages from a sorted table.
#include <algorithm>

#include "detect/strategies.h"

namespace dirtally::detect {
namespace {

namespace data = detection_data;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word(char c) { return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_'; }

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && is_space(text[i])) ++i;
  return i;
}
std::size_t skip_word(std::string_view text, std::size_t i) {
  while (i < text.size() && !is_space(text[i])) ++i;
  return i;
}

// One of env's options, "(-[i0uCSv]*|--\S+)\s+", or one assignment,
// "\S+=\S+\s+", at i: the position after it and its blanks, or i.
std::size_t skip_env_argument(std::string_view line, std::size_t i) {
  const std::size_t end = skip_word(line, i);
  if (end == i || end == line.size()) return i;  // no blank follows
  const std::string_view word = line.substr(i, end - i);
  bool skip = false;
  if (word.starts_with("--")) {
    skip = word.size() > 2;
  } else if (word.starts_with('-')) {
    skip = word.find_first_not_of("i0uCSv", 1) == std::string_view::npos;
  } else {
    // "\S+=\S+": an '=' neither first nor last.
    const std::size_t eq = word.find('=', 1);
    skip = eq != std::string_view::npos && eq + 1 < word.size();
  }
  return skip ? skip_space(line, end) : i;
}

// "exec (\w+)[\s"']+\$0[\s"']+\$@" in one line: the captured word.
std::string_view exec_word(std::string_view line) {
  for (std::size_t at = line.find("exec "); at != std::string_view::npos; at = line.find("exec ", at + 1)) {
    std::size_t i = at + 5;
    const std::size_t word_start = i;
    while (i < line.size() && is_word(line[i])) ++i;
    if (i == word_start) continue;
    const std::string_view word = line.substr(word_start, i - word_start);
    auto quotes = [&](std::size_t j) {
      while (j < line.size() && (is_space(line[j]) || line[j] == '"' || line[j] == '\'')) ++j;
      return j;
    };
    std::size_t j = quotes(i);
    if (j == i || line.substr(j, 2) != "$0") continue;
    const std::size_t k = quotes(j + 2);
    if (k == j + 2 || line.substr(k, 2) != "$@") continue;
    return word;
  }
  return {};
}

// For "#!/bin/sh": the interpreter that one of the first five lines execs.
std::string_view sh_exec(std::string_view text) {
  for (int n = 0; n < 5 && !text.empty(); ++n) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    if (const auto word = exec_word(line); !word.empty()) return word;
    text.remove_prefix(line.size());
  }
  return {};
}

// One trailing ".digits": python2.7 is python2, ruby1.9.3 is ruby1.9.
std::string_view strip_version(std::string_view script) {
  std::size_t i = script.size();
  while (i > 0 && is_digit(script[i - 1])) --i;
  if (i < script.size() && i > 0 && script[i - 1] == '.') script = script.substr(0, i - 1);
  return script;
}

}  // namespace

std::string_view shebang_interpreter(std::span<const char> content) {
  const std::string_view text(content.data(), content.size());
  if (!text.starts_with("#!")) return {};
  const std::string_view line = text.substr(0, std::min(text.find('\n'), text.size()));
  // "#!\s*\S+": the script is the last piece of it between slashes.
  const std::size_t word = skip_space(line, 2);
  std::size_t pos = skip_word(line, word);
  if (pos == word) return {};
  std::string_view shebang = line.substr(0, pos);
  while (shebang.ends_with('/')) shebang.remove_suffix(1);
  std::string_view script = shebang.substr(shebang.rfind('/') + 1);
  if (script == "env") {
    pos = skip_space(line, pos);
    for (std::size_t next; (next = skip_env_argument(line, pos)) != pos;) pos = next;
    const std::size_t end = skip_word(line, pos);
    if (end == pos) return {};
    script = line.substr(pos, end - pos);
    pos = end;
  }
  script = strip_version(script);
  if (script.starts_with("#!")) script = script.substr(skip_space(script, 2));
  if (script == "sh")
    if (const auto execs = sh_exec(text); !execs.empty()) script = execs;
  if (script == "osascript" && line.find("-l", pos) != std::string_view::npos) return {};
  return script.substr(script.rfind('/') + 1);
}

Candidates shebang_languages(std::span<const char> content) {
  const std::string_view interpreter = shebang_interpreter(content);
  if (interpreter.empty()) return {};
  const auto table = data::interpreters();
  const auto it = std::ranges::lower_bound(table, interpreter, {},
                                           [](const data::NameEntry& entry) { return data::text(entry.name); });
  if (it == table.end() || data::text(it->name) != interpreter) return {};
  return from_list(it->languages);
}

}  // namespace dirtally::detect
