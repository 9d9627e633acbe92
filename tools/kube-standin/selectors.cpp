/*
 * Parses label and field selectors into a list of terms and tests objects against it. Both kinds
 * share one parser: ParseFields runs ParseLabels, then refuses operators other than equality and
 * inequality. Matches looks up each term's value, in the labels or along a dotted path, and needs
 * every term to hold, so an empty selector matches every object.
 */
#include "tools/kube-standin/selectors.h"

namespace vorlane::kubestandin {

using nlohmann::json;

namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  size_t e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Splits on commas outside parentheses.
std::vector<std::string> splitTerms(const std::string& text) {
  // The depth count keeps a value set together: "a in (x,y),b=1" gives "a in (x,y)" and "b=1".
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  for (char c : text) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // Empty text gives no terms, but a trailing comma gives an empty last term, which ParseLabels
  // rejects.
  if (!trim(cur).empty() || !out.empty()) out.push_back(trim(cur));
  return out;
}

std::vector<std::string> setValues(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    out.push_back(trim(text.substr(start, comma == std::string::npos ? comma : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The value at a dotted field path as text; nullopt when absent.
std::optional<std::string> fieldValue(const json& object, const std::string& path) {
  const json* cur = &object;
  size_t start = 0;
  while (start <= path.size()) {
    size_t dot = path.find('.', start);
    std::string part = path.substr(start, dot == std::string::npos ? dot : dot - start);
    if (!cur->is_object() || !cur->contains(part)) return std::nullopt;
    cur = &(*cur)[part];
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (cur->is_string()) return cur->get<std::string>();
  if (cur->is_null()) return std::nullopt;
  // Numbers and booleans are compared by their JSON text, so a replicas value of 3 matches "3".
  return cur->dump();
}

}  // namespace

std::optional<Selector> Selector::ParseLabels(const std::string& text) {
  Selector s;
  for (const auto& term : splitTerms(text)) {
    if (term.empty()) return std::nullopt;
    Term t;
    // The order of these tests matters. Sets go first, and "!=" has to be tried before "=", or
    // "a!=b" would be split into key "a!" and value "b".
    size_t paren = term.find('(');
    if (paren != std::string::npos) {
      if (term.back() != ')') return std::nullopt;
      std::string head = trim(term.substr(0, paren));
      size_t space = head.rfind(' ');
      if (space == std::string::npos) return std::nullopt;
      std::string op = head.substr(space + 1);
      t.key = trim(head.substr(0, space));
      if (op != "in" && op != "notin") return std::nullopt;
      t.op = op == "in" ? Op::In : Op::NotIn;
      // The length leaves out both parentheses: in "a in (x,y)", 10 characters with the
      // parenthesis at 5, it takes 3 from position 6, "x,y".
      t.values = setValues(term.substr(paren + 1, term.size() - paren - 2));
    } else if (size_t ne = term.find("!="); ne != std::string::npos) {
      t = {trim(term.substr(0, ne)), Op::NotEquals, {trim(term.substr(ne + 2))}};
    } else if (size_t eq = term.find('='); eq != std::string::npos) {
      // Both "a=b" and "a==b" mean equality; the length skips one or two signs.
      size_t len = term.compare(eq, 2, "==") == 0 ? 2 : 1;
      t = {trim(term.substr(0, eq)), Op::Equals, {trim(term.substr(eq + len))}};
    } else if (term[0] == '!') {
      t = {trim(term.substr(1)), Op::NotExists, {}};
    } else {
      t = {term, Op::Exists, {}};
    }
    if (t.key.empty()) return std::nullopt;
    s.terms_.push_back(std::move(t));
  }
  return s;
}

std::optional<Selector> Selector::ParseFields(const std::string& text) {
  auto s = ParseLabels(text);
  if (!s) return std::nullopt;
  for (const auto& t : s->terms_)
    if (t.op != Op::Equals && t.op != Op::NotEquals) return std::nullopt;
  // Set last, this makes Matches read the keys as field paths instead of label names.
  s->fields_ = true;
  return s;
}

bool Selector::Matches(const json& object) const {
  for (const auto& t : terms_) {
    std::optional<std::string> value;
    if (fields_) {
      value = fieldValue(object, t.key);
    } else {
      const json labels = object.contains("metadata")
                              ? object["metadata"].value("labels", json::object())
                              : json::object();
      if (labels.contains(t.key) && labels[t.key].is_string())
        value = labels[t.key].get<std::string>();
    }
    // An absent field compares as empty, as the server's field sets do.
    if (fields_ && !value) value = "";
    // An absent label is in no value list, so it fails Equals and In but passes NotEquals and
    // NotIn: "tier!=web" also matches an object with no tier label.
    bool in = value && std::find(t.values.begin(), t.values.end(), *value) != t.values.end();
    switch (t.op) {
      case Op::Equals:
      case Op::In:
        if (!in) return false;
        break;
      case Op::NotEquals:
      case Op::NotIn:
        if (in) return false;
        break;
      case Op::Exists:
        if (!value) return false;
        break;
      case Op::NotExists:
        if (value) return false;
        break;
    }
  }
  return true;
}

}  // namespace vorlane::kubestandin
