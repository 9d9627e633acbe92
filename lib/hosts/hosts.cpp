/*
 * Edits the text of a hosts file in memory while leaving untouched lines exactly as they were.
 * Parse cuts the text into lines, keeps each one's raw form beside its parts, and indexes the
 * entries by address and by name. Edits find lines through these two indexes and mark them dirty
 * or gone; lines_ is never shortened, because the indexes hold positions in it. Text then skips
 * the gone lines, rebuilds the dirty ones from their parts and writes the others raw.
 */
#include "lib/hosts/hosts.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "lib/core/strings.h"

namespace vorlane::hosts {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The address in binary form, so that two spellings of one address match.
std::string addressKey(std::string_view address) {
  std::string text(address);
  unsigned char buf[16];
  if (inet_pton(AF_INET, text.c_str(), buf) == 1)
    return "4" + std::string(reinterpret_cast<char*>(buf), 4);
  if (inet_pton(AF_INET6, text.c_str(), buf) == 1)
    return "6" + std::string(reinterpret_cast<char*>(buf), 16);
  return "?" + ToLower(text);
}

}  // namespace

bool IsHostName(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (isAlnum(c) || c == '-') {
      if (++label > 63) return false;
    } else {
      return false;
    }
  }
  // A count of 0 here means that the name ends in a dot, so "a." is refused, just as "a..b" is
  // inside the loop.
  return label > 0;
}

bool IsAddress(std::string_view address) {
  // inet_pton reads up to a NUL, so one inside would let anything after it through.
  if (address.empty() || address.size() > 100 || address.find('\0') != std::string_view::npos)
    return false;
  std::string_view ip = address;
  auto zone = address.find('%');
  if (zone != std::string_view::npos) {
    std::string_view id = address.substr(zone + 1);
    if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) {
          return isAlnum(c) || c == '_' || c == '.' || c == '-';
        }))
      return false;
    ip = address.substr(0, zone);
  }
  std::string text(ip);
  unsigned char buf[16];
  if (zone == std::string_view::npos && inet_pton(AF_INET, text.c_str(), buf) == 1) return true;
  return inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

std::string Hosts::Line::Render() const {
  if (!dirty) return raw;
  std::string out = lead + address;
  for (const Name& n : names) out += n.sep + n.text;
  return out + tail;
}

Hosts Hosts::Parse(std::string_view text) {
  Hosts h;
  if (text.empty()) return h;
  auto firstEnd = text.find('\n');
  h.crlf_ = firstEnd != std::string_view::npos && firstEnd > 0 && text[firstEnd - 1] == '\r';
  bool finalNewline = text.back() == '\n';
  // Without this, the split of "a\n" would give an extra empty line after "a". Whether the newline
  // was there is put back on the last line below.
  if (finalNewline) text.remove_suffix(1);
  for (std::string& raw : SplitString(text, '\n')) {
    Line line;
    line.raw = std::move(raw);
    std::string_view rest = line.raw;
    // Only the part before '#' is read for names, while rest still covers the comment for the
    // tail.
    std::string_view data = rest.substr(0, rest.find('#'));
    size_t at = 0;
    auto blanks = [&] {
      size_t from = at;
      while (at < data.size() && isBlank(data[at])) ++at;
      return std::string(data.substr(from, at - from));
    };
    auto word = [&] {
      size_t from = at;
      while (at < data.size() && !isBlank(data[at])) ++at;
      return std::string(data.substr(from, at - from));
    };
    line.lead = blanks();
    line.address = word();
    while (at < data.size()) {
      size_t before = at;
      std::string sep = blanks();
      std::string name = word();
      if (name.empty()) {
        at = before;
        break;
      }
      line.names.push_back({std::move(sep), std::move(name)});
    }
    line.tail = std::string(rest.substr(at));
    line.entry = !line.address.empty() && !line.names.empty();
    if (line.entry) line.key = addressKey(line.address);
    h.lines_.push_back(std::move(line));
    h.index(h.lines_.size() - 1);
  }
  h.lines_.back().newline = finalNewline;
  return h;
}

void Hosts::index(size_t at) {
  const Line& line = lines_[at];
  if (!line.entry) return;
  byAddress_[line.key].push_back(at);
  for (const Name& n : line.names) {
    auto& list = byName_[ToLower(n.text)];
    if (!list.empty() && list.back().line == at)
      ++list.back().count;
    else
      list.push_back({at, 1});
  }
}

std::vector<Hosts::Holder>* Hosts::holders(std::string_view name) {
  auto it = byName_.find(ToLower(name));
  return it == byName_.end() ? nullptr : &it->second;
}

