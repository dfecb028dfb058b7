// Holds what the tool prints to standard output (std::cout) while it lives, for a test to read.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

class CapturedCout {
public:
    CapturedCout() : m_previous(std::cout.rdbuf(m_text.rdbuf())) {}
    ~CapturedCout() { std::cout.rdbuf(m_previous); }
    CapturedCout(const CapturedCout&) = delete;
    CapturedCout& operator=(const CapturedCout&) = delete;

    std::string Text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    std::streambuf* m_previous;
};
