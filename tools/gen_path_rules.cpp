// Build-time generator: reads Linguist's vendor.yml and documentation.yml and
// writes their patterns as constant PCRE2 text
// (src/linguist_stats/path_rules_data.h).
//
//   gen_path_rules <vendor.yml> <documentation.yml> <path_rules_data.cpp>
//
// Linguist joins each list with '|' into one Ruby regex. The joined Ruby text
// is what is rewritten for PCRE2, so the one pattern means exactly what
// Linguist's does; it is compiled here once, and a list that does not
// translate or compile fails the build.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "detect/pcre2_options.h"
#include "generated_source.h"
#include "linguist/ruby_regex.h"

namespace {

struct Failure {
  std::string message;
};

struct PathPatterns {
  std::string at_start, elsewhere;
};

std::vector<std::string> read_list(const char* path) {
  YAML::Node root;
  try {
    root = YAML::LoadFile(path);
  } catch (const YAML::Exception& error) {
    throw Failure{std::string(path) + ": " + error.what()};
  }
  if (!root.IsSequence()) throw Failure{std::string(path) + ": not a list of patterns"};
  std::vector<std::string> out;
  for (const auto& item : root) {
    if (!item.IsScalar())
      throw Failure{std::string(path) + ":" + std::to_string(item.Mark().line + 1) + ": not a pattern"};
    out.push_back(item.as<std::string>());
  }
  if (out.empty()) throw Failure{std::string(path) + ": no patterns"};
  return out;
}

// The pattern, once it compiles.
std::string check(const std::string& pcre, const char* path) {
  int error = 0;
  std::size_t offset = 0;
  pcre2_code* code = dirtally::compile_linguist_pattern(pcre, 0, error, offset);
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw Failure{std::string(path) + ": the joined pattern does not compile with PCRE2 (" +
                  reinterpret_cast<const char*>(message) + " at offset " + std::to_string(offset) + ")"};
  }
  pcre2_code_free(code);
  return pcre;
}

// The end of the class that opens at i, in PCRE2 text as ruby_regex_to_pcre2
// writes it: every ']' and '[' inside is escaped, but for POSIX classes.
std::size_t class_end(const std::string& pattern, std::size_t i) {
  for (++i; i < pattern.size() && pattern[i] != ']'; ++i) {
    if (pattern[i] == '\\') ++i;
    if (pattern.compare(i, 2, "[:") == 0) i = pattern.find(":]", i) + 1;
  }
  return i;
}

// Past the atom at i: an escape, a class, a group or one character.
std::size_t atom_end(const std::string& pattern, std::size_t i) {
  if (pattern[i] == '\\') return i + 2;
  if (pattern[i] == '[') return class_end(pattern, i) + 1;
  if (pattern[i] != '(') return i + 1;
  int depth = 0;
  for (; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      ++i;
    } else if (pattern[i] == '[') {
      i = class_end(pattern, i);
    } else if (pattern[i] == '(') {
      ++depth;
    } else if (pattern[i] == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return std::string::npos;
}

// Whether the pattern is one branch: no '|' outside a group.
bool single_branch(const std::string& pattern) {
  for (std::size_t i = 0; i < pattern.size(); i = atom_end(pattern, i)) {
    if (pattern[i] == '|') return false;
    if (atom_end(pattern, i) == std::string::npos) return false;
  }
  return true;
}

// Whether a Ruby pattern is the same joined or alone: no option setting
// that would reach into the next alternative, no named group and no
// back-reference, whose numbers joining would shift.
bool self_contained(const std::string& ruby) {
  for (std::size_t i = 0; i + 1 < ruby.size(); ++i) {
    if (ruby[i] == '\\') {
      const char next = ruby[i + 1];
      if ((next >= '1' && next <= '9') || next == 'k' || next == 'g') return false;
      ++i;
    } else if (ruby[i] == '(' && ruby[i + 1] == '?') {
      const std::string_view rest = std::string_view(ruby).substr(i + 2);
      if (!rest.starts_with(':') && !rest.starts_with('=') && !rest.starts_with('!') && !rest.starts_with("<=") &&
          !rest.starts_with("<!"))
        return false;
    }
  }
  return true;
}

// A search finds "Y*Z" wherever it finds Z (Y* matching nothing), so a
// leading group that can match nothing, "(x*)", "(x*?)", "(...)*" or
// "(...)*?", is dropped.
std::string without_empty_start(const std::string& pattern) {
  if (!pattern.starts_with('(') || pattern.starts_with("(?")) return pattern;
  const std::size_t end = atom_end(pattern, 0);
  if (end == std::string::npos) return pattern;
  std::size_t after = end;
  if (pattern.compare(after, 1, "*") == 0) {
    after += pattern.compare(after + 1, 1, "?") == 0 ? 2 : 1;
    return pattern.substr(after);
  }
  const std::string inner = pattern.substr(1, end - 2);
  const std::size_t atom = inner.empty() ? std::string::npos : atom_end(inner, 0);
  if (atom == std::string::npos || inner[0] == '(' || inner[0] == '^' || inner[0] == '$' || inner[0] == '|')
    return pattern;
  if (inner.substr(atom) == "*" || inner.substr(atom) == "*?") return pattern.substr(end);
  return pattern;
}

bool quantifier(char c) { return c == '*' || c == '+' || c == '?' || c == '{'; }

// Alternatives joined with '|', those that begin with the same atom (not
// quantified) sharing it, and so on after it: "abc|abd|e" is
// "ab(?:c|d)|e". PCRE2 tries the
// branches in turn, so a path component then costs a test per first atom
// rather than one per pattern.
std::string factored(const std::vector<std::string>& parts) {
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  std::vector<std::string> alone;
  for (const auto& part : parts) {
    const std::size_t end = part.empty() ? std::string::npos : atom_end(part, 0);
    const bool shareable = end != std::string::npos && end < part.size() && part[0] != '(' && part[0] != '^' &&
                           part[0] != '$' && part[0] != '.' && !quantifier(part[end]) && part[end] != '|';
    if (!shareable) {
      alone.push_back(part);
      continue;
    }
    const std::string atom = part.substr(0, end);
    auto group = std::ranges::find(groups, atom, &std::pair<std::string, std::vector<std::string>>::first);
    if (group == groups.end()) group = groups.insert(groups.end(), {atom, {}});
    group->second.push_back(part.substr(end));
  }
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : "|") + part; };
  for (const auto& [atom, rests] : groups) {
    if (rests.size() == 1) {
      add(atom + rests[0]);
      continue;
    }
    add(atom + "(?:" + factored(rests) + ")");
  }
  for (const auto& part : alone) add(part);
  return text;
}

