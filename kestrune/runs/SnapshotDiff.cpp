#include "runs/SnapshotDiff.h"

#include <algorithm>
#include <dtl/dtl.hpp>

namespace {

struct Kept {
    std::vector<std::string_view> text;
    std::vector<std::size_t> line;  // its place in the file, from 1
};

Kept KeptLines(const std::vector<std::string>& lines, const std::vector<ReplyPattern>& ignore) {
    Kept kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool ignored = std::any_of(ignore.begin(), ignore.end(),
                                         [&](const ReplyPattern& p) { return p.Search(lines[i]); });
        if (ignored) continue;
        kept.text.push_back(lines[i]);
        kept.line.push_back(i + 1);
    }
    return kept;
}

struct Edit {
    char kind;          // ' ', '-' or '+'
    std::size_t index;  // into the kept lines of its side (of the old side for ' ')
    std::size_t after;  // for ' ': into the new side's kept lines
};

std::string Range(const Kept& side, std::size_t first, std::size_t count, std::size_t before) {
    // A side with no line in the hunk is named by the line before it, as diff does.
    const std::size_t start =
        count > 0 ? side.line[first] : (before == 0 ? 0 : side.line[before - 1]);
    // A count of one is left out, as diff does.
    return std::to_string(start) + (count == 1 ? "" : "," + std::to_string(count));
}

}  // namespace

std::string SnapshotDiff(const SnapshotSide& before, const SnapshotSide& after,
                         const std::vector<ReplyPattern>& ignore, std::size_t context) {
    const Kept a = KeptLines(*before.lines, ignore);
    const Kept b = KeptLines(*after.lines, ignore);
    if (a.text == b.text) return {};

    // Deletions before additions in each change, as diff shows them.
    dtl::Diff<std::string_view> diff(a.text, b.text, true);
    diff.onHuge();
    diff.compose();
    std::vector<Edit> edits;
    for (const auto& [text, info] : diff.getSes().getSequence()) {
        switch (info.type) {
            case dtl::SES_COMMON:
                edits.push_back({' ', static_cast<std::size_t>(info.beforeIdx - 1),
                                 static_cast<std::size_t>(info.afterIdx - 1)});
                break;
            case dtl::SES_DELETE:
                edits.push_back({'-', static_cast<std::size_t>(info.beforeIdx - 1), 0});
                break;
            case dtl::SES_ADD:
                edits.push_back({'+', static_cast<std::size_t>(info.afterIdx - 1), 0});
                break;
        }
    }

    std::string text =
        "--- " + std::string(before.label) + "\n+++ " + std::string(after.label) + "\n";
    // Kept lines of each side that come before edit i.
    std::vector<std::size_t> aBefore(edits.size() + 1, 0);
    std::vector<std::size_t> bBefore(edits.size() + 1, 0);
    for (std::size_t i = 0; i < edits.size(); ++i) {
        aBefore[i + 1] = aBefore[i] + (edits[i].kind != '+');
        bBefore[i + 1] = bBefore[i] + (edits[i].kind != '-');
    }
    std::size_t i = 0;
    while (i < edits.size()) {
        while (i < edits.size() && edits[i].kind == ' ') ++i;
        if (i == edits.size()) break;
        const std::size_t start = i > context ? i - context : 0;
        // The hunk goes on while the next change is within two contexts of the last one.
        std::size_t end = i;
        while (end < edits.size()) {
            std::size_t common = end;
            while (common < edits.size() && edits[common].kind == ' ') ++common;
            if (common == edits.size()) {
                end = std::min(edits.size(), end + context);
                break;
            }
            if (common - end > 2 * context) {
                end += context;
                break;
            }
            end = common + 1;
        }
        const std::size_t aCount = aBefore[end] - aBefore[start];
        const std::size_t bCount = bBefore[end] - bBefore[start];
        text += "@@ -" + Range(a, aBefore[start], aCount, aBefore[start]) + " +" +
                Range(b, bBefore[start], bCount, bBefore[start]) + " @@\n";
        for (std::size_t k = start; k < end; ++k) {
            const Edit& edit = edits[k];
            const std::string_view line =
                edit.kind == '+' ? b.text[edit.index] : a.text[edit.index];
            text += edit.kind;
            text += line;
            text += '\n';
        }
        i = end;
    }
    return text;
}
