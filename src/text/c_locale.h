#pragma once

#include <locale.h>

namespace velmora::text {

// Numbers in the engine's texts (log lines, point files) are always written and read with a '.':
// for the length of the scope this thread formats and parses in the C locale, whatever locale the
// process set (a JVM sets the user's).
class CLocaleScope {
 public:
  CLocaleScope() : previous_(uselocale(cLocale())) {}
  ~CLocaleScope() { uselocale(previous_); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  static locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
  }
  locale_t previous_;
};

}  // namespace velmora::text
