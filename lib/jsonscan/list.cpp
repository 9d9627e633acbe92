// The document around the list, read a step at a time from a buffer of the pieces: a step
// (a member, or a separator and an element) is taken whole or, when the buffer ends inside
// it, taken again once more text has come. On bad text the reading stops and the text from
// the last sync point on is read again by jsonread, behind a made-up start that puts it in
// the same place (line, column, open containers), so the error is jsonread's to the letter.
#include <algorithm>
#include <deque>
#include <new>
#include <nlohmann/json.hpp>

#include "lib/jsonread/jsonread.h"
#include "lib/jsonscan/handoff.h"
#include "lib/jsonscan/scanner.h"

namespace vorlane::jsonscan {
namespace {

using detail::Scan;

// A sync point is moved on at most this far behind the reading, so what is kept stays small
// even when elements carry no text of their own.
constexpr uint64_t kMaxKeptBehind = 1u << 20;
// Elements handed over between sync candidates.
constexpr uint64_t kCandidateEvery = 64;

// Elements are read into items here and handed to a sink, or, with a handoff, only bounded
// here and read where they are written; a sync point then waits until every element before
// it is known to be good.
class ListReader {
 public:
  ListReader(std::string_view member, const ItemSink& sink) : member_(member), sink_(sink) {}
  ListReader(std::string_view member, Handoff& handoff)
      : member_(member), sink_(noSink_), handoff_(&handoff) {}

  Status Read(const PieceSource& next, bool* bodyFault) {
    bool final = false;
    size_t wanted = 0;  // more text is fetched until this much of it is unread
    for (;;) {
      if (buffer_.size() - at_ < wanted && !final) {
        compact();
        std::string_view piece = next();
        if (piece.empty()) {
          final = true;
        } else {
          buffer_.append(piece);
        }
        continue;
      }
      wanted = 0;
      Scan s = step(final);
      if (s == Scan::Done) {
        if (handoff_ && (sinkFailure_ || finished_)) return finish(next, final, false, bodyFault);
        if (sinkFailure_) {
          *bodyFault = false;
          return std::move(sinkStatus_);
        }
        if (finished_) return Ok();
        continue;
      }
      if (s == Scan::More && !final) {
        // Retried once the pending text has doubled, so a long step costs linear time.
        wanted = 2 * (buffer_.size() - at_) + 1;
        continue;
      }
      if (handoff_) return finish(next, final, true, bodyFault);
      *bodyFault = true;
      return replay(next, final);
    }
  }

 private:
  enum class State { Begin, ObjectFirst, ObjectNext, ListFirst, ListNext, AfterDocument };

  struct Place {
    uint64_t offset = 0;  // in the whole document
    uint64_t lines = 0;
    uint64_t lineStart = 0;
  };
  // A sync point just before an element that holds text, usable once the element and every
  // one before it are known to be good: read again from there, jsonread has read that text
  // last, as it would have from the start.
  struct Candidate {
    uint64_t element;
    Place place;
  };

  // The handoff's outcome, then the reading's: the first failure in the text's order.
  Status finish(const PieceSource& next, bool final, bool textFault, bool* bodyFault) {
    Status written = handoff_->Finish();
    if (!written) {
      std::optional<uint64_t> bad = handoff_->BadElement();
      if (!bad) {
        *bodyFault = false;
        return written;
      }
      syncBefore(*bad);
    } else if (!textFault) {
      return Ok();
    } else {
      syncBefore(UINT64_MAX);
    }
    *bodyFault = true;
    return replay(next, final);
  }

  // Moves the sync point to the last candidate whose element comes before `unknown`: the
  // elements before that one are known to be good.
  void syncBefore(uint64_t unknown) {
    while (!candidates_.empty() && candidates_.front().element < unknown) {
      sync_ = candidates_.front().place;
      syncInList_ = true;
      candidates_.pop_front();
    }
  }

  uint64_t offsetOf(const char* p) const {
    return base_ + static_cast<uint64_t>(p - buffer_.data());
  }

