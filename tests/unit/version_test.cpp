// The version macros and constants agree, and the macros can be tested
// where only the preprocessor looks.
#include "textrt/version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#if !defined(TEXTRT_VERSION_MAJOR) || !defined(TEXTRT_VERSION_MINOR) || !defined(TEXTRT_VERSION_PATCH) || \
    !defined(TEXTRT_VERSION)
#error "the version macros are missing"
#endif

#if TEXTRT_VERSION >= 10300
// A missing macro stops the build at the #error, and the #if sets a flag by the preprocessor
// alone, which the test then compares with the same condition worked out by the compiler.
constexpr bool one_three_or_later = true;
#else
constexpr bool one_three_or_later = false;
#endif

TEST(Version, MacrosAndConstantsAgree) {
  EXPECT_EQ(TEXTRT_VERSION_MAJOR, textrt::version_major);
  EXPECT_EQ(TEXTRT_VERSION_MINOR, textrt::version_minor);
  EXPECT_EQ(TEXTRT_VERSION_PATCH, textrt::version_patch);
  EXPECT_EQ(std::string(textrt::version), std::to_string(TEXTRT_VERSION_MAJOR) + "." +
                                              std::to_string(TEXTRT_VERSION_MINOR) + "." +
                                              std::to_string(TEXTRT_VERSION_PATCH));
  // Minor and patch take two decimal digits each: 1.3.0 gives 10300, the bound tested above. The
  // order of versions holds only while both stay below 100.
  EXPECT_EQ(TEXTRT_VERSION, TEXTRT_VERSION_MAJOR * 10000 + TEXTRT_VERSION_MINOR * 100 + TEXTRT_VERSION_PATCH);
  EXPECT_EQ(one_three_or_later, TEXTRT_VERSION_MAJOR > 1 || (TEXTRT_VERSION_MAJOR == 1 && TEXTRT_VERSION_MINOR >= 3));
}

}  // namespace
