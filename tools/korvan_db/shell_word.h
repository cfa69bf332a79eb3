// The commands that korvan-db prints for an operator to paste into a shell
// (the remedies of korvan-db check): each word that the tool did not write
// itself, a client's name or a path, is written so that a POSIX shell reads
// it back as it is and runs nothing of it.
#pragma once

#include <string>
#include <string_view>

namespace korvan_db {

// The word as it is when it holds only letters, digits and _ - . / : , + = @ %
// (which no shell reads as anything but themselves), so that plain names and
// paths print as they always have; otherwise in single quotes, each ' in it
// written '\'' (the empty word as ''). A text shown as Shown writes it is
// quoted as shown: a name whose bytes were escaped comes back escaped.
std::string ShellWord(std::string_view word);

}  // namespace korvan_db
