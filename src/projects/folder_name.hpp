#pragma once
// Folder names for companies and projects, made from what the user typed.
//
// folder_name(text) -> text
//   Keeps letters (Unicode Alphabetic), numeric characters (Nd, Nl, No), space,
//   "-" and "_"; every other character becomes a space. Runs of spaces collapse
//   to one, ends are trimmed, the first 60 characters are kept, and an empty
//   result becomes "Progetto". Case is kept.
#include <string>
#include <string_view>

namespace quilo::projects {

std::string folder_name(std::string_view text);

}  // namespace quilo::projects
