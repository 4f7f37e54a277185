#pragma once
// The per-file stage, the same for every source: classification, then the
// measures, for one file that the path rules kept. A source hands each file
// over as its name and a content adapter C, which provides:
//
//   std::expected<ContentRead, std::string> read(const ContentNeeds&)
//       what the stage needs of the file's bytes; the message names the file
//   const std::optional<CountedFile>* recall(std::string_view name)
//   void remember(std::string_view name, const std::optional<CountedFile>&)
//       the one memoisation hook: a commit's content remembers by blob id and
//       name, the disk remembers nothing (and its calls compile away)
//   std::expected<sloc::LineKinds, std::string> kinds(const sloc::Syntax*)
//       the code, comment and blank lines of a file whose head did not hold
//       it whole, once its language is known
//   std::string_view path(std::string_view name)
//       the file's path from the top of the repository, for a classifier
//       whose rules see paths (NEEDS_PATH); asked for by no other
//
// So a new source needs only its traversal and its content adapter.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "count/measure.h"
#include "model.h"
#include "read/file_reading.h"
#include "sloc/line_kinds.h"

namespace dirtally {

// What the stage asks of a file's bytes.
struct ContentNeeds {
  // The first HEAD_SIZE bytes, for content detection.
  bool head = false;
  // Every byte, for the line measures.
  bool lines = false;
  // The size in bytes.
  bool size = false;
};

// What a source read of a file.
struct ContentRead {
  std::span<const char> head{};
  std::uint64_t size = 0;
  std::uint64_t lines = 0;
};

// Whether the head holds the whole file.
inline bool whole_in_head(const ContentRead& read) { return read.head.size() == read.size; }

// A counted file: its language, how it was found, and its measures.
struct CountedFile {
  Classified classified;
  Tally tally;
};

// Whether the classifier's rules see the file's path.
template <class Classifier>
constexpr bool needs_path() {
  if constexpr (requires { Classifier::NEEDS_PATH; }) {
    return Classifier::NEEDS_PATH;
  } else {
    return false;
  }
}

template <class Classifier>
class FileStage {
 public:
  FileStage(const Classifier& classifier, MeasureSet measures)
      : classifier_(classifier),
        measures_(measures),
        reads_(Classifier::READS_CONTENT || measures.needs_content() || measures.has(Measure::Bytes)),
        // The line kinds need the language first: a file that its head holds
        // whole is classified from the head, a larger one is read again.
        // The line kinds count the lines too, so nothing else need.
        needs_{.head = Classifier::READS_CONTENT || measures.has(Measure::Code),
               .lines = measures.has(Measure::Lines) && !measures.has(Measure::Code),
               .size = Classifier::READS_CONTENT || measures.has(Measure::Bytes)} {}

  // Whether any file is read: when not, by_name() alone decides each file.
  bool reads_content() const { return reads_; }
  // The classification of a file by its name alone, for a run that reads
  // nothing; none when it does not count, and then, when asked, why not.
  [[gnu::always_inline]] std::optional<Classified> by_name(std::string_view name, NotCounted* why) const {
    if constexpr (Classifier::READS_CONTENT) {
      return std::nullopt;
    } else {
      auto classified = classifier_.classify(name);
      if (!classified && why) *why = classifier_.not_counted(name);
      return classified;
    }
  }

  // Whether file() would read the file's content: not for one that its name
  // (or, with rules that see paths, its path) rules out first.
  template <class Content>
  bool reads(std::string_view name, Content& content) const {
    if (!reads_) return false;
    if constexpr (needs_path<Classifier>()) {
      typename Classifier::Facts facts;
      return classifier_.may_count(name, content.path(name), facts, nullptr);
    } else if constexpr (Classifier::READS_CONTENT) {
      return classifier_.may_count(name);
    } else {
      return classifier_.classify(name).has_value();
    }
  }