size_t Hosts::firstLineOf(const std::string& key) const {
  auto it = byAddress_.find(key);
  if (it == byAddress_.end()) return kNoLine;
  // Gone lines stay in the address index, so they have to be passed over here.
  for (size_t at : it->second)
    if (!lines_[at].gone) return at;
  return kNoLine;
}

void Hosts::drop(std::string_view name, size_t keep) {
  std::vector<Holder>* list = holders(name);
  if (list == nullptr) return;
  std::vector<Holder> kept;
  for (const Holder& h : *list) {
    bool spare = h.line == keep;  // the first occurrence on `keep` stays
    // The kept line holds the name just once, so it stays as it is and need not become dirty.
    if (spare && h.count == 1) {
      kept.push_back(h);
      continue;
    }
    Line& line = lines_[h.line];
    // The blanks after the address stay as they were.
    std::string lead = line.names.front().sep;
    auto cut = std::remove_if(line.names.begin(), line.names.end(), [&](const Name& n) {
      if (n.text.size() != name.size() || ToLower(n.text) != ToLower(name)) return false;
      // spare is captured by reference, so copies of this predicate share it. With "a b A" on the
      // kept line, "a" uses it up and "A" is removed.
      if (spare) {
        spare = false;
        return false;
      }
      return true;
    });
    line.names.erase(cut, line.names.end());
    if (!line.names.empty()) line.names.front().sep = lead;
    line.dirty = true;
    line.gone = line.names.empty();
    if (h.line == keep) kept.push_back({h.line, 1});
  }
  *list = std::move(kept);
}

void Hosts::Remove(std::string_view name) { drop(name, kNoLine); }

void Hosts::Remove(const std::vector<std::string>& names) {
  for (const std::string& name : names) Remove(name);
}

bool Hosts::Add(std::string_view address, std::string_view name) {
  // Checked before anything changes. It also keeps blanks, '#' and newlines out of the text, which
  // would otherwise alter the file's structure.
  if (!IsAddress(address) || !IsHostName(name)) return false;
  std::string key = addressKey(address);
  size_t at = firstLineOf(key);
  if (at != kNoLine) {
    std::vector<Holder>* list = holders(name);
    if (list != nullptr)
      for (const Holder& h : *list)
        if (h.line == at) return true;
    Line& line = lines_[at];
    // A line that is not gone has at least one name, so front() exists; its blanks are reused to
    // match the line's spacing.
    line.names.push_back({line.names.front().sep, std::string(name)});
    line.dirty = true;
    byName_[ToLower(name)].push_back({at, 1});
    return true;
  }
  Line line;
  line.entry = true;
  line.dirty = true;
  line.address = std::string(address);
  line.key = std::move(key);
  line.names.push_back({" ", std::string(name)});
  // The "\n" comes from Text, so a CRLF file needs only the "\r" here, in the place where Parse
  // puts it for lines it reads.
  if (crlf_) line.tail = "\r";
  lines_.push_back(std::move(line));
  index(lines_.size() - 1);
  return true;
}

bool Hosts::Assign(std::string_view address, std::string_view name) {
  if (!IsAddress(address) || !IsHostName(name)) return false;
  std::string key = addressKey(address);
  // The first line of the address that holds the name keeps it.
  size_t keep = kNoLine;
  // The list need not be in line order, as Add can append an earlier line to it, so the smallest
  // position is sought. kNoLine is the largest size_t and therefore loses to any real line.
  if (std::vector<Holder>* list = holders(name))
    for (const Holder& h : *list)
      if (!lines_[h.line].gone && lines_[h.line].key == key) keep = std::min(keep, h.line);
  if (keep != kNoLine) {
    drop(name, keep);
    return true;
  }
  // Address and name have passed the checks Add makes, so the removal cannot be followed by a
  // refusal.
  Remove(name);
  return Add(address, name);
}

std::vector<std::string> Hosts::Names(std::string_view address) const {
  std::vector<std::string> out;
  auto it = byAddress_.find(addressKey(address));
  if (it == byAddress_.end()) return out;
  for (size_t at : it->second)
    if (!lines_[at].gone)
      for (const Name& n : lines_[at].names) out.push_back(n.text);
  return out;
}

std::string Hosts::Text() const {
  std::string out;
  bool open = false;  // the last line written has no newline yet
  for (const Line& line : lines_) {
    if (line.gone) continue;
    if (open) out += crlf_ ? "\r\n" : "\n";
    out += line.Render();
    if (line.newline) out += '\n';
    open = !line.newline;
  }
  return out;
}

}  // namespace vorlane::hosts
