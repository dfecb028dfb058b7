// The far end of a serial port in a test: a pseudo-terminal pair whose device side is reached
// through a link of its own, as /dev/serial/by-id/ reaches an adapter. Unplugging closes the
// pair and removes the link; plugging in makes a new pair behind the same link.
#pragma once

#include <chrono>
#include <string>

class FarEnd {
public:
    explicit FarEnd(std::string link);
    ~FarEnd();  // Unplug
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    bool PlugIn();
    void Unplug();
    bool Plugged() const { return m_master >= 0; }
    const std::string& Link() const { return m_link; }

    // What the port's side sends to the far end and back, whole or false.
    bool Send(const std::string& bytes) const;
    // Reads until `count` bytes have come, or the limit has passed.
    std::string Receive(std::size_t count,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    const std::string m_link;
    int m_master = -1;
};
