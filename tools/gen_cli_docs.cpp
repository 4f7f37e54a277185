// Build-time generator: writes the help text, and the parts of the manual
// page and of the bash, zsh and fish completions that list the options, all
// from the program's option table (src/cli.cpp).
//
//   gen_cli_docs <help.txt> <cli_docs.cmake>
//
// cli_docs.cmake sets one variable per part; cmake/bake_manpage.cmake and
// cmake/bake_completions.cmake put them in place. A table text that a shell
// could not take as it is fails the build here.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli.h"
#include "generated_source.h"

namespace {

using dirtally::OptionRow;
using dirtally::ValueHint;

bool fits(std::string_view text, std::string_view allowed_punctuation, bool letters) {
  return !text.empty() && std::ranges::all_of(text, [&](char c) {
    bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z', digit = c >= '0' && c <= '9';
    return lower || digit || (letters && upper) || allowed_punctuation.find(c) != std::string_view::npos;
  });
}

// Names, choices and summaries go into the completions unquoted or inside
// single quotes, zsh's [...] and (( )), and fish's double quotes.
std::vector<std::string> table_problems() {
  std::vector<std::string> problems;
  auto check = [&](bool ok, std::string_view what, std::string_view text) {
    if (!ok) problems.push_back(std::string(what) + ": \"" + std::string(text) + "\"");
  };
  for (const OptionRow& row : dirtally::option_rows()) {
    check(row.name.starts_with("--") && fits(row.name.substr(2), "-", false), "option name", row.name);
    check(row.short_name.empty() || (row.short_name.size() == 2 && fits(row.short_name, "-", true)), "short name",
          row.short_name);
    check(row.short_name.empty() || !takes_value(row), "short name of an option with a value", row.name);
    check(fits(row.summary, " .,+-()", true), "summary", row.summary);
    for (auto choice : row.choices) check(fits(choice, "-", false), "choice", choice);
    for (auto summary : row.choice_summaries) check(fits(summary, " .,+-()", true), "choice summary", summary);
  }
  return problems;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string capitalised(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// "--max-depth" as roff prints it with real minus signs.
std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '-') out += '\\';
    out += c;
  }
  return out;
}

// --- Manual page ---------------------------------------------------------------

// Bold items joined by commas and the conjunction, with the punctuation that
// follows the last one: ".BR a ,\n.B b\nand\n.B c".
std::string roff_list(const std::vector<std::string>& items, std::string_view conjunction, std::string_view end) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    const bool last = i + 1 == items.size();
    if (last && i > 0) out += std::string(conjunction) + "\n";
    if (last) {
      out += end.empty() ? ".B " + items[i] : ".BR " + items[i] + " " + std::string(end);
    } else {
      out += i + 2 == items.size() ? ".B " + items[i] + "\n" : ".BR " + items[i] + " ,\n";
    }
  }
  return out;
}

std::string man_tag(const OptionRow& row) {
  if (!row.short_name.empty()) return ".BR " + roff(row.short_name) + " \", \" " + roff(row.name);
  if (!takes_value(row)) return ".B " + roff(row.name);
  std::string value = row.man_value.empty() ? lower(row.value) : std::string(row.man_value);
  if (row.choices.empty()) return ".BI " + roff(row.name) + " \" " + value + "\"";
  std::string tag = ".BR " + roff(row.name) + " \" \"";
  std::string_view separator = " ";
  if (!row.value.empty()) {
    tag += " \\fI" + value + "\\fP";
    separator = " | ";
  }
  for (auto choice : row.choices) {
    tag += std::string(separator) + roff(choice);
    separator = " | ";
  }
  return tag;
}