  // One step from at_; on Done at_ is past it.
  Scan step(bool final) {
    const char* p = buffer_.data() + at_;
    const char* end = buffer_.data() + buffer_.size();
    scan_.SetBase(buffer_.data(), base_);
    scan_.final = final;
    const Place before{offsetOf(p), scan_.lines, scan_.lineStart};
    Scan s = stepAt(p, end, final, before);
    if (s == Scan::Done) {
      at_ = static_cast<size_t>(p - buffer_.data());
    } else {
      scan_.lines = before.lines;
      scan_.lineStart = before.lineStart;
    }
    return s;
  }

  Scan stepAt(const char*& p, const char* end, bool final, const Place& before) {
    if (state_ == State::Begin && before.offset == 0 && p < end &&
        static_cast<unsigned char>(*p) == 0xEF) {
      Scan s = detail::Scanner::Literal(p, end, "\xEF\xBB\xBF");
      if (s != Scan::Done) return s;
    }
    p = scan_.Space(p, end);
    if (p == end) {
      if (state_ == State::AfterDocument && final) {
        finished_ = true;
        return Scan::Done;
      }
      return Scan::More;
    }
    switch (state_) {
      case State::Begin:
        if (*p == '{') {
          ++p;
          state_ = State::ObjectFirst;
          return Scan::Done;
        }
        if (*p != 'n') return Scan::Bad;
        if (Scan s = detail::Scanner::Literal(p, end, "null"); s != Scan::Done) return s;
        state_ = State::AfterDocument;
        return Scan::Done;
      case State::ObjectFirst:
        if (*p == '}') return closeDocument(p);
        return memberAt(p, end);
      case State::ObjectNext:
        if (*p == '}') return closeDocument(p);
        if (*p != ',') return Scan::Bad;
        p = scan_.Space(p + 1, end);
        if (p == end) return Scan::More;
        return memberAt(p, end);
      case State::ListFirst:
        if (*p == ']') return closeList(p);
        return element(p, end, before);
      case State::ListNext:
        if (*p == ']') return closeList(p);
        if (*p != ',') return Scan::Bad;
        return element(++p, end, before);
      case State::AfterDocument:
        // A NUL ends the text for the tree reader too; what follows is never read.
        if (*p != '\0') return Scan::Bad;
        finished_ = true;
        return Scan::Done;
    }
    return Scan::Bad;
  }

  Scan closeDocument(const char*& p) {
    ++p;
    state_ = State::AfterDocument;
    return Scan::Done;
  }

  Scan closeList(const char*& p) {
    ++p;
    state_ = State::ObjectNext;
    return Scan::Done;
  }

  // A member of the document: the list, null, or anything else, read and dropped.
  Scan memberAt(const char*& p, const char* end) {
    if (*p != '"') return Scan::Bad;
    other_.Clear();
    Scan s = scan_.String(p, end, other_);
    if (s != Scan::Done) return s;
    const bool isList = other_.Text(other_.tokens[0]) == member_;
    p = scan_.Space(p, end);
    if (p == end) return Scan::More;
    if (*p != ':') return Scan::Bad;
    p = scan_.Space(p + 1, end);
    if (p == end) return Scan::More;
    if (!isList) {
      other_.Clear();
      s = scan_.Value(p, end, 1, other_);
      if (s == Scan::Done) state_ = State::ObjectNext;
      return s;
    }
    if (*p == '[') {
      ++p;
      state_ = State::ListFirst;
      return Scan::Done;
    }
    if (*p != 'n') return Scan::Bad;
    s = detail::Scanner::Literal(p, end, "null");
    if (s == Scan::Done) state_ = State::ObjectNext;
    return s;
  }

