// Names that came from outside (a path typed or globbed, a name stored in a
// file) printed in one of the lab's one-line messages: control characters
// would break the line or drive the terminal, so they are shown escaped.
#pragma once

#include <string>

// The text as it is, but with control characters (C0, DEL and C1) and bytes
// that are not UTF-8 written as \n, \t, \r or \xNN. Readable names, spaces
// and non-ASCII letters included, come out unchanged.
std::string PrintableName(const std::string& text);
