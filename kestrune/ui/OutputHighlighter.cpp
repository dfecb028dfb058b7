/*
 * Colours what a list of rules matches in a text document: QSyntaxHighlighter calls highlightBlock
 * with one block's text at a time, so a match cannot run across two blocks.
 */
#include "ui/OutputHighlighter.h"

#include <QTextCharFormat>
#include <utility>

OutputHighlighter::OutputHighlighter(std::vector<OutputHighlight> rules, QTextDocument* picture)
    : QSyntaxHighlighter(picture), m_rules(std::move(rules)) {}

void OutputHighlighter::highlightBlock(const QString& text) {
    // Rules later in the list win where matches overlap: each paints over the ones before.
    for (const OutputHighlight& rule : m_rules) {
        if (!rule.pattern.isValid() || rule.pattern.pattern().isEmpty()) {
            continue;
        }
        QTextCharFormat coloured;
        coloured.setForeground(rule.colour);
        for (auto matches = rule.pattern.globalMatch(text); matches.hasNext();) {
            const QRegularExpressionMatch match = matches.next();
            // A pattern such as x* also matches with no length, which leaves nothing to colour.
            if (match.capturedLength() > 0) {
                setFormat(static_cast<int>(match.capturedStart()),
                          static_cast<int>(match.capturedLength()), coloured);
            }
        }
    }
}
