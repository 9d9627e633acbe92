// An editor for the text of a hosts file (one address per line, then its
// names). Lines it does not change come out byte for byte: comments, blank
// lines, odd spacing and entries it cannot read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorlane::hosts {

// A DNS name: labels of 1 to 63 letters, digits or '-' joined by '.', at most
// 253 bytes in all. Nothing else may be written as a name.
bool IsHostName(std::string_view name);
// An IPv4 or IPv6 address (IPv6 with an optional "%zone" of letters, digits,
// '_', '.' or '-'). Nothing else may be written as an address.
bool IsAddress(std::string_view address);

class Hosts {
 public:
  // Reads the text once and indexes it by address and by name, so that each
  // edit costs about the same whatever the size of the file.
  static Hosts Parse(std::string_view text);

  // Removes the name from every line (names compare without regard to ASCII
  // case); a line left with no names goes, with its comment.
  void Remove(std::string_view name);
  void Remove(const std::vector<std::string>& names);
  // Adds the name to the first line of the address, or on a new line at the
  // end (ended as the file's first line is, "\n" or "\r\n"). Addresses
  // compare by value, so "::1" is the line of "0:0::1". False, and nothing
  // changed, when the name or the address is not one (IsHostName, IsAddress).
  bool Add(std::string_view address, std::string_view name);

  // Makes the name stand for the address alone: the same as Remove, then
  // Add, except that a name already on the address's line stays in place.
  // False, and nothing changed, for a name or address that Add refuses.
  bool Assign(std::string_view address, std::string_view name);

  // The names on the lines of the address, in order.
  std::vector<std::string> Names(std::string_view address) const;
  std::string Text() const;

 private:
  struct Name {
    std::string sep;  // the blanks before it, kept as they were
    std::string text;
  };
  struct Line {
    std::string raw;
    bool entry = false;  // an address followed by at least one name
    bool dirty = false;  // changed: written from the parts below
    bool gone = false;
    bool newline = true;              // followed by "\n" (all but perhaps the last line)
    std::string lead, address, tail;  // tail: blanks and comment after the names
    std::string key;                  // the address in comparable form
    std::vector<Name> names;
    std::string Render() const;
  };
  // A line holding a name, and how many times it holds it.
  struct Holder {
    size_t line;
    size_t count;
  };
  static constexpr size_t kNoLine = static_cast<size_t>(-1);

  void drop(std::string_view name, size_t keep);
  void index(size_t line);
  size_t firstLineOf(const std::string& key) const;
  std::vector<Holder>* holders(std::string_view name);

  std::vector<Line> lines_;
  bool crlf_ = false;
  std::unordered_map<std::string, std::vector<Holder>> byName_;     // lower-cased name
  std::unordered_map<std::string, std::vector<size_t>> byAddress_;  // entry lines, in order
};

}  // namespace vorlane::hosts