// The options a row cannot be combined with ("--format files" for one value
// of an option), grouped by the row's own value ("" for the option whatever
// its value), in the order of the conflicts.
std::vector<std::pair<std::string, std::vector<std::string>>> conflicts_of(const OptionRow& row) {
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  auto add = [&](std::string_view own_value, std::string other) {
    auto group = std::ranges::find(groups, own_value, [](const auto& g) { return std::string_view(g.first); });
    if (group == groups.end()) group = groups.insert(groups.end(), {std::string(own_value), {}});
    group->second.push_back(std::move(other));
  };
  for (const auto& conflict : dirtally::option_conflicts()) {
    const auto with_value = [](std::string_view option, std::string_view value) {
      return value.empty() ? std::string(option) : std::string(option) + " " + std::string(value);
    };
    if (conflict.option == row.name) add(conflict.value, with_value(conflict.other, conflict.other_value));
    if (conflict.other == row.name) add(conflict.other_value, with_value(conflict.option, conflict.value));
  }
  return groups;
}

// An option, or an option with a value, as one bold item.
std::string roff_item(std::string_view text) {
  return text.find(' ') == std::string_view::npos ? roff(text) : "\"" + roff(text) + "\"";
}

std::string man_conflicts(const OptionRow& row) {
  std::string out;
  for (const auto& [own_value, others] : conflicts_of(row)) {
    std::vector<std::string> items;
    for (const auto& other : others) items.push_back(roff_item(other));
    out += own_value.empty()
               ? "Cannot be combined with\n"
               : ".B " + roff_item(std::string(row.name) + " " + own_value) + "\ncannot be combined with\n";
    out += roff_list(items, "or", ".") + "\n";
  }
  return out;
}

std::string man_options() {
  std::string out;
  for (const OptionRow& row : dirtally::option_rows())
    out += ".TP\n" + man_tag(row) + "\n" + std::string(row.man.substr(1)) + man_conflicts(row);
  out.pop_back();
  return out;
}

template <class Keep>
std::string man_names(Keep keep, std::string_view conjunction) {
  std::vector<std::string> names;
  for (const OptionRow& row : dirtally::option_rows())
    if (keep(row)) names.push_back(roff(row.name));
  return roff_list(names, conjunction, "");
}

// --- Completions ---------------------------------------------------------------

std::vector<std::string_view> option_words() {
  std::vector<std::string_view> words;
  for (const OptionRow& row : dirtally::option_rows()) {
    if (!row.short_name.empty()) words.push_back(row.short_name);
    words.push_back(row.name);
  }
  return words;
}

// Words after an indent, in lines of at most 80 columns.
std::string wrapped(const std::vector<std::string_view>& words, std::string_view indent) {
  std::string out, line(indent);
  for (auto word : words) {
    if (line.size() > indent.size() && line.size() + 1 + word.size() > 80) {
      out += line + "\n";
      line = indent;
    }
    if (line.size() > indent.size()) line += ' ';
    line += word;
  }
  return out + line;
}

std::string bash_options() { return "_dirtally_options=(\n" + wrapped(option_words(), "    ") + "\n)"; }

std::string bash_value_of() {
  std::string out = "_dirtally_value_of()\n{\n    case $1 in\n";
  for (const OptionRow& row : dirtally::option_rows()) {
    if (!takes_value(row)) continue;
    out += "        " + std::string(row.name) + ") ";
    if (row.hint == ValueHint::Languages) {
      out += "_dirtally_kind=languages";
    } else if (row.hint == ValueHint::Paths) {
      out += "_dirtally_kind=paths";
    } else if (!row.choices.empty()) {
      out += "_dirtally_kind=words; _dirtally_words=(";
      for (size_t i = 0; i < row.choices.size(); ++i) out += (i ? " " : "") + std::string(row.choices[i]);
      out += ")";
    } else {
      out += "_dirtally_kind=free";
    }
    out += " ;;\n";
  }
  return out + "        *) return 1 ;;\n    esac\n}";
}

std::string zsh_action(const OptionRow& row) {
  if (row.hint == ValueHint::Languages) return "_sequence _dirtally_language";
  if (row.hint == ValueHint::Paths) return "_files";
  if (row.choices.empty()) return " ";
  std::string action = "_dirtally_choice --";
  for (size_t i = 0; i < row.choices.size(); ++i)
    action += " \"" + std::string(row.choices[i]) + "\\:" + std::string(row.choice_summaries[i]) + "\"";
  return action;
}

