#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The names a run reads from a paste, in order, kept as one block of UTF-8
// text: a pasted list of ten thousand names costs about twenty bytes a name
// here, where a list of strings costs far more. The window keeps one across
// runs, until the list is cleared; the terminal keeps one for its run.
class NameList {
 public:
  NameList() = default;
  explicit NameList(const std::vector<std::string>& names) { Append(names); }
  void Append(const std::vector<std::string>& names);
  void Clear();
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view At(std::size_t index) const;
  // Every name, in order, each a string of its own: what a run asks from.
  std::vector<std::string> ToVector() const;

 private:
  std::string text_;               // the names one after the other
  std::vector<std::size_t> ends_;  // where each name ends in text_
};
