// Texts the program was given (a file name, an option, TERM), quoted for a
// message on the terminal: shown, never obeyed.
#pragma once

#include <string>
#include <string_view>

namespace talven {

// `text` in single quotes, as the GNU tools quote in their messages: the
// characters the locale can print stay as they are; a backslash, the control
// characters (an escape sequence among them) and bytes that are no printable
// character come out as C escapes: \\, \a, \b, \t, \n, \v, \f, \r, or three
// octal digits ('\033' for ESC).
std::string Quoted(std::string_view text);

// The same without the quotes, for the FILE:LINE form that editors and other
// tools read, where quotes would be taken as part of the name.
std::string Escaped(std::string_view text);

}  // namespace talven
