// The parts of the transport that every implementation shares: header look-up,
// the process-wide trace and its masking.
#include "platform/http/http_trace.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>

#include "platform/memory/memory.h"

namespace hr {
namespace {

// One lock guards both slots below. As function-local statics, the lock and the slots are built on
// first use, so a call made while other globals are still being constructed finds them ready.
std::mutex& TraceMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const HttpTrace>& TraceSlot() {
  static std::shared_ptr<const HttpTrace> slot;
  return slot;
}

std::function<void()>& ClearTextSlot() {
  static std::function<void()> slot;
  return slot;
}

}  // namespace

// Expects a length of zero or more; a negative one would turn into a huge unsigned value. A failed
// allocation becomes an ETransportError, so a length that cannot be held ends the exchange like
// any other transport error.
void ReserveAnnouncedBody(std::string& body, int64_t length) {
  const auto refused = [length] {
    return ETransportError(
        "the answer announces " + std::to_string(length) + " bytes, more than this process can hold", false);
  };
  // Checked before the length is cut to a size, which a 32-bit build would wrap.
  if (static_cast<uint64_t>(length) > body.max_size()) throw refused();
  try {
    ReserveLarge(body, static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    throw refused();
  } catch (const std::length_error&) {
    throw refused();
  }
}

// Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61), which folds ASCII letters without consulting
// the locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20);
         });
}

std::string_view TrimHeaderBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The end also loses CR and LF, because header lines are passed in with their line end. The
  // result is a view into the caller's text.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::string MaskElements(std::string_view text, const std::vector<std::string>& names) {
  if (names.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    const size_t lt = text.find('<', pos);
    const size_t name_end = lt == text.npos ? lt : text.find_first_of(" \t\r\n/>", lt + 1);
    const size_t gt = name_end == text.npos ? name_end : text.find('>', name_end);
    // The searches above hand npos on, so this one test covers a missing '<', name end or '>'.
    if (gt == text.npos) break;
    const std::string_view qname = text.substr(lt + 1, name_end - lt - 1);
    // Without a prefix, find gives npos and npos + 1 wraps to 0, so the whole name is taken;
    // p:pasword gives pasword.
    const std::string_view local = qname.substr(qname.find(':') + 1);
    // In a closing tag the name search stops at the slash right after '<', leaving qname empty.
    const bool opens = text[gt - 1] != '/' && !qname.empty() && qname[0] != '/';
    out.append(text, pos, gt + 1 - pos);
    pos = gt + 1;
    if (opens && std::find(names.begin(), names.end(), local) != names.end()) {
      out += "***";
      const size_t close = text.find("</" + std::string(qname), pos);
      if (close == text.npos) return out;  // cut short: keep the rest masked
      // The next round starts at the closing tag and copies it.
      pos = close;
    }
  }
  out.append(text, pos);
  return out;
}

std::string MaskAuthorization(std::string_view head) {
  std::string out;
  out.reserve(head.size());
  while (!head.empty()) {
    size_t eol = head.find('\n');
    eol = eol == head.npos ? head.size() : eol + 1;
    std::string_view line = head.substr(0, eol);
    head.remove_prefix(eol);
    const size_t colon = line.find(':');
    if (colon != line.npos && (EqualsIgnoreCase(line.substr(0, colon), "authorization") ||
                               EqualsIgnoreCase(line.substr(0, colon), "proxy-authorization"))) {
      out.append(line, 0, colon);
      out += ": ***";
      // The line end is kept as it was, so the lines after a masked one stay separate.
      out += line.ends_with("\r\n") ? "\r\n" : line.ends_with('\n') ? "\n" : "";
    } else {
      out += line;
    }
  }
  return out;
}

std::string MaskUrlCredentials(std::string_view text) {
  std::string out;
  size_t pos = 0;
  for (size_t scheme = text.find("://"); scheme != text.npos; scheme = text.find("://", scheme + 3)) {
    const size_t start = scheme + 3;
    const size_t end = std::min(text.find_first_of("/?#<>\"' \t\r\n", start), text.size());
    // The last '@' before the host ends counts, so in u:p@w@h all of u:p@w is masked. An '@' in a
    // path or query lies beyond end and is left alone.
    const size_t at = text.substr(start, end - start).rfind('@');
    if (at == text.npos) continue;
    out.append(text, pos, start - pos);
    out += "***";
    pos = start + at;
  }
  out.append(text, pos);
  return out;
}

void WriteTraceEntry(const HttpTrace& trace, std::string_view title, std::string_view head,
                     std::string_view body) {
  if (!trace.write) return;
  std::string entry(title);
  entry += '\n';
  entry += MaskAuthorization(head);
  if (!head.empty() && !head.ends_with('\n')) entry += '\n';
  entry += MaskElements(body, trace.masked_elements);
  if (!body.empty()) entry += '\n';
  // URLs are masked over the finished entry, which covers the title, the headers and the body
  // alike.
  trace.write(MaskUrlCredentials(entry));
}

std::string_view HttpResponse::Header(std::string_view name) const {
  for (const HttpHeader& h : headers)
    if (EqualsIgnoreCase(h.name, name)) return h.value;
  return {};
}

void SetHttpTrace(std::shared_ptr<const HttpTrace> trace) {
  std::lock_guard lock(TraceMutex());
  TraceSlot() = std::move(trace);
}

// Returns shared ownership, so a trace that is replaced during an exchange lives on until its
// holder lets go.
std::shared_ptr<const HttpTrace> CurrentHttpTrace() {
  std::lock_guard lock(TraceMutex());
  return TraceSlot();
}

void SetClearTextPasswordHandler(std::function<void()> handler) {
  std::lock_guard lock(TraceMutex());
  ClearTextSlot() = std::move(handler);
}

void ReportBasicCredentialsSent(std::string_view url) {
  if (url.size() < 7 || !EqualsIgnoreCase(url.substr(0, 7), "http://")) return;
  std::function<void()> handler;
  {
    std::lock_guard lock(TraceMutex());
    // Copied under the lock but called outside it, so the handler may itself call
    // SetClearTextPasswordHandler without a deadlock.
    handler = ClearTextSlot();
  }
  if (handler) handler();
}

}  // namespace hr