  Scan element(const char*& p, const char* end, const Place& before) {
    if (handoff_) return bound(p, end, before);
    item_.Clear();
    Scan s = scan_.Value(p, end, 2, item_);
    if (s != Scan::Done) return s;
    // Read again from just before an element holding text, jsonread quotes the same
    // last-read text in its errors as it would have from the start.
    if (state_ == State::ListNext &&
        (item_.hasText || before.offset - sync_.offset > kMaxKeptBehind)) {
      sync_ = before;
      syncInList_ = true;
    }
    state_ = State::ListNext;
    sinkStatus_ = sink_(item_);
    sinkFailure_ = !sinkStatus_.has_value();
    return Scan::Done;
  }

  // The element's text handed over, to be read where it is written; the elements after it
  // that are whole in the buffer go in the same step, and one that is not is left to the next.
  Scan bound(const char*& p, const char* end, const Place& before) {
    Scan s = boundOne(p, end, before);
    if (s != Scan::Done) return s;
    while (!sinkFailure_) {
      const Place next{offsetOf(p), scan_.lines, scan_.lineStart};
      const char* q = scan_.Space(p, end);
      if (q == end || *q != ',' || boundOne(++q, end, next) != Scan::Done) {
        scan_.lines = next.lines;
        scan_.lineStart = next.lineStart;
        break;
      }
      p = q;
    }
    return Scan::Done;
  }

  Scan boundOne(const char*& p, const char* end, const Place& before) {
    p = scan_.Space(p, end);
    if (p == end) return Scan::More;
    const char* start = p;
    bool hasText = false;
    Scan s = scan_.Bound(p, end, hasText);
    if (s != Scan::Done) return s;
    // One candidate in a run of elements is enough: an error reads them again from there.
    if (state_ == State::ListNext &&
        ((hasText && pushed_ >= nextCandidate_) || before.offset - candidate_ > kMaxKeptBehind)) {
      candidates_.push_back({pushed_, before});
      candidate_ = before.offset;
      nextCandidate_ = pushed_ + kCandidateEvery;
    }
    state_ = State::ListNext;
    ++pushed_;
    sinkStatus_ = handoff_->Push(std::string_view(start, static_cast<size_t>(p - start)));
    sinkFailure_ = !sinkStatus_.has_value();
    return Scan::Done;
  }

  // Drops what neither the next step nor a replay can need, once that is at least half the
  // buffer: what is kept behind a handoff's sync point may be megabytes, moved at most once
  // for as much read.
  void compact() {
    if (handoff_) syncBefore(handoff_->Settled());
    uint64_t keepFrom = std::min<uint64_t>(sync_.offset, offsetOf(buffer_.data() + at_));
    size_t drop = static_cast<size_t>(keepFrom - base_);
    if (drop == 0 || drop < buffer_.size() - drop) return;
    buffer_.erase(0, drop);
    base_ += drop;
    at_ -= drop;
  }

  // jsonread's reading of the kept text, placed as it stands in the document, and of the
  // pieces still to come: it may need more of the text than was read here to see the fault
  // (the rest of a token, the end of a scalar that is in the wrong place).
  Status replay(const PieceSource& rest, bool final) {
    std::string start;
    if (syncInList_) {
      // Inside the document and the list, just after an element.
      start = "{\"" + std::string(member_) + "\":[0";
      uint64_t column = sync_.offset - sync_.lineStart;
      if (sync_.lines > 0) {
        start.append(sync_.lines, '\n');
        start.append(column, ' ');
      } else if (column > start.size()) {
        start.append(column - start.size(), ' ');
      }
    }
    std::string_view kept(buffer_.data() + (sync_.offset - base_),
                          buffer_.size() - (sync_.offset - base_));
    std::string_view parts[] = {start, kept};
    size_t part = 0;
    const jsonread::PieceSource next = [&]() -> std::string_view {
      while (part < 2) {
        std::string_view piece = parts[part++];
        if (!piece.empty()) return piece;
      }
      if (final) return {};
      std::string_view piece = rest();
      final = piece.empty();
      return piece;
    };
    Status again =
        jsonread::ForEachElement(next, member_, [](nlohmann::json&&) -> Status { return Ok(); });
    if (!again) return again;
    return Fail("parse error: the text cannot be read as JSON");
  }

