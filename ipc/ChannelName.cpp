/*
 * Makes and checks the random parts of shared names: decimal channel names and tokens of letters
 * and digits. Both makers first take from a process-wide script that tests can fill, and draw
 * bytes from getrandom only when its list is empty. The checkers test length and character class
 * alone; scripted entries are handed out as they stand, without passing through them.
 */
#include "ipc/ChannelName.h"

#include <cerrno>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <sys/random.h>

namespace didora {

namespace {

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes on
// from got until the buffer is full. Other errors throw with what as the text.
void RandomBytes(void* out, size_t size, const char* what)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::getrandom(static_cast<char*>(out) + got, size - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(what);
        }
        got += static_cast<size_t>(n);
    }
}

// Looks at the half-open range from..to. An empty range is false, which is what refuses an empty
// channel name or a missing counter.
bool IsDigits(const std::string& s, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

struct Script {
    std::mutex mutex;
    std::deque<std::string> channelNames;
    std::deque<std::string> tokens;
};

Script& TheScript()
{
    static Script script;
    return script;
}

bool Scripted(std::deque<std::string> Script::*list, std::string& out)
{
    Script& s = TheScript();
    std::lock_guard<std::mutex> lock(s.mutex);
    if ((s.*list).empty())
        return false;
    out = (s.*list).front();
    (s.*list).pop_front();
    return true;
}

bool IsTokenCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

void ScriptNamesForTesting(const std::vector<std::string>& channelNames, const std::vector<std::string>& tokens)
{
    Script& s = TheScript();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.channelNames.assign(channelNames.begin(), channelNames.end());
    s.tokens.assign(tokens.begin(), tokens.end());
}

std::string MakeChannelName()
{
    std::string scripted;
    if (Scripted(&Script::channelNames, scripted))
        return scripted;
    uint32_t value = 0;
    RandomBytes(&value, sizeof value, "No random numbers for a channel name");
    // Clearing the top bit keeps the number at 2147483647 or below, so its text never exceeds the
    // 10 digits IsValidChannelName allows.
    return std::to_string(value & 0x7fffffffu);
}

bool IsValidChannelName(const std::string& name)
{
    return name.size() <= 10 && IsDigits(name, 0, name.size());
}

std::string MakeNameToken()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string token;
    if (Scripted(&Script::tokens, token))
        return token;
    // Bytes of 248 and above are dropped, so one batch of 16 may yield too few letters and another
    // is drawn.
    while (token.size() < kNameTokenLength) {
        uint8_t bytes[16];
        RandomBytes(bytes, sizeof bytes, "No random numbers for a shared name");
        for (uint8_t b : bytes) {
            // 248 = 4 x 62: the letters come out equally often.
            if (b < 248 && token.size() < kNameTokenLength)
                token.push_back(kLetters[b % 62]);
        }
    }
    return token;
}

bool IsNameToken(const std::string& token)
{
    if (token.size() != kNameTokenLength)
        return false;
    for (const char c : token) {
        if (!IsTokenCharacter(c))
            return false;
    }
    return true;
}

// The first underscore splits the tail, which works because a token cannot contain one. With
// counter, 12_x7Qa9Zk splits at 2 into the digits 12 and a token; without it the underscore must
// come first.
bool IsBufferNameTail(const std::string& tail, bool counter)
{
    const size_t underscore = tail.find('_');
    if (underscore == std::string::npos || !IsNameToken(tail.substr(underscore + 1)))
        return false;
    if (!counter)
        return underscore == 0;
    return underscore <= 10 && IsDigits(tail, 0, underscore);
}

} // namespace didora