// Linguist's Regexp.new(list.join('|')) as the union of two PCRE2 patterns,
// each tried by compiling. Where every pattern is the same alone as joined,
// the union is regrouped so that PCRE2 can skip ahead:
//   - at the path's start: "^(?:a|b|x|y)", the patterns anchored there ("^a",
//     "^b") and those anchored at any path component ("(^|/)x") at the start;
//   - elsewhere: "/(?:x|y)", those at a later component, and the rest, each
//     beginning with a character the search can look for.
// A union is the same however it is grouped, so a path matches one of the two
// exactly when it matches Linguist's regex. Otherwise the joined text is the
// first pattern, and the second matches nothing.
PathPatterns joined_patterns(const char* path) {
  const std::vector<std::string> list = read_list(path);
  std::string ruby;
  for (const auto& pattern : list) ruby += (ruby.empty() ? "" : "|") + pattern;
  auto joined = linguist::ruby_regex_to_pcre2(ruby);
  if (!joined) throw Failure{std::string(path) + ": the joined pattern does not translate (" + joined.error() + ")"};
  std::vector<std::string> anchored, components, others;
  for (const auto& pattern : list) {
    auto pcre = linguist::ruby_regex_to_pcre2(pattern);
    if (!pcre) throw Failure{std::string(path) + ": " + pattern + " does not translate (" + pcre.error() + ")"};
    if (!self_contained(pattern)) return {check(*joined, path), check("(*FAIL)", path)};
    const std::string text = without_empty_start(*pcre);
    std::string rest;
    for (const char* start : {"(^|/)", "(?:^|/)", "(^|\\/)", "(?:^|\\/)"})
      if (text.starts_with(start)) rest = text.substr(std::string_view(start).size());
    if (text.starts_with('^') && single_branch(text.substr(1)))
      anchored.push_back(text.substr(1));
    else if (!rest.empty() && single_branch(rest))
      components.push_back(rest);
    else
      others.push_back(text);
  }
  auto alternatives = [](const std::vector<std::string>& parts) { return factored(parts); };
  std::vector<std::string> at_start = anchored;
  at_start.insert(at_start.end(), components.begin(), components.end());
  std::vector<std::string> elsewhere;
  if (!components.empty()) elsewhere.push_back("/(?:" + alternatives(components) + ")");
  elsewhere.insert(elsewhere.end(), others.begin(), others.end());
  return {check(at_start.empty() ? "(*FAIL)" : "^(?:" + alternatives(at_start) + ")", path),
          check(elsewhere.empty() ? "(*FAIL)" : alternatives(elsewhere), path)};
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_path_rules <vendor.yml> <documentation.yml> <path_rules_data.cpp>\n");
    return 2;
  }
  try {
    std::string out =
        "// Written by tools/gen_path_rules.cpp from Linguist's vendor.yml and documentation.yml; not to be "
        "edited.\n#include \"linguist_stats/path_rules_data.h\"\n\nnamespace dirtally::path_rules_data {\n\n";
    const std::pair<const char*, const char*> lists[] = {{"vendor", argv[1]}, {"documentation", argv[2]}};
    for (const auto& [name, yml] : lists) {
      const PathPatterns patterns = joined_patterns(yml);
      out += std::string("PathPatterns ") + name + "_patterns() {\n  return {{" +
             generated::literal(patterns.at_start) + ", " + std::to_string(patterns.at_start.size()) +
             "u},\n          {" + generated::literal(patterns.elsewhere) + ", " +
             std::to_string(patterns.elsewhere.size()) + "u}};\n}\n\n";
    }
    out += "}  // namespace dirtally::path_rules_data\n";
    if (!generated::write_file(argv[3], out)) throw Failure{std::string(argv[3]) + ": cannot write"};
  } catch (const Failure& failure) {
    std::fprintf(stderr, "%s\n", failure.message.c_str());
    return 1;
  }
  return 0;
}