  std::string_view member_;
  const ItemSink& sink_;
  detail::Scanner scan_;
  std::string buffer_;
  uint64_t base_ = 0;  // where buffer_ starts in the document
  size_t at_ = 0;      // the next step starts here in buffer_
  State state_ = State::Begin;
  Place sync_;
  bool syncInList_ = false;
  Item item_, other_;
  static inline const ItemSink noSink_;
  Handoff* handoff_ = nullptr;
  std::deque<Candidate> candidates_;
  uint64_t candidate_ = 0;  // the offset of the last candidate
  uint64_t nextCandidate_ = 0;
  uint64_t pushed_ = 0;
  Status sinkStatus_ = Ok();
  bool sinkFailure_ = false;
  bool finished_ = false;
};

}  // namespace

void Tokens::grow() {
  uint32_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
  auto data = std::make_unique<Token[]>(capacity);
  std::copy(data_.get(), data_.get() + size_, data.get());
  data_ = std::move(data);
  capacity_ = capacity;
}

void Tokens::Assign(const Tokens& other) {
  if (capacity_ < other.size_) {
    data_ = std::make_unique<Token[]>(other.size_);
    capacity_ = other.size_;
  }
  std::copy(other.data_.get(), other.data_.get() + other.size_, data_.get());
  size_ = other.size_;
}

namespace {

// The first eight bytes, big-endian and zero-padded: numbers in the keys' byte order.
uint64_t orderOf(std::string_view key) {
  uint64_t order = 0;
  size_t n = key.size() < 8 ? key.size() : 8;
  for (size_t i = 0; i < n; ++i)
    order |= uint64_t{static_cast<unsigned char>(key[i])} << (56 - 8 * i);
  return order;
}

// Byte order, as std::string compares; inline, since keys are short.
bool keyLess(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool memberLess(const Member& a, const Member& b) {
  if (a.order != b.order) return a.order < b.order;
  return keyLess(a.key, b.key);
}

}  // namespace

void SortedMembers(const Item& item, uint32_t i, std::vector<Member>& out) {
  const size_t first = out.size();
  const uint32_t end = item.tokens[i].end;
  for (uint32_t at = i + 1; at < end;) {
    std::string_view key = item.Text(item.tokens[at]);
    out.push_back({key, at + 1, item.tokens[at].simple, orderOf(key)});
    at = item.Skip(at + 1);
  }
  auto begin = out.begin() + static_cast<std::ptrdiff_t>(first);
  if (out.end() - begin > 32) {
    std::stable_sort(begin, out.end(), memberLess);
  } else {
    // Objects are small: an insertion sort, stable, with no buffer to allocate.
    for (auto it = begin + (begin != out.end()); it < out.end(); ++it) {
      Member m = *it;
      auto to = it;
      for (; to > begin && memberLess(m, *(to - 1)); --to) *to = *(to - 1);
      *to = m;
    }
  }
  // Of equal keys the last written wins.
  auto kept = begin;
  for (auto it = begin; it != out.end(); ++it) {
    if (it + 1 != out.end() && (it + 1)->key == it->key) continue;
    *kept++ = *it;
  }
  out.erase(kept, out.end());
}

Status ForEachItem(const PieceSource& next, std::string_view member, const ItemSink& onItem,
                   bool* bodyFault) {
  try {
    ListReader reader(member, onItem);
    return reader.Read(next, bodyFault);
  } catch (const std::bad_alloc&) {
    // An element that never ends (or a sink that cannot hold its text), as jsonread says it.
    *bodyFault = true;
    return Fail(jsonread::kOutOfMemory);
  }
}

Status WriteEachItem(const PieceSource& next, std::string_view member, Handoff& handoff,
                     bool* bodyFault) {
  try {
    ListReader reader(member, handoff);
    return reader.Read(next, bodyFault);
  } catch (const std::bad_alloc&) {
    (void)handoff.Finish();
    *bodyFault = true;
    return Fail(jsonread::kOutOfMemory);
  }
}

}  // namespace vorlane::jsonscan
