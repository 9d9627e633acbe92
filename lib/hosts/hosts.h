// An editor for the text of a hosts file (one address per line, then its
// names). Lines it does not change come out byte for byte: comments, blank
// lines, odd spacing and entries it cannot read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlane::hosts {

class Hosts {
 public:
  static Hosts Parse(std::string_view text);

  // Removes the name from every line (names compare without regard to ASCII
  // case); a line left with no names goes, with its comment.
  void Remove(std::string_view name);
  void Remove(const std::vector<std::string>& names);
  // Adds the name to the first line of the address, or on a new line at the
  // end. Addresses compare by value, so "::1" is the line of "0:0::1".
  void Add(std::string_view address, std::string_view name);

  // Makes the name stand for the address alone: the same as Remove, then
  // Add, except that a name already on the address's line stays in place.
  void Assign(std::string_view address, std::string_view name);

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
    std::vector<Name> names;
    std::string Render() const;
  };

  void drop(std::string_view name, const Line* keep);

  std::vector<Line> lines_;
};

}  // namespace vorlane::hosts
