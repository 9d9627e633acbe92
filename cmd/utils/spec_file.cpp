/*
 * Converts spec objects between JSON values, YAML text and files. A read turns a file, standard
 * input or a URL into one text, normalises its line ends, cuts it at separator lines and decodes
 * piece by piece, so that an error can be placed at a line of the whole text. The first bad piece
 * fails the whole read. Writing goes through a JSON value or straight to YAML text, and appending
 * to disk adds one document to an existing file or creates a new one.
 */
#include "cmd/utils/spec_file.h"

#include <fcntl.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cmd/utils/file/file.h"
#include "cmd/utils/log.h"
#include "cmd/utils/values.h"
#include "lib/yaml/yaml.h"

namespace vorlane::utils {

using nlohmann::json;

namespace {

// Pieces this short cannot hold an object; they are what separators leave
// before, between and after themselves.
constexpr size_t kMinDocument = 5;

// Lets a text field be written without quotes in YAML: true becomes "true", 12 becomes "12" and
// null becomes an empty text. A list or mapping is refused, with the field named in the error.
Result<std::string> scalarText(const json& v, const char* field) {
  switch (v.type()) {
    case json::value_t::string:
      return v.get<std::string>();
    case json::value_t::null:
      return std::string();
    case json::value_t::boolean:
      return std::string(v.get<bool>() ? "true" : "false");
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return v.dump();
    case json::value_t::number_float: {
      // The shortest text that reads back: 1e3 is "1000", not the JSON writer's "1000.0".
      char buf[40];
      auto r = std::to_chars(buf, buf + sizeof buf, v.get<double>());
      return std::string(buf, r.ptr);
    }
    default:
      return Fail(std::string(field) + " must be a text value, not a " + v.type_name());
  }
}

// Compacts the text in place: out never gets ahead of i, so no unread character is overwritten.
// Only a CR directly before an LF is dropped; a lone CR stays.
void normaliseLineEnds(std::string& text) {
  if (text.find("\r\n") == std::string::npos) return;
  size_t out = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[out++] = text[i];
  }
  text.resize(out);
}

// "yaml: line 3: problem" of a piece becomes "<file>: line <3 + offset>: problem".
Error placeError(const Error& err, const std::string& path, size_t firstLine) {
  const std::string& m = err.message;
  constexpr std::string_view kPrefix = "yaml: line ";
  if (m.rfind(kPrefix, 0) == 0) {
    size_t end = m.find(':', kPrefix.size());
    if (end != std::string::npos) {
      try {
        size_t line = std::stoul(m.substr(kPrefix.size(), end - kPrefix.size()));
        return Error(path + ": line " + std::to_string(line + firstLine - 1) + m.substr(end));
      } catch (const std::exception&) {
      }
    }
  }
  // Messages without a readable line number end up here, such as those of SpecObjectFromJson, and
  // get the line where the piece starts.
  std::string problem = m.rfind("yaml: ", 0) == 0 ? m.substr(6) : m;
  return Error(path + ": document at line " + std::to_string(firstLine) + ": " + problem);
}

// A piece may still hold several documents, because the splitter cuts only at lines that are
// exactly three dashes; a line such as "--- # next" stays inside the piece for the YAML parser.
Status decodePiece(const SpecPiece& piece, const std::string& path,
                   std::vector<model::SpecObject>& out) {
  auto docs = yaml::ParseAll(piece.text);
  if (!docs) return Fail(placeError(docs.error(), path, piece.line));
  for (auto& doc : *docs) {
    // A document holding only comments carries no object.
    if (doc.is_null()) continue;
    model::SpecObject object;
    auto status = SpecObjectFromJson(doc, &object);
    if (!status) return Fail(placeError(status.error(), path, piece.line));
    out.push_back(std::move(object));
  }
  return Ok();
}

}  // namespace

json SpecObjectToJson(const model::SpecObject& object) {
  json meta = nullptr;
  if (!object.Meta.empty()) meta = json(object.Meta);
  return json{
      {"api", object.API}, {"meta", std::move(meta)}, {"spec", object.Spec}, {"type", object.Type}};
}

