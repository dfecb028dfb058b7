/*
 * Compiles a pattern once and searches replies with it, holding the result behind a shared pointer
 * that frees it with the last copy. Compile reports a bad pattern through `reason`; Search puts a
 * limit on the matching work and tells "no match" from "gave up" through `tooComplex`.
 */
#include "runs/ReplyPattern.h"

// pcre2.h needs the width before it is included, to map its generic names to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

struct ReplyPattern::Code {
    pcre2_code* code;
};

namespace {

// Enough for any reply a listing command gives; a pattern past it backtracks without end.
constexpr std::uint32_t kMatchLimit = 10'000'000;

std::string ErrorText(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0) return "not a valid pattern";
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

}  // namespace

void ReplyPattern::CodeFree::operator()(Code* code) const {
    pcre2_code_free(code->code);
    delete code;
}

ReplyPattern::ReplyPattern(std::string source, Code* code)
    : m_source(std::move(source)), m_code(code, CodeFree{}) {}

std::optional<ReplyPattern> ReplyPattern::Compile(std::string_view source, std::string& reason) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    if (context == nullptr) {
        reason = "no memory for the pattern";
        return std::nullopt;
    }
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_UTF is not among the options, so each byte counts as one character and 0xE9 in a
    // Latin-1 reply is matched as it stands.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                     PCRE2_MULTILINE, &error, &offset, context);
    pcre2_compile_context_free(context);
    if (code == nullptr) {
        reason = ErrorText(error) + " at offset " + std::to_string(offset);
        return std::nullopt;
    }
    return ReplyPattern(std::string(source), new Code{code});
}

bool ReplyPattern::Search(std::string_view reply, bool* tooComplex) const {
    if (tooComplex != nullptr) *tooComplex = false;
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(m_code->code, nullptr);
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    // Either may be null here; the free functions accept null, and running out of memory counts as
    // a search that gave up.
    if (match == nullptr || context == nullptr) {
        pcre2_match_data_free(match);
        pcre2_match_context_free(context);
        if (tooComplex != nullptr) *tooComplex = true;
        return false;
    }
    pcre2_set_match_limit(context, kMatchLimit);
    const int result = pcre2_match(m_code->code, reinterpret_cast<PCRE2_SPTR>(reply.data()),
                                   reply.size(), 0, 0, match, context);
    pcre2_match_data_free(match);
    pcre2_match_context_free(context);
    if (result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT ||
        result == PCRE2_ERROR_HEAPLIMIT || result == PCRE2_ERROR_NOMEMORY) {
        if (tooComplex != nullptr) *tooComplex = true;
        return false;
    }
    // A match is never negative, while PCRE2_ERROR_NOMATCH and the remaining errors are.
    return result >= 0;
}
