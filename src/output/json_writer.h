// A streaming JSON writer: appends indented JSON text straight to one
// string, character for character as the JSON library's dump(2) prints the
// same document (two-space indentation, "name": value, empty containers as
// {} and [], numbers in the shortest form that reads back to the same
// double, text not UTF-8 shown as U+FFFD), without building the document in
// memory first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace linstab::output {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // The name of the next member of the open object; its value follows.
  JsonWriter& key(std::string_view name);

  void value(double x);  // null when not finite
  void value(const std::optional<double>& x) { x ? value(*x) : null(); }
  void value(int i);
  void value(std::uint64_t i);
  void value(bool b) { item(b ? "true" : "false"); }
  void value(std::string_view s);
  void value(const char* s) { value(std::string_view(s)); }
  void value(const std::string& s) { value(std::string_view(s)); }
  void null() { item("null"); }
  // A value already printed with dump(2) (as at the top level), indented to
  // where it goes.
  void dumped(std::string_view text);

 private:
  void separate();  // the separator and indentation before a value or a name
  void item(std::string_view text) {
    separate();
    out_ += text;
  }
  void open(char bracket);
  void close(char bracket);

  std::string& out_;
  int depth_ = 0;          // open containers
  bool empty_ = true;      // the innermost open container has nothing in it yet
  bool after_key_ = false; // a name was written: its value comes next, on its line
};

// `text` (a JSON string literal's contents) as the JSON library writes it,
// quotes included.
void append_string(std::string& out, std::string_view text);

}  // namespace linstab::output
