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

// Regexp.new(list.join('|')), in PCRE2 text, tried by compiling.
std::string joined_pattern(const char* path) {
  std::string ruby;
  for (const auto& pattern : read_list(path)) ruby += (ruby.empty() ? "" : "|") + pattern;
  auto pcre = linguist::ruby_regex_to_pcre2(ruby);
  if (!pcre) throw Failure{std::string(path) + ": the joined pattern does not translate (" + pcre.error() + ")"};
  int error = 0;
  std::size_t offset = 0;
  pcre2_code* code = dirtally::compile_linguist_pattern(*pcre, 0, error, offset);
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw Failure{std::string(path) + ": the joined pattern does not compile with PCRE2 (" +
                  reinterpret_cast<const char*>(message) + " at offset " + std::to_string(offset) + ")"};
  }
  pcre2_code_free(code);
  return *pcre;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_path_rules <vendor.yml> <documentation.yml> <path_rules_data.cpp>\n");
    return 2;
  }
  try {
    const std::string vendor = joined_pattern(argv[1]);
    const std::string documentation = joined_pattern(argv[2]);
    const std::string out =
        "// Written by tools/gen_path_rules.cpp from Linguist's vendor.yml and documentation.yml; not to be "
        "edited.\n#include \"linguist_stats/path_rules_data.h\"\n\nnamespace dirtally::path_rules_data {\n\n"
        "std::string_view vendor_pattern() {\n  return {" +
        generated::literal(vendor) + ", " + std::to_string(vendor.size()) +
        "u};\n}\n\nstd::string_view documentation_pattern() {\n  return {" + generated::literal(documentation) + ", " +
        std::to_string(documentation.size()) + "u};\n}\n\n}  // namespace dirtally::path_rules_data\n";
    if (!generated::write_file(argv[3], out)) throw Failure{std::string(argv[3]) + ": cannot write"};
  } catch (const Failure& failure) {
    std::fprintf(stderr, "%s\n", failure.message.c_str());
    return 1;
  }
  return 0;
}
