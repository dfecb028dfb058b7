// The capture dialog's stamp kind and "Store the bytes exactly as received": what they write,
// and that each terminal offers its own last choice the next time.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <regex>

#include "CaptureFixture.h"

namespace {

// What the dialog showed when it opened.
struct Offered {
    // PressCapture fills these four by position from a braced list, so the order here must match
    // the order there; swapping the last two would still compile.
    bool stampLines = false;
    QString stampKind;
    bool stampKindEnabled = false;
    bool asReceived = false;
};

class CaptureFormatTest : public CaptureFixture {
protected:
    // Presses "Capture" in `terminal`, notes what the dialog offers, sets the choices and picks
    // `path` (empty: cancels).
    Offered PressCapture(DeviceTerminal* terminal, const QString& path, bool stampLines,
                         const QString& stampKind, bool asReceived) {
        // The handler below reaches this and `shown` by reference, so it has to run before
        // PressCapture returns. That is why it is set up ahead of the click that opens the dialog.
        Offered offered;
        bool shown = false;
        OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
            shown = true;
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* stamps = dialog.findChild<QCheckBox*>(QStringLiteral("stampLines"));
            auto* kind = dialog.findChild<QComboBox*>(QStringLiteral("stampKind"));
            auto* raw = dialog.findChild<QCheckBox*>(QStringLiteral("asReceived"));
            // A failed ASSERT here leaves the lambda, not the test; `offered` then keeps its
            // defaults.
            ASSERT_NE(name, nullptr);
            ASSERT_NE(stamps, nullptr);
            ASSERT_NE(kind, nullptr);
            ASSERT_NE(raw, nullptr);
            EXPECT_TRUE(kind->isVisible());
            EXPECT_TRUE(raw->isVisible());
            // Read before anything is set, because checking the stamp box further down also
            // changes whether the kind is enabled.
            offered = {stamps->isChecked(), kind->currentText(), kind->isEnabled(),
                       raw->isChecked()};
            // Cancelling comes before the choices are applied, so with an empty path the other
            // arguments have no effect.
            if (path.isEmpty()) {
                dialog.reject();
                return;
            }
            stamps->setChecked(stampLines);
            EXPECT_EQ(kind->isEnabled(), stampLines) << "the kind goes with the check box";
            // findText gives -1 for a text the list lacks, and setCurrentIndex(-1) would quietly
            // clear the choice; the check turns a misspelt kind into a failure.
            const int index = kind->findText(stampKind);
            ASSERT_GE(index, 0) << stampKind.toStdString();
            kind->setCurrentIndex(index);
            raw->setChecked(asReceived);
            name->setText(path);
            // QFileDialog makes accept() protected, so it is called by name as the slot it is.
            QMetaObject::invokeMethod(&dialog, "accept");
            // A dialog that did not take the path is cancelled, so that it does not stay open and
            // hold up the test.
            if (dialog.isVisible()) {
                dialog.reject();
            }
        });
        QTest::mouseClick(CaptureButton(terminal), Qt::LeftButton);
        EXPECT_TRUE(shown);
        return offered;
    }
};

// Stops before any zone mark: the UTC cases add the Z themselves, and the local ones go straight
// on to the closing bracket.
const char kDate[] = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})";

TEST_F(CaptureFormatTest, EachChoiceWritesItsFormat) {
    const struct {
        const char* what;
        bool stampLines;
        const char* kind;
        bool asReceived;
        // It has to match the whole file. Where stamps count from the previous line, the first
        // must be exactly +00000.000, while later ones may show up to 9.999 seconds.
        std::string stored;  // a regular expression
    } cases[] = {
        {"as received, no stamps", false, "UTC", true, "a\r\nb\nc\r"},
        {"text mode, as before", false, "Local time", false, "a\r\r\nb\r\nc\r"},
        {"as received, UTC", true, "UTC", true,
         std::string(R"(\[)") + kDate + R"(Z\] a\r\n\[)" + kDate + R"(Z\] b\n\[)" + kDate +
             R"(Z\] c\r)"},
        {"text mode, local", true, "Local time", false,
         std::string(R"(\[)") + kDate + R"(\] a\r\r\n\[)" + kDate + R"(\] b\r\n\[)" + kDate +
             R"(\] c\r)"},
        {"as received, since the previous line", true, "Time since the previous line", true,
         R"(\[\+00000\.000\] a\r\n\[\+0000\d\.\d{3}\] b\n\[\+0000\d\.\d{3}\] c\r)"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name for each case (format-0.txt, format-1.txt and so on) keeps the question about
        // an existing file away; PressCapture has no answer for it.
        const QString path = PathOf(("format-" + std::to_string(index++) + ".txt").c_str());
        PressCapture(m_terminal, path, c.stampLines, QString::fromLatin1(c.kind), c.asReceived);
        ASSERT_EQ(CaptureButton(m_terminal)->text(), "Stop capture");
        // The CR LF after "a" is split over two deliveries. With stamps it must still count as one
        // line end, giving three stamps, for a, b and c. In text mode the 7 bytes become 9, as
        // both LFs gain a CR.
        Deliver(m_terminal, "a\r");
        Deliver(m_terminal, "\nb\nc\r");
        StopCapture();
        const std::string stored = FileBytes(path);
        EXPECT_TRUE(std::regex_match(stored, std::regex(c.stored)))
            << testing::PrintToString(stored);
    }
}

TEST_F(CaptureFormatTest, EachTerminalOffersItsOwnLastChoice) {
    const Offered first = PressCapture(m_terminal, PathOf("one.txt"), true, "UTC", true);
    EXPECT_EQ(first.stampKind, "Local time") << "local by default";
    EXPECT_FALSE(first.stampKindEnabled) << "until time stamps are on";
    EXPECT_FALSE(first.asReceived) << "text mode by default";
    // While a capture runs the same button stops it, so the next press would open no dialog.
    StopCapture();

    // An empty path only looks: the dialog is read and cancelled, and the "" and false passed here
    // are never applied.
    const Offered again = PressCapture(m_terminal, QString(), false, "", false);
    EXPECT_TRUE(again.stampLines);
    EXPECT_TRUE(again.stampKindEnabled) << "with the check box remembered on";
    EXPECT_EQ(again.stampKind, "UTC");
    EXPECT_TRUE(again.asReceived);

    // A cancelled dialog changes nothing it remembers.
    const Offered afterCancel = PressCapture(m_terminal, QString(), false, "", false);
    EXPECT_EQ(afterCancel.stampKind, "UTC");
    EXPECT_TRUE(afterCancel.asReceived);

    PlugInUnit("Beta");
    ASSERT_TRUE(HandleEventsUntil([&] { return ListShows({"Alpha", "Beta"}); }));
    DeviceTerminal* other = ConnectTo("Beta");
    ASSERT_NE(other, nullptr);
    // By now the first terminal remembers UTC and as received, so seeing the defaults here shows
    // that the choices are not shared.
    const Offered elsewhere = PressCapture(other, QString(), false, "", false);
    EXPECT_EQ(elsewhere.stampKind, "Local time") << "another terminal keeps its own";
    EXPECT_FALSE(elsewhere.asReceived);
}

}  // namespace
