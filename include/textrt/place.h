// The place of a call in the program's source: the file, the line and the
// column, taken where a call with a defaulted Place argument is written.
// Made with the compiler's built-ins where it has them all (clang), so that
// the headers need no std::source_location, which clang 14 on libstdc++ 12
// lacks. Sixteen bytes under every compiler, so that it is passed in two
// registers and a program built with one compiler links with a library
// built with another. Every public header includes this one first: below
// C++20 it stops the compilation with one clear error.
#pragma once

#if __cplusplus < 202002L
#error "textrt needs C++20: compile with -std=c++20 (CMake: target_compile_features(PROGRAM PRIVATE cxx_std_20))"
#endif

#include <cstdint>

// clang has a built-in for every part of a place; gcc's std::source_location
// gives them there.
#if defined(__has_builtin)
#if __has_builtin(__builtin_COLUMN)
#define TEXTRT_PLACE_FROM_BUILTINS 1
#endif
#endif
#if !defined(TEXTRT_PLACE_FROM_BUILTINS) && __cplusplus >= 202002L
#include <source_location>
#endif

namespace textrt {

class Place {
 public:
  // The place of the call this is written in, or, as a default argument,
  // of the call the argument belongs to.
#ifdef TEXTRT_PLACE_FROM_BUILTINS
  static constexpr Place current(const char* file = __builtin_FILE(), std::uint_least32_t line = __builtin_LINE(),
                                 std::uint_least32_t column = __builtin_COLUMN()) noexcept {
    return Place(file, line, column);
  }
#elif __cplusplus >= 202002L
  static constexpr Place current(std::source_location at = std::source_location::current()) noexcept {
    return Place(at.file_name(), at.line(), at.column());
  }
#else
  // Below C++20 only so far that the one error above is the only one.
  static constexpr Place current(const char* file = __builtin_FILE(), std::uint_least32_t line = __builtin_LINE()) noexcept {
    return Place(file, line, 0);
  }
#endif
  constexpr Place() noexcept = default;

  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return column_; }
  // The function is no longer kept (a place of sixteen bytes has no room
  // for it): the empty text.
  [[deprecated("textrt 1.3: a Place keeps the file, the line and the column alone")]]
  constexpr const char* function_name() const noexcept { return ""; }

 private:
  constexpr Place(const char* file, std::uint_least32_t line, std::uint_least32_t column) noexcept
      : file_(file), line_(line), column_(column) {}

  const char* file_ = "";
  std::uint_least32_t line_ = 0;
  std::uint_least32_t column_ = 0;
};

#if __cplusplus >= 202002L
static_assert(sizeof(Place) == 16 || sizeof(void*) != 8, "a Place is sixteen bytes on a 64-bit system");
#endif

}  // namespace textrt
