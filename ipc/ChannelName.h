#pragma once
// The name of one link between a plug-in run and its server: a decimal
// number drawn from the kernel's random source, part of every queue and
// buffer name of the link. Names that cannot be guessed keep another
// process from preparing objects under them.

#include <string>

namespace didora {

/// A new channel name: the decimal text of a random number 0..2^31 - 1
/// (getrandom). Throws std::runtime_error when no random bytes can be had.
std::string MakeChannelName();

/// True for 1 to 10 decimal digits (what MakeChannelName makes).
bool IsValidChannelName(const std::string& name);

} // namespace didora
