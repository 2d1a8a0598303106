#pragma once
// The parts of shared names that cannot be guessed. /dev/shm is listed and
// written by every user, so a name another user can foresee is a name that
// user can take first. Every name of the link holds a part drawn from the
// kernel's random source:
//   - the channel name: a random decimal number, part of the plug-in's
//     channel name (and, on the server's command line, of every name of the
//     link); secret until the plug-in's channel exists;
//   - a token: 7 random letters and digits ending every other name (the
//     server's channel, every buffer), so that seeing one name of the link
//     tells nothing of the next. Tokens travel only in messages of channels
//     already made.
// A creator whose name is taken (SharedNameTaken) tries again with another.

#include <string>
#include <vector>

namespace didora {

/// A new channel name: the decimal text of a random number 0..2^31 - 1
/// (getrandom). Throws std::runtime_error when no random bytes can be had.
std::string MakeChannelName();

/// True for 1 to 10 decimal digits (what MakeChannelName makes).
bool IsValidChannelName(const std::string& name);

/// Letters of a name token.
constexpr size_t kNameTokenLength = 7;
/// A new token of kNameTokenLength letters and digits (getrandom; about 41
/// bits). Throws std::runtime_error when no random bytes can be had.
std::string MakeNameToken();
/// True for kNameTokenLength letters and digits.
bool IsNameToken(const std::string& token);

/// How many names a creator tries before it gives up.
constexpr int kNameAttempts = 16;

/// The next channel names and tokens to hand out, before random ones again
/// (tests of what a creator does when a name is taken).
void ScriptNamesForTesting(const std::vector<std::string>& channelNames, const std::vector<std::string>& tokens);

/// True for what follows the prefix and suffix of a buffer owner's name
/// (IPCMemoryBuffer): the counter's 1 to 10 digits when `counter`, then "_"
/// and a token.
bool IsBufferNameTail(const std::string& tail, bool counter);

} // namespace didora
