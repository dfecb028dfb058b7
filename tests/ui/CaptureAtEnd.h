// What the capture-at-end tests share: a long stream of lines, the ways a capture can be ended
// (Close, Exit, a signal) and what the file must then hold.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>
#include <tuple>

#include "CaptureFixture.h"
#include "ui/SignalExit.h"

enum class Ending { Close, Exit, Interrupt, Terminate };

// The test name of one ending and seed: "Close_3".
std::string EndingName(const ::testing::TestParamInfo<std::tuple<Ending, int>>& param);

// Numbered lines, at least `size` bytes of them.
std::string StreamOfLines(std::size_t size);
// The bytes as a text-mode capture stores them: each LF as CR LF.
std::string InTextMode(const std::string& bytes);

class CaptureAtEndFixture : public CaptureFixture,
                            public ::testing::WithParamInterface<std::tuple<Ending, int>> {
protected:
    // Starts capture to `path` in the terminal's capture dialog.
    void StartCapture(DeviceTerminal* terminal, const QString& path);
    // Closes the terminal (without waiting for it to go), presses Exit, or raises the signal
    // and waits until the unit list has closed; the signal's handler lasts as long as
    // `signalExit`. Skips the test where the request cannot be sent (Ctrl+C without a console).
    void End(Ending ending, DeviceTerminal* terminal, std::unique_ptr<SignalExit>& signalExit);
};
