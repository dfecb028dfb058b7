// A regular expression (PCRE2 syntax, as the desktop program's) that a unit's reply is searched
// for. Bytes are compared as they are, as units send 8-bit text; `^` and `$` match at every line
// start and end, a line ending in LF, CR LF or a lone CR.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class ReplyPattern {
public:
    // nullopt with the reason (and the offset in `source`) when the pattern is not valid.
    static std::optional<ReplyPattern> Compile(std::string_view source, std::string& reason);

    // True when the pattern occurs anywhere in `reply`. A search that would take unbounded work
    // (catastrophic backtracking) counts as no match and sets `tooComplex`.
    bool Search(std::string_view reply, bool* tooComplex = nullptr) const;
    const std::string& Source() const { return m_source; }

private:
    struct Code;
    struct CodeFree {
        void operator()(Code* code) const;
    };
    ReplyPattern(std::string source, Code* code);

    std::string m_source;
    std::shared_ptr<Code> m_code;  // shared: the compiled pattern is only read
};