// The object is built aside and moved to the caller's only at the end, so a failure leaves *object
// untouched. A missing member keeps its default, and a member other than these four is ignored.
Status SpecObjectFromJson(const json& value, model::SpecObject* object) {
  if (!value.is_object())
    return Fail(std::string("a spec object must be a mapping, not a ") + value.type_name());
  model::SpecObject result;
  if (auto it = value.find("api"); it != value.end()) {
    auto text = scalarText(*it, "api");
    if (!text) return Fail(text.error());
    result.API = std::move(*text);
  }
  if (auto it = value.find("type"); it != value.end()) {
    auto text = scalarText(*it, "type");
    if (!text) return Fail(text.error());
    result.Type = std::move(*text);
  }
  if (auto it = value.find("meta"); it != value.end() && !it->is_null()) {
    if (!it->is_object())
      return Fail(std::string("meta must be a mapping, not a ") + it->type_name());
    for (const auto& [key, v] : it->items()) {
      auto text = scalarText(v, ("meta." + key).c_str());
      if (!text) return Fail(text.error());
      result.Meta[key] = std::move(*text);
    }
  }
  if (auto it = value.find("spec"); it != value.end()) result.Spec = cleanupMapValue(*it);
  *object = std::move(result);
  return Ok();
}

// For an object the caller gives up: the result has the same members as the copying overload, but
// a large spec is moved instead of duplicated.
json SpecObjectToJson(model::SpecObject&& object) {
  json meta = nullptr;
  if (!object.Meta.empty()) meta = json(std::move(object.Meta));
  return json{{"api", std::move(object.API)},
              {"meta", std::move(meta)},
              {"spec", std::move(object.Spec)},
              {"type", std::move(object.Type)}};
}

std::string SpecObjectToYaml(const model::SpecObject& object) {
  return yaml::Emit(SpecObjectToJson(object));
}

// Writes the members straight from the object, without first copying them into a JSON value. A
// member added to SpecObjectToJson has to be added here as well for the two forms to agree.
void AppendSpecDocument(std::string& out, const model::SpecObject& object) {
  // The members in the order the mapping's sorted keys give: api, meta, spec, type.
  yaml::EmitTextMember(out, 0, "api", object.API);
  if (object.Meta.empty()) {
    out += "meta: null\n";
  } else {
    out += "meta:\n";
    for (const auto& [key, value] : object.Meta) yaml::EmitTextMember(out, 2, key, value);
  }
  yaml::EmitMember(out, 0, "spec", object.Spec);
  yaml::EmitTextMember(out, 0, "type", object.Type);
  out += "---\n";
}

// The separator follows every document, the last one included, so streams can be joined end to
// end. Splitting such a stream gives an empty last piece, which ReadSpecObjectsFromFile skips as
// too short.
std::string SpecObjectsToStream(const std::vector<model::SpecObject>& objects) {
  std::string out;
  for (const auto& o : objects) {
    yaml::EmitTo(out, SpecObjectToJson(o));
    out += "---\n";
  }
  return out;
}

Status UnmarshalYAML(const std::string& text, model::SpecObject* object) {
  auto doc = yaml::Parse(text);
  if (!doc) return Fail(doc.error());
  return SpecObjectFromJson(*doc, object);
}

