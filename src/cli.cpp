#include "cli.h"

#include <array>
#include <limits>

#include "lang.h"
#include "util/utf8.h"

namespace dirtally {

const std::string_view VERSION_LINE = "dirtally " DIRTALLY_VERSION "\n";

const std::string_view HELP_TEXT =
    "dirtally [PATH] [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  --lang <LANG[,LANG...]> (repeatable, aliases from Linguist)\n"
    "  --ext <a,b,c>\n"
    "  --headers <include|exclude|only>\n"
    "  --count-mode <direct|tree>\n"
    "  --max-depth <N>\n"
    "  --min-count <N>\n"
    "  --show-empty\n"
    "  --follow-symlinks\n"
    "  --exclude <PATTERN> (repeatable)\n"
    "  --no-gitignore\n"
    "  --hidden\n"
    "  --lines\n"
    "  --format <text|json|html>\n"
    "  --json-pretty\n"
    "  -h, --help\n"
    "  -V, --version\n";

namespace {

using Result = std::expected<void, std::string>;

// Every piece between commas, empty ones and one after a trailing comma included.
template <class F>
void for_each_comma_piece(std::string_view value, F&& piece) {
  for (;;) {
    size_t comma = value.find(',');
    piece(value.substr(0, comma));
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

template <class E, size_t N>
std::expected<E, std::string> parse_choice(std::string_view option, std::string_view value,
                                           const std::array<std::pair<std::string_view, E>, N>& choices) {
  std::string lowered = ascii_lower(value);
  for (const auto& [word, e] : choices)
    if (lowered == word) return e;
  return std::unexpected("invalid " + std::string(option) + " value: " + std::string(value));
}

constexpr std::array<std::pair<std::string_view, HeaderMode>, 3> HEADER_CHOICES{
    {{"include", HeaderMode::Include}, {"exclude", HeaderMode::Exclude}, {"only", HeaderMode::Only}}};
constexpr std::array<std::pair<std::string_view, CountMode>, 2> COUNT_CHOICES{
    {{"direct", CountMode::Direct}, {"tree", CountMode::Tree}}};
constexpr std::array<std::pair<std::string_view, OutputFormat>, 3> FORMAT_CHOICES{
    {{"text", OutputFormat::Text}, {"json", OutputFormat::Json}, {"html", OutputFormat::Html}}};

// Each option is defined once here: its name, whether it takes a value, and
// what it does to the record.
struct OptionSpec {
  std::string_view name;
  bool takes_value;
  Result (*apply)(Cli& cli, std::string_view value);
};

template <class E, size_t N>
Result set_choice(E& field, std::string_view option, std::string_view value,
                  const std::array<std::pair<std::string_view, E>, N>& choices) {
  auto parsed = parse_choice(option, value, choices);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  field = *parsed;
  return {};
}

const OptionSpec OPTIONS[] = {
    {"--lang", true,
     [](Cli& cli, std::string_view v) -> Result {
       for_each_comma_piece(v, [&](std::string_view piece) {
         piece = trim(piece);
         if (!piece.empty()) cli.langs.emplace_back(piece);
       });
       return {};
     }},
    {"--ext", true,
     [](Cli& cli, std::string_view v) -> Result {
       for_each_comma_piece(v, [&](std::string_view piece) {
         if (auto ext = normalize_ext(piece)) cli.exts.push_back(std::move(*ext));
       });
       return {};
     }},
    {"--headers", true,
     [](Cli& cli, std::string_view v) { return set_choice(cli.headers, "--headers", v, HEADER_CHOICES); }},
    {"--count-mode", true,
     [](Cli& cli, std::string_view v) { return set_choice(cli.count_mode, "--count-mode", v, COUNT_CHOICES); }},
    {"--max-depth", true,
     [](Cli& cli, std::string_view v) -> Result {
       auto n = parse_usize(v, "max-depth");
       if (!n) return std::unexpected(std::move(n.error()));
       cli.max_depth = *n;
       return {};
     }},
    {"--min-count", true,
     [](Cli& cli, std::string_view v) -> Result {
       auto n = parse_usize(v, "min-count");
       if (!n) return std::unexpected(std::move(n.error()));
       cli.min_count = *n;
       return {};
     }},
    {"--show-empty", false,
     [](Cli& cli, std::string_view) -> Result {
       cli.show_empty = true;
       return {};
     }},
    {"--follow-symlinks", false,
     [](Cli& cli, std::string_view) -> Result {
       cli.follow_symlinks = true;
       return {};
     }},
    {"--exclude", true,
     [](Cli& cli, std::string_view v) -> Result {
       cli.excludes.emplace_back(v);
       return {};
     }},
    {"--no-gitignore", false,
     [](Cli& cli, std::string_view) -> Result {
       cli.no_gitignore = true;
       return {};
     }},
    {"--hidden", false,
     [](Cli& cli, std::string_view) -> Result {
       cli.hidden = true;
       return {};
     }},
    {"--lines", false,
     [](Cli& cli, std::string_view) -> Result {
       cli.lines = true;
       return {};
     }},
    {"--format", true,
     [](Cli& cli, std::string_view v) { return set_choice(cli.format, "--format", v, FORMAT_CHOICES); }},
    {"--json-pretty", false,
     [](Cli& cli, std::string_view) -> Result {
       cli.json_pretty = true;
       return {};
     }},
};

}  // namespace

std::expected<std::uint64_t, std::string> parse_usize(std::string_view value, std::string_view name) {
  auto reject = [&] { return std::unexpected("invalid " + std::string(name) + ": " + std::string(value)); };
  std::string_view digits = value;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return reject();
  std::uint64_t n = 0;
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
  for (char c : digits) {
    if (c < '0' || c > '9') return reject();
    auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (MAX - d) / 10) return reject();
    n = n * 10 + d;
  }
  return n;
}

std::expected<Cli, std::string> Cli::parse(std::span<const std::string> args) {
  Cli cli;
  bool have_path = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") return std::unexpected(std::string(HELP_REQUEST));
    if (arg == "-V" || arg == "--version") return std::unexpected(std::string(VERSION_REQUEST));
    const OptionSpec* option = nullptr;
    for (const auto& o : OPTIONS)
      if (arg == o.name) option = &o;
    if (option) {
      std::string_view value;
      if (option->takes_value) {
        if (i + 1 == args.size()) return std::unexpected(arg + " requires a value");
        value = args[++i];
      }
      if (auto applied = option->apply(cli, value); !applied) return std::unexpected(std::move(applied.error()));
      continue;
    }
    if (!arg.empty() && arg.front() == '-') return std::unexpected("unknown option: " + arg);
    if (have_path) return std::unexpected("unexpected positional argument: " + arg);
    cli.path = arg;
    have_path = true;
  }
  return cli;
}

std::expected<Cli, std::string> Cli::parse_env(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!is_valid_utf8(arg)) return std::unexpected("argument is not valid UTF-8: " + lossy_utf8(arg));
    args.emplace_back(arg);
  }
  return parse(args);
}

}  // namespace dirtally