std::string zsh_spec(const OptionRow& row, std::string_view name) {
  std::string exclusions;
  if (row.ends_parsing) {
    exclusions = "- 1 *";
  } else {
    for (const auto& [own_value, others] : conflicts_of(row))
      if (own_value.empty())
        for (const auto& other : others)
          if (other.find(' ') == std::string::npos) exclusions += (exclusions.empty() ? "" : " ") + other;
  }
  std::string spec = "  '";
  if (!exclusions.empty()) spec += "(" + exclusions + ")";
  if (row.repeatable) spec += "*";
  spec += std::string(name) + "[" + std::string(row.summary) + "]";
  if (takes_value(row)) {
    std::string message = std::string(row.name.substr(2));
    std::ranges::replace(message, '-', ' ');
    spec += ":" + message + ":" + zsh_action(row);
  }
  return spec + "'\n";
}

std::string zsh_specs() {
  std::string out = "local -a _dirtally_option_specs=(\n";
  for (const OptionRow& row : dirtally::option_rows()) {
    if (!row.short_name.empty()) out += zsh_spec(row, row.short_name);
    out += zsh_spec(row, row.name);
  }
  return out + ")";
}

std::string fish_lines() {
  std::string out;
  for (const OptionRow& row : dirtally::option_rows()) {
    out += "complete -c dirtally";
    if (!row.short_name.empty()) out += " -s " + std::string(row.short_name.substr(1));
    out += " -l " + std::string(row.name.substr(2));
    if (row.hint == ValueHint::Languages) {
      out += " -x -a '(__dirtally_complete_lang)'";
    } else if (row.hint == ValueHint::Paths) {
      out += " -r";
    } else if (!row.choices.empty()) {
      out += " -x -a '";
      for (size_t i = 0; i < row.choices.size(); ++i)
        out += (i ? " " : "") + std::string(row.choices[i]) + "\\t\"" + capitalised(row.choice_summaries[i]) + "\"";
      out += "'";
    } else if (takes_value(row)) {
      out += " -x";
    }
    out += " -d '" + capitalised(row.summary) + "'\n";
  }
  out.pop_back();
  return out;
}

// --- Output --------------------------------------------------------------------

// set(NAME [==[text]==]) with a bracket that the text does not close.
std::string cmake_set(std::string_view name, const std::string& text) {
  std::string equals = "=";
  while (text.find("]" + equals + "]") != std::string::npos) equals += "=";
  return "set(" + std::string(name) + " [" + equals + "[\n" + text + "]" + equals + "])\n";
}

std::string cli_docs() {
  auto repeatable = [](const OptionRow& row) { return row.repeatable; };
  auto caseless = [](const OptionRow& row) { return !row.choices.empty(); };
  return "# Written by gen_cli_docs from the option table; do not edit.\n" +
         cmake_set("DIRTALLY_MAN_OPTIONS", man_options()) +
         cmake_set("DIRTALLY_MAN_CASELESS", man_names(caseless, "and")) +
         cmake_set("DIRTALLY_MAN_REPEATABLE", man_names(repeatable, "and")) +
         cmake_set("DIRTALLY_BASH_OPTIONS", bash_options()) + cmake_set("DIRTALLY_BASH_VALUE_OF", bash_value_of()) +
         cmake_set("DIRTALLY_ZSH_OPTIONS", zsh_specs()) + cmake_set("DIRTALLY_FISH_OPTIONS", fish_lines());
}

bool write_file(const char* path, std::string_view bytes) {
  if (generated::write_file(path, bytes)) return true;
  std::fprintf(stderr, "gen_cli_docs: cannot write %s\n", path);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_cli_docs <help.txt> <cli_docs.cmake>\n");
    return 2;
  }
  auto problems = table_problems();
  for (const auto& problem : problems) std::fprintf(stderr, "gen_cli_docs: option table: %s\n", problem.c_str());
  if (!problems.empty()) return 1;
  return write_file(argv[1], dirtally::help_text()) && write_file(argv[2], cli_docs()) ? 0 : 1;
}
