// The two update rules over a block's bytes, written apart from the writers
// so that a test's expected block comes from the rule and not from the code
// under test; the real layouts' table and the fuzzer both check against them.
// No GoogleTest here: the fuzzer includes it too.
#pragma once

#include <stddef.h>

#include <optional>
#include <string>
#include <vector>

// The strings, each with its NUL.
inline std::string joined(const std::vector<std::string> &strings) {
    std::string bytes;
    for (const std::string &s : strings)
        bytes += s + '\0';
    return bytes;
}

// The index of the first string that begins with the key; the size when none does.
inline size_t first_with_key(const std::vector<std::string> &strings, const std::string &key) {
    size_t i = 0;
    while (i < strings.size() && strings[i].compare(0, key.size(), key) != 0)
        ++i;
    return i;
}

// What follows the closing empty string at `end`: a count word of 0, or of 1
// and a name whose NUL lies inside the block; nothing for any other count,
// a word that the block's end cuts off or a name that runs past it.
inline std::optional<std::string> valid_tail(const std::string &block, size_t end) {
    size_t count = end + 1;
    if (count + 2 > block.size()) return std::nullopt;
    unsigned word = static_cast<unsigned char>(block[count]) |
                    static_cast<unsigned char>(block[count + 1]) << 8;
    if (word == 0) return block.substr(count, 2);
    size_t name_end = block.find('\0', count + 2);
    if (word != 1 || name_end == std::string::npos) return std::nullopt;
    return block.substr(count, name_end + 1 - count);
}

// The tail an update carries after its new closing string: the old one when
// it is valid, else a count of 0.
inline std::string carried_tail(const std::string &block, size_t end) {
    return valid_tail(block, end).value_or(std::string(2, '\0'));
}

// What a rule makes of a block: its bytes, the strings it then holds and
// whether the entry went in.
struct EnvRuleResult {
    std::string block;
    std::vector<std::string> strings;
    bool fits;
};

// The parent rule: the first entry of the key is replaced where it stands, or
// the entry follows the last string; then the closing empty string and the
// tail. Those bytes are written from offset 0 when they fit the block (a
// block without strings wants one byte more); the rest keeps its bytes.
inline EnvRuleResult parent_rule(const std::string &block, const std::vector<std::string> &strings,
                                 const std::string &entry, const std::string &key) {
    std::string tail = carried_tail(block, joined(strings).size());
    std::vector<std::string> after = strings;
    size_t i = first_with_key(after, key);
    if (i == after.size())
        after.push_back(entry);
    else
        after[i] = entry;
    std::string written = joined(after) + '\0' + tail;
    if (written.size() + (strings.empty() ? 1 : 0) > block.size()) return {block, strings, false};
    std::string bytes = block;
    bytes.replace(0, written.size(), written);
    return {bytes, after, true};
}

// The root rule: the first entry of the key comes out and all after it, the
// tail too, moves down; the entry takes its place when both have the same
// length, else follows the last string, when it fits with its NUL, the
// closing empty string and the tail. Then the whole block is written, zeros
// after the tail; when the entry does not fit, nothing is.
inline EnvRuleResult root_rule(const std::string &block, const std::vector<std::string> &strings,
                               const std::string &entry, const std::string &key) {
    std::string tail = carried_tail(block, joined(strings).size());
    std::vector<std::string> after = strings;
    size_t i = first_with_key(after, key);
    bool same_length = i < after.size() && after[i].size() == entry.size();
    if (i < after.size()) after.erase(after.begin() + static_cast<std::ptrdiff_t>(i));
    if (joined(after).size() + entry.size() + 1 + 1 + tail.size() > block.size())
        return {block, strings, false};
    after.insert(same_length ? after.begin() + static_cast<std::ptrdiff_t>(i) : after.end(), entry);
    std::string written = joined(after) + '\0' + tail;
    written.resize(block.size(), '\0');
    return {written, after, true};
}

// Where COMSPEC's value lies in the strings: its offset, or npos.
inline size_t comspec_value_offset(const std::vector<std::string> &strings) {
    size_t at = 0;
    for (const std::string &s : strings) {
        if (s.compare(0, 8, "COMSPEC=") == 0) return at + 8;
        at += s.size() + 1;
    }
    return std::string::npos;
}

// Whether an update of the key must have left COMSPEC's value where it was:
// unless it changed the length of a string before COMSPEC, or (`moves_itself`,
// the root update) of COMSPEC itself, which then goes to the end.
inline bool keeps_comspec(const std::vector<std::string> &strings, const std::string &entry,
                          const std::string &key, bool moves_itself) {
    size_t comspec = first_with_key(strings, "COMSPEC=");
    size_t i = first_with_key(strings, key);
    if (comspec == strings.size() || i == strings.size()) return true;
    bool before = moves_itself ? i <= comspec : i < comspec;
    return !before || strings[i].size() == entry.size();
}