std::vector<SpecPiece> SplitSpecPieces(std::string_view text) {
  std::vector<SpecPiece> pieces;
  size_t pendingStart = 0, pendingLine = 1, line = 1;
  bool pending = false;
  size_t pos = 0;
  for (;;) {
    size_t end = text.find('\n', pos);
    size_t lineEnd = end == std::string_view::npos ? text.size() : end;
    // The slice stops at pos - 1 to leave out the newline before the separator. With nothing
    // pending, as at the start of the text or after another separator, the piece is empty and
    // takes the separator's own line.
    if (text.substr(pos, lineEnd - pos) == "---") {
      // Pending lines are contiguous, so the joined text is a slice.
      pieces.push_back(
          {pending ? text.substr(pendingStart, pos - 1 - pendingStart) : std::string_view(),
           pending ? pendingLine : line});
      pending = false;
    } else if (!pending) {
      pending = true;
      pendingStart = pos;
      pendingLine = line;
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
    ++line;
  }
  if (pending) pieces.push_back({text.substr(pendingStart), pendingLine});
  return pieces;
}

std::vector<std::string> makeSpecString(const std::string& text) {
  std::string normal = text;
  normaliseLineEnds(normal);
  std::vector<std::string> out;
  // The pieces point into normal, which ends with this call, so each one is copied. Short and
  // empty pieces are kept here.
  for (const auto& piece : SplitSpecPieces(normal)) out.emplace_back(piece.text);
  return out;
}

json cleanupInterfaceArray(const json& list) {
  json out = json::array();
  for (const auto& v : list) out.push_back(cleanupMapValue(v));
  return out;
}

// Keys of a JSON object are already strings, so a mapping needs no conversion and is returned
// whole.
json cleanupInterfaceMap(const json& map) { return map; }

json cleanupMapValue(const json& value) {
  if (value.is_array()) return cleanupInterfaceArray(value);
  if (value.is_object()) return cleanupInterfaceMap(value);
  return value;
}

Result<std::vector<model::SpecObject>> ReadSpecObjectsFromFile(const std::string& path) {
  std::string content;
  if (IsValuesURL(path)) {
    auto values = ExtractValuesObj("", path);
    if (!values) return Fail(values.error());
    // The values are written out again as YAML, so line numbers in later errors count lines of
    // this text, not of the source.
    content = yaml::Emit(*values);
  } else {
    auto bytes = file::File().ReadFile(IsStandardInput(path) ? "/dev/stdin" : path);
    if (!bytes) return Fail(bytes.error());
    content = std::move(*bytes);
    if (content.empty()) {
      LogInfo("empty file provided");
      return std::vector<model::SpecObject>{};
    }
  }
  // This has to come before the split, which would not recognise "---\r" as a separator, and the
  // content must not change afterwards because the pieces point into it.
  normaliseLineEnds(content);
  std::vector<model::SpecObject> objects;
  const std::string place = IsStandardInput(path) ? "standard input" : path;
  for (const auto& piece : SplitSpecPieces(content)) {
    if (piece.text.size() <= kMinDocument) continue;
    VORLANE_TRY(decodePiece(piece, place, objects));
  }
  return objects;
}

Status AppendConfigToDisk(const model::SpecObject& object, const std::string& path) {
  std::string text = SpecObjectToYaml(object);
  auto& fs = file::File();
  auto info = fs.Stat(path);
  if (info && !fs.IsDir(*info)) {
    std::string data = "---\n" + text;
    if (info->size > 0) {
      // The separator needs a line of its own.
      auto existing = fs.ReadFile(path);
      // Without the extra newline, a file ending in "type: x" would run on as "type: x---".
      if (existing && !existing->empty() && existing->back() != '\n') data.insert(0, "\n");
    }
    // O_APPEND puts the data at the end even if the file has grown since it was read. Without
    // O_CREAT, a file removed meanwhile gives an error.
    auto fd = fs.OpenFile(path, O_WRONLY | O_APPEND, 0600);
    if (!fd) return Fail(fd.error());
    auto written = fs.Write(*fd, data);
    // Closing comes before either result is checked, so a failed write does not leak the
    // descriptor.
    auto closed = fs.Close(*fd);
    // Named by the file, not by its descriptor.
    if (!written)
      return Fail(Error("write " + path + ": " + std::strerror(written.error().code),
                        written.error().code));
    if (!closed)
      return Fail(
          Error("close " + path + ": " + std::strerror(closed.error().code), closed.error().code));
    return Ok();
  }
  // Spec files hold keys and secrets: readable by the owner only, as the export's.
  return file::CreateNewFile(path, text, 0600);
}

}  // namespace vorlane::utils
