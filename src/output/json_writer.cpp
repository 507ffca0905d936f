#include "output/json_writer.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace linstab::output {

namespace {

// Nothing to escape or replace: printable ASCII without quote or backslash.
bool plain(std::string_view s) {
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

// `text` with `spaces` more blanks after each of its newlines (a JSON text
// has raw newlines only between its lines).
void append_indented(std::string& out, std::string_view text, std::size_t spaces) {
  for (std::size_t nl; (nl = text.find('\n')) != std::string_view::npos;) {
    out.append(text.data(), nl + 1);
    out.append(spaces, ' ');
    text.remove_prefix(nl + 1);
  }
  out += text;
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  if (plain(text)) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // Escapes and replacements exactly as the library writes them.
  out += nlohmann::ordered_json(std::string(text))
             .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  append_string(out_, name);
  out_ += ": ";
  after_key_ = true;
  return *this;
}

void JsonWriter::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (depth_ == 0) return;
  // The separator, the newline and the indentation in one piece.
  static constexpr std::string_view kBreak = ",\n                                                  ";
  const auto indent = static_cast<std::size_t>(2 * depth_);
  if (indent + 2 <= kBreak.size()) {
    out_.append(kBreak.substr(empty_ ? 1 : 0, indent + (empty_ ? 1 : 2)));
  } else {
    out_ += empty_ ? "\n" : ",\n";
    out_.append(indent, ' ');
  }
  empty_ = false;
}

void JsonWriter::open(char bracket) {
  separate();
  out_ += bracket;
  ++depth_;
  empty_ = true;
}

void JsonWriter::close(char bracket) {
  --depth_;
  if (!empty_) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(2 * depth_), ' ');
  }
  out_ += bracket;
  empty_ = false;  // the container just closed is a member of its own
}

void JsonWriter::value(double x) {
  if (!std::isfinite(x)) return null();
  separate();
  char buf[64];
  const char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, x);
  out_.append(buf, static_cast<std::size_t>(end - buf));
}

void JsonWriter::value(int i) {
  separate();
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, res.ptr);
}

void JsonWriter::value(std::uint64_t i) {
  separate();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, res.ptr);
}

void JsonWriter::value(std::string_view s) {
  separate();
  append_string(out_, s);
}

void JsonWriter::dumped(std::string_view text) {
  separate();
  append_indented(out_, text, static_cast<std::size_t>(2 * depth_));
}

}  // namespace linstab::output
