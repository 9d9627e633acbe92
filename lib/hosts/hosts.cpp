#include "lib/hosts/hosts.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "lib/core/strings.h"

namespace vorlane::hosts {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ToLower(a) == ToLower(b);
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

std::string Hosts::Line::Render() const {
  if (!dirty) return raw;
  std::string out = lead + address;
  for (const Name& n : names) out += n.sep + n.text;
  return out + tail;
}

Hosts Hosts::Parse(std::string_view text) {
  Hosts h;
  if (text.empty()) return h;
  bool finalNewline = text.back() == '\n';
  if (finalNewline) text.remove_suffix(1);
  for (std::string& raw : SplitString(text, '\n')) {
    Line line;
    line.raw = std::move(raw);
    std::string_view rest = line.raw;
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
    h.lines_.push_back(std::move(line));
  }
  h.lines_.back().newline = finalNewline;
  return h;
}

void Hosts::drop(std::string_view name, const Line* keep) {
  for (Line& line : lines_) {
    if (!line.entry || line.gone) continue;
    bool spare = &line == keep;  // the first occurrence on `keep` stays
    // The blanks after the address stay as they were.
    std::string lead = line.names.front().sep;
    auto kept = std::remove_if(line.names.begin(), line.names.end(), [&](const Name& n) {
      if (!sameName(n.text, name)) return false;
      if (spare) {
        spare = false;
        return false;
      }
      return true;
    });
    if (kept == line.names.end()) continue;
    line.names.erase(kept, line.names.end());
    if (!line.names.empty()) line.names.front().sep = lead;
    line.dirty = true;
    line.gone = line.names.empty();
  }
}

void Hosts::Remove(std::string_view name) { drop(name, nullptr); }

void Hosts::Remove(const std::vector<std::string>& names) {
  for (const std::string& name : names) Remove(name);
}

void Hosts::Add(std::string_view address, std::string_view name) {
  std::string key = addressKey(address);
  for (Line& line : lines_) {
    if (!line.entry || line.gone || addressKey(line.address) != key) continue;
    for (const Name& n : line.names)
      if (sameName(n.text, name)) return;
    line.names.push_back({line.names.front().sep, std::string(name)});
    line.dirty = true;
    return;
  }
  Line line;
  line.entry = true;
  line.dirty = true;
  line.address = std::string(address);
  line.names.push_back({" ", std::string(name)});
  lines_.push_back(std::move(line));
}

void Hosts::Assign(std::string_view address, std::string_view name) {
  std::string key = addressKey(address);
  for (const Line& line : lines_) {
    if (!line.entry || line.gone || addressKey(line.address) != key) continue;
    for (const Name& n : line.names)
      if (sameName(n.text, name)) return drop(name, &line);
  }
  Remove(name);
  Add(address, name);
}

std::vector<std::string> Hosts::Names(std::string_view address) const {
  std::string key = addressKey(address);
  std::vector<std::string> out;
  for (const Line& line : lines_)
    if (line.entry && !line.gone && addressKey(line.address) == key)
      for (const Name& n : line.names) out.push_back(n.text);
  return out;
}

std::string Hosts::Text() const {
  std::string out;
  bool open = false;  // the last line written has no newline yet
  for (const Line& line : lines_) {
    if (line.gone) continue;
    if (open) out += '\n';
    out += line.Render();
    if (line.newline) out += '\n';
    open = !line.newline;
  }
  return out;
}

}  // namespace vorlane::hosts
