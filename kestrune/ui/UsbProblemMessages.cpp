#include "ui/UsbProblemMessages.h"

#include <QCoreApplication>

#include "ui/DisplayName.h"
#include "ui/LowerLayerText.h"
#include "usb/UsbProblemText.h"

QString RefusedUnitMessage(const UsbRefusedDevice& device) {
    // Ids are four hexadecimal digits, bus and device three decimal ones, padded with zeros:
    // vendor 0x4d8, product 0xa, bus 1 and device 12 give "04d8:000a on bus 001 device 012".
    const QString location =
        QCoreApplication::translate("UsbProblemMessages", "%1:%2 on bus %3 device %4")
            .arg(uint{device.vendorId}, 4, 16, QLatin1Char('0'))
            .arg(uint{device.productId}, 4, 16, QLatin1Char('0'))
            .arg(uint{device.busNumber}, 3, 10, QLatin1Char('0'))
            .arg(uint{device.deviceAddress}, 3, 10, QLatin1Char('0'));
    const QString status = LowerLayerText(UsbStatusText(device.status));
    // Whole sentences: the advice's words depend on the language's order.
    const char* text = QT_TRANSLATE_NOOP("UsbProblemMessages", "Unit %1 cannot be opened: %2.");
    if (device.status == kUsbAccessDenied) {
        // The macro only marks the literal for the translation tools; the lookup happens in
        // translate() below, whose context must be this same string or the translation is not
        // found.
        text = QT_TRANSLATE_NOOP("UsbProblemMessages",
                                 "Unit %1 cannot be opened: %2. Install the udev rule (Kestrune "
                                 "--udev-rule, see \"No unit listed?\" in the README), make sure "
                                 "you are logged in at this seat, then replug the unit.");
    } else if (device.status == kUsbBusy) {
        text = QT_TRANSLATE_NOOP("UsbProblemMessages",
                                 "Unit %1 cannot be opened: %2. Close the other program that "
                                 "uses it, or replug the unit.");
    }
    return QCoreApplication::translate("UsbProblemMessages", text).arg(location, status);
}

namespace {

constexpr const char* kUnitNotOpened =
    QT_TRANSLATE_NOOP("UsbProblemMessages", "Unit %1 cannot be opened: %2.");

// Why, in the USB library's words that these reasons have always had (listed for translation in
// LowerLayerText); any other result reads "operation failed".
struct OpenResultReason {
    OpenResult result;
    const char* words;
};
constexpr OpenResultReason kOpenResultReasons[] = {
    {OpenResult::NotRegistered, "not found"},
    {OpenResult::NoThreadLeft, "insufficient resources"},
};

const char* OpenResultWords(OpenResult result) {
    for (const OpenResultReason& reason : kOpenResultReasons) {
        if (reason.result == result) return reason.words;
    }
    return "operation failed";
}

}  // namespace

QString UnitNotOpenedMessage(const std::string& name, OpenResult result) {
    // The refused unit's sentence, with the unit's name where that has its place on the bus.
    return QCoreApplication::translate("UsbProblemMessages", kUnitNotOpened)
        .arg(QStringLiteral("\"%1\"").arg(DisplayName(name)),
             LowerLayerText(OpenResultWords(result)));
}

std::string UnitNotOpenedLine(const std::string& name, OpenResult result) {
    return QString::fromLatin1(kUnitNotOpened)
        .arg(QStringLiteral("\"%1\"").arg(QString::fromStdString(PrintableUnitName(name))),
             QString::fromLatin1(OpenResultWords(result)))
        .toStdString();
}

QString SerialPortProblemMessage(const std::string& path, const std::string& reason) {
    return QCoreApplication::translate("UsbProblemMessages",
                                       "The serial port %1 cannot be opened: %2")
        .arg(QString::fromLocal8Bit(path.c_str()), LowerLayerText(reason));
}

QString SiteUnreachableMessage(const std::string& site, const std::string& reason) {
    return QCoreApplication::translate("UsbProblemMessages",
                                       "The site %1 cannot be reached: %2 (Kestrune keeps trying)")
        .arg(QString::fromStdString(site), LowerLayerText(reason));
}
