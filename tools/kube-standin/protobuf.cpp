/*
 * Decodes a framed protobuf body into JSON in two stages. DecodeProtobuf first reads the envelope
 * for the kind and the raw payload, then passes the payload to the decoder for that kind. Each
 * decoder loops over a Reader, picks fields by number and ignores the others. Nested messages are
 * read by further Readers over slices of the same bytes, and a shared ok flag carries a failure at
 * any depth back to the top.
 */
#include "tools/kube-standin/protobuf.h"

#include <cstdint>
#include <string_view>

#include "tools/kube-standin/base64.h"

namespace vorlane::kubestandin {

using nlohmann::json;

namespace {

// One field of a protobuf message: varints and length-delimited bytes are
// all these messages use.
struct Field {
  // Next resets all three members, so a field that arrives with another wire type than expected
  // reads as 0 or as empty bytes.
  uint32_t number = 0;
  uint64_t varint = 0;
  std::string_view bytes;
};

// Walks the fields of one message without copying. The bytes it hands out are views into the
// caller's buffer, which must outlive them.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  // The next field; false at the end or on malformed input (see ok()).
  bool Next(Field& f) {
    if (pos_ >= data_.size()) return false;
    uint64_t key = 0;
    if (!varint(key)) return fail();
    // The low three bits of the key are the wire type and the rest is the field number: key 0x0A
    // (10) is field 1, length-delimited.
    f = {static_cast<uint32_t>(key >> 3), 0, {}};
    switch (key & 7) {
      case 0:
        return varint(f.varint) || fail();
      case 2: {
        uint64_t len = 0;
        // Comparing with the bytes left, instead of adding len to pos_, cannot overflow however
        // large len is.
        if (!varint(len) || len > data_.size() - pos_) return fail();
        f.bytes = data_.substr(pos_, len);
        pos_ += len;
        return true;
      }
      // Fixed-width values are stepped over, but the field is still returned, with its number and
      // no value.
      case 1:
        return skip(8);
      case 5:
        return skip(4);
      default:
        return fail();
    }
  }
  bool ok() const { return ok_; }

