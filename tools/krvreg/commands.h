// The four krvreg commands. Each prints its result on `out`, or one line "krvreg: ..." on
// `err`, and returns the process's exit status (tools/cli/exit_codes.h): failure when the
// registry refused or the key or value does not exist.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace krvreg {

using Argument = std::optional<std::string>;

// KEY alone creates the key; with NAME and DATA it also sets the value, a string, or a
// REG_DWORD when `dword` (DATA in decimal or 0x hexadecimal).
int Add(const std::string& key, const Argument& name, const Argument& data, bool dword, std::ostream& out,
        std::ostream& err);
// NAME's data alone, or every value as NAME=DATA lines in name order. Strings print as UTF-8,
// numbers in decimal, other data as hexadecimal bytes.
int Query(const std::string& key, const Argument& name, std::ostream& out, std::ostream& err);
// The subkey names, one a line, in name order.
int List(const std::string& key, std::ostream& out, std::ostream& err);
// Removes the value NAME, or else the key itself (refused while it has subkeys).
int Delete(const std::string& key, const Argument& name, std::ostream& out, std::ostream& err);

}  // namespace krvreg
