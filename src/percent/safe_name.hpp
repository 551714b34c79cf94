#pragma once
// Turning any user- or server-supplied file name into one safe file name.
//
// safe_name(text) -> text, never fails, never empty:
//   1. '"' '*' '/' ':' '<' '>' '?' '\' '|', U+0000..U+001F and U+007F..U+009F
//      become "_".
//   2. White space (Unicode) trimmed at both ends, leading "." removed, trimmed
//      again; repeated until nothing changes, so the result never begins with
//      a dot or white space.
//   3. The first 200 code points are kept.
//   4. Trailing "." and " " are removed.
//   5. Nothing left: "file".
//   6. When the part before the first "." (trailing white space removed) is,
//      ignoring ASCII case, CON, PRN, AUX, NUL, CONIN$, CONOUT$, or COM/LPT
//      followed by one of 1-9, U+00B9, U+00B2, U+00B3, "_" is put in front
//      (the result may then hold 201 code points).
//   Invalid UTF-8 in the input is read as U+FFFD.
#include <string>
#include <string_view>

namespace quilo::percent {

std::string safe_name(std::string_view name);

}  // namespace quilo::percent
