// Colours the matches of highlight rules in an output's picture, line by line as its lines grow,
// so a match whose text came in two blocks is coloured once its last part is there. Only the
// picture changes: the text, and so the copy, the capture and the bytes, stay as received.
#pragma once

#include <QSyntaxHighlighter>
#include <vector>

#include "ui/OutputHighlight.h"

class OutputHighlighter : public QSyntaxHighlighter {
public:
    OutputHighlighter(std::vector<OutputHighlight> rules, QTextDocument* picture);

protected:
    void highlightBlock(const QString& text) override;

private:
    std::vector<OutputHighlight> m_rules;
};
