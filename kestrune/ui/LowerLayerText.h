// The words the layers below the windows give as reasons ("it is empty"), in the user's
// language. Those layers know nothing of the toolkit, so their words are listed for translation
// here, where they are shown.
#pragma once

#include <QString>
#include <string>

// A reason that is not one of the listed words (a system error's text, already in the user's
// language where the system has one) comes back as it is.
QString LowerLayerText(const std::string& words);
