#pragma once
// Exception: the root of the program's exception hierarchy. Every failure inside the program
// travels as an Exception (or a class derived from it) carrying the text the user or the
// console sees.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};
