#include <langinfo.h>
#include <locale.h>

#include <string_view>

#include "calc/paste_line.h"

namespace talven {

NumberMarks NumberMarksOf(const char* name) {
  NumberMarks marks;
  const locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return marks;
  const std::string_view point = nl_langinfo_l(RADIXCHAR, locale);
  const std::string_view group = nl_langinfo_l(THOUSEP, locale);
  if (point == ",") marks.decimal = ',';
  // A space, a no-break space or a narrow no-break space (fr_FR, sv_SE, ...).
  marks.spaceGroups = group == " " || group == "\u00a0" || group == "\u202f";
  freelocale(locale);
  return marks;
}

}  // namespace talven