  // The file's record, or none when it does not count; then, when asked,
  // why not in *why.
  template <class Content>
  [[gnu::always_inline]] std::expected<std::optional<CountedFile>, std::string> file(std::string_view name,
                                                                                     Content& content,
                                                                                     NotCounted* why = nullptr) const {
    if constexpr (!Classifier::READS_CONTENT) {
      if (!reads_) {
        // By name alone: nothing to read and nothing worth remembering.
        auto classified = classifier_.classify(name);
        if (!classified) {
          if (why) *why = classifier_.not_counted(name);
          return std::nullopt;
        }
        return CountedFile{*classified, Tally::one_file()};
      }
    }
    if (!why) {
      if (const std::optional<CountedFile>* known = content.recall(name)) return *known;
    }
    auto made = measure(name, content, why);
    if (made && !why) content.remember(name, *made);
    return made;
  }

  // The measures of a file that by_name() has counted, for a classifier that
  // reads nothing: a walk settles the names first, and reads only the files
  // that count.
  template <class Content>
  [[gnu::always_inline]] std::expected<CountedFile, std::string> measure_named(const Classified& classified,
                                                                               Content& content) const {
    auto got = content.read(needs_);
    if (!got) return std::unexpected(std::move(got.error()));
    return measured(classified, *got, content);
  }

 private:
  template <class Content>
  [[gnu::always_inline]] std::expected<std::optional<CountedFile>, std::string> measure(std::string_view name,
                                                                                        Content& content,
                                                                                        NotCounted* why) const {
    const ContentNeeds& needs = needs_;
    std::optional<Classified> classified;
    ContentRead read;
    if constexpr (needs_path<Classifier>()) {
      const std::string_view path = content.path(name);
      typename Classifier::Facts facts;
      if (!classifier_.may_count(name, path, facts, why)) return std::nullopt;
      auto got = content.read(needs);
      if (!got) return std::unexpected(std::move(got.error()));
      read = *got;
      classified = classifier_.classify(name, path, facts, read.head, read.size, why);
      if (!classified) return std::nullopt;
    } else if constexpr (Classifier::READS_CONTENT) {
      if (!classifier_.may_count(name)) {
        if (why) *why = classifier_.not_counted(name, {}, 0, false);
        return std::nullopt;
      }
      auto got = content.read(needs);
      if (!got) return std::unexpected(std::move(got.error()));
      read = *got;
      classified = classifier_.classify(name, read.head, read.size);
      if (!classified) {
        if (why) *why = classifier_.not_counted(name, read.head, read.size, true);
        return std::nullopt;
      }
    } else {
      classified = classifier_.classify(name);
      if (!classified) {
        if (why) *why = classifier_.not_counted(name);
        return std::nullopt;
      }
      return measure_named(*classified, content);
    }
    return measured(*classified, read, content);
  }

  template <class Content>
  [[gnu::always_inline]] std::expected<CountedFile, std::string> measured(const Classified& classified,
                                                                          const ContentRead& read,
                                                                          Content& content) const {
    CountedFile counted{classified, tally_of(read)};
    if (measures_.has(Measure::Code)) {
      auto kinds = line_kinds(classified.language, read, content);
      if (!kinds) return std::unexpected(std::move(kinds.error()));
      counted.tally[Measure::Lines] = kinds->lines();
      counted.tally[Measure::Code] = kinds->code;
      counted.tally[Measure::Comments] = kinds->comments;
      counted.tally[Measure::Blanks] = kinds->blanks;
    }
    return counted;
  }

  template <class Content>
  static std::expected<sloc::LineKinds, std::string> line_kinds(LanguageId language, const ContentRead& read,
                                                                Content& content) {
    const sloc::Syntax* syntax = language == NO_LANGUAGE ? nullptr : sloc::syntax_for(language);
    if (whole_in_head(read)) return sloc::count_line_kinds(syntax, read.head);
    return content.kinds(syntax, read.size);
  }

  Tally tally_of(const ContentRead& read) const {
    Tally tally = Tally::one_file();
    if (measures_.has(Measure::Lines)) tally[Measure::Lines] = read.lines;
    if (measures_.has(Measure::Bytes)) tally[Measure::Bytes] = read.size;
    return tally;
  }

  const Classifier& classifier_;
  const MeasureSet measures_;
  // Whether any file is read (or its size looked up) at all.
  const bool reads_;
  // What measure() reads of each file, the same for every file.
  const ContentNeeds needs_;
};

}  // namespace dirtally
