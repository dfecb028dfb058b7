// Reads a report back with Python's own parsers (json, xml.etree): Debian's /usr/bin/python3
// runs `program` with the report's path as its one argument; what it prints is returned, with
// "(python failed)" after it when it did not end well.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

inline std::string PythonReadBack(const std::string& program, const std::string& reportPath) {
    const std::string script = reportPath + ".check.py";
    std::ofstream(script) << program;
    const std::string command = "/usr/bin/python3 '" + script + "' '" + reportPath + "'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        if (pclose(pipe) != 0) output += "(python failed)";
    } else {
        output = "(python not started)";
    }
    std::remove(script.c_str());
    return output;
}