 private:
  // Each byte carries seven bits, lowest group first, and a set high bit means more follow: 0xAC
  // 0x02 is 44 + (2 << 7) = 300. Running out of data or going past ten bytes returns false.
  bool varint(uint64_t& out) {
    out = 0;
    for (int shift = 0; shift < 64 && pos_ < data_.size(); shift += 7) {
      auto b = static_cast<uint8_t>(data_[pos_++]);
      out |= static_cast<uint64_t>(b & 0x7f) << shift;
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }
  bool skip(size_t n) {
    if (n > data_.size() - pos_) return fail();
    pos_ += n;
    return true;
  }
  // Next returns false both at the end and on damage, so a caller has to check ok() after its loop
  // to tell them apart.
  bool fail() {
    ok_ = false;
    return false;
  }

  std::string_view data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

std::string text(std::string_view v) { return std::string(v); }

// A map<string, string|bytes> entry: key = 1, value = 2.
std::pair<std::string, std::string> entry(std::string_view bytes, bool& ok) {
  Reader r(bytes);
  std::pair<std::string, std::string> kv;
  for (Field f; r.Next(f);) {
    if (f.number == 1) kv.first = text(f.bytes);
    if (f.number == 2) kv.second = text(f.bytes);
  }
  // The flag is only ever cleared here, so an earlier failure elsewhere in the message is kept.
  ok = ok && r.ok();
  return kv;
}

json objectMeta(std::string_view bytes, bool& ok) {
  json meta = json::object();
  Reader r(bytes);
  for (Field f; r.Next(f);) {
    switch (f.number) {
      case 1:
        meta["name"] = text(f.bytes);
        break;
      case 2:
        meta["generateName"] = text(f.bytes);
        break;
      case 3:
        meta["namespace"] = text(f.bytes);
        break;
      case 5:
        meta["uid"] = text(f.bytes);
        break;
      case 6:
        meta["resourceVersion"] = text(f.bytes);
        break;
      case 11:
      case 12: {
        // Each map entry arrives as its own field. Indexing creates the map on the first one, so
        // metadata without labels gets no "labels" key, and a repeated key keeps its last value.
        auto [k, v] = entry(f.bytes, ok);
        meta[f.number == 11 ? "labels" : "annotations"][k] = v;
        break;
      }
      case 14:
        meta["finalizers"].push_back(text(f.bytes));
        break;
      default:
        break;
    }
  }
  ok = ok && r.ok();
  return meta;
}

// Secret: metadata 1, data 2 (bytes), type 3, stringData 4, immutable 5.
// ConfigMap: metadata 1, data 2, binaryData 3 (bytes), immutable 4.
// Namespace: metadata 1 (spec and status are the server's).
json object(const std::string& kind, std::string_view raw, bool& ok) {
  json obj = {{"apiVersion", "v1"}, {"kind", kind}, {"metadata", json::object()}};
  Reader r(raw);
  for (Field f; r.Next(f);) {
    if (f.number == 1) {
      obj["metadata"] = objectMeta(f.bytes, ok);
    } else if (kind == "Secret" && (f.number == 2 || f.number == 4)) {
      auto [k, v] = entry(f.bytes, ok);
      // Bytes values have to be base64 in the JSON form, while stringData is plain text and is
      // passed on as it is.
      if (f.number == 2)
        obj["data"][k] = EncodeBase64(v);
      else
        obj["stringData"][k] = v;
    } else if (kind == "Secret" && f.number == 3) {
      obj["type"] = text(f.bytes);
    } else if (kind == "ConfigMap" && (f.number == 2 || f.number == 3)) {
      auto [k, v] = entry(f.bytes, ok);
      if (f.number == 2)
        obj["data"][k] = v;
      else
        obj["binaryData"][k] = EncodeBase64(v);
    } else if ((kind == "Secret" && f.number == 5) || (kind == "ConfigMap" && f.number == 4)) {
      obj["immutable"] = f.varint != 0;
    }
  }
  ok = ok && r.ok();
  return obj;
}

// DeleteOptions: gracePeriodSeconds 1, orphanDependents 3, propagationPolicy 4.
json deleteOptions(std::string_view raw, bool& ok) {
  json obj = {{"apiVersion", "v1"}, {"kind", "DeleteOptions"}};
  Reader r(raw);
  for (Field f; r.Next(f);) {
    // A negative int64 is sent as its 64-bit two's complement, so the cast restores the sign.
    if (f.number == 1) obj["gracePeriodSeconds"] = static_cast<int64_t>(f.varint);
    if (f.number == 3) obj["orphanDependents"] = f.varint != 0;
    if (f.number == 4) obj["propagationPolicy"] = text(f.bytes);
  }
  ok = ok && r.ok();
  return obj;
}

}  // namespace

std::optional<json> DecodeProtobuf(const std::string& body) {
  // The explicit length keeps the trailing NUL in the prefix; without it the view would stop after
  // three characters.
  static constexpr std::string_view kMagic("k8s\0", 4);
  if (!std::string_view(body).starts_with(kMagic)) return std::nullopt;
  // runtime.Unknown: typeMeta 1 {apiVersion 1, kind 2}, raw 2.
  Reader outer(std::string_view(body).substr(kMagic.size()));
  std::string kind;
  // The payload is only remembered in the loop and decoded after it, so the kind is known
  // whichever order the two fields come in.
  std::string_view raw;
  bool ok = true;
  for (Field f; outer.Next(f);) {
    if (f.number == 1) {
      Reader tm(f.bytes);
      for (Field t; tm.Next(t);)
        if (t.number == 2) kind = text(t.bytes);
      ok = ok && tm.ok();
    }
    if (f.number == 2) raw = f.bytes;
  }
  if (!outer.ok() || !ok) return std::nullopt;
  json obj;
  if (kind == "Secret" || kind == "ConfigMap" || kind == "Namespace")
    obj = object(kind, raw, ok);
  else if (kind == "DeleteOptions")
    obj = deleteOptions(raw, ok);
  else
    return std::nullopt;
  if (!ok) return std::nullopt;
  return obj;
}

}  // namespace vorlane::kubestandin
