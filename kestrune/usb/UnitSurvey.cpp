/*
 * Runs the USB layer just long enough to list the units that match the given models, then turns
 * the result into console lines and an exit status. SurveyUnits starts the library with a
 * Collector as user data; the attach and refusal callbacks fill it on the library's side while the
 * calling thread waits on its condition variable. Every attached unit is declined after it has
 * been named, so the survey holds none of them. The Collector lives on SurveyUnits' stack, so both
 * callbacks must be out of use before that function returns.
 */
#include "usb/UnitSurvey.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <tuple>

#include "unit/System.h"
#include "usb/SystemNaming.h"
#include "usb/UsbProblemText.h"

namespace {

// Devices present at start are all reported promptly; this much quiet after the last report
// means there are no more.
constexpr std::chrono::milliseconds kQuietSpell(500);

struct Collector {
    std::mutex mutex;
    std::condition_variable reported;
    std::vector<SurveyedUnit> units;
    // Kept apart from `units` because naming a unit may outlast the quiet spell; without it the
    // survey could end while a unit is still being read.
    int inProgress = 0;  // units being opened and named: the survey waits for them
    // Holds no meaningful time until the first Add, so it is read only once `units` is not empty.
    std::chrono::steady_clock::time_point lastReport;

    void Begin() {
        std::lock_guard lock(mutex);
        ++inProgress;
    }
    // `begun` says whether Begin was called for this unit. A refusal passes false: lowering the
    // count for it would leave -1, and the test for 0 in SurveyUnits would then cut no wait short.
    void Add(SurveyedUnit unit, bool begun) {
        {
            std::lock_guard lock(mutex);
            units.push_back(std::move(unit));
            if (begun) --inProgress;
            lastReport = std::chrono::steady_clock::now();
        }
        reported.notify_all();
    }
};

// Opens (claims) the unit, names it, and lets it go again.
bool OnAttach(UsbDeviceHandle device, const UsbDeviceDescription* description, void* userData) {
    // Tested before Begin, since a return between Begin and Add would leave the count raised and
    // hold the survey until its deadline.
    if (description == nullptr) return false;
    auto& collector = *static_cast<Collector*>(userData);
    collector.Begin();
    SurveyedUnit unit{{},
                      description->vendorId,
                      description->productId,
                      description->busNumber,
                      description->deviceAddress,
                      kUsbSuccess};
    unit.status = UsbSetInterface(device, description->interfaceNumber, 0);
    if (unit.status == kUsbSuccess) {
        System named;
        DeviceNode node{nullptr, device};
        named.device = &node;
        NameSystemFromDevice(named);
        // `node` is declared after `named` and so is destroyed first; clearing the pointer keeps
        // System's destructor from seeing a dead node.
        named.device = nullptr;
        unit.name = named.name.c_str();  // the list, too, ends a name at its first zero
    }
    collector.Add(std::move(unit), true);
    return false;
}

void OnRefused(const UsbRefusedDevice& device, void* userData) {
    static_cast<Collector*>(userData)->Add({{},
                                            device.vendorId,
                                            device.productId,
                                            device.busNumber,
                                            device.deviceAddress,
                                            device.status},
                                           false);
}

}  // namespace

UnitSurvey SurveyUnits(const std::vector<UnitModel>& models, std::chrono::milliseconds wait) {
    UnitSurvey survey;
    survey.models = models;
    Collector collector;
    std::vector<UsbMatchEntry> matchTable;
    for (const UnitModel& model : models) {
        UsbMatchEntry entry{};
        entry.vendorId = model.vendorId;
        entry.productId = model.productId;
        matchTable.push_back(entry);
    }
    const UsbEventTable events{&OnAttach, nullptr, nullptr, &collector};
    UsbSetRefusalCallback(&OnRefused, &collector);
    UsbDriverHandle driver = nullptr;
    const UsbStatus started =
        UsbInit(&driver, matchTable.data(), static_cast<std::uint32_t>(matchTable.size()), &events,
                kUsbAcceptControl);
    if (started != kUsbSuccess) {
        // The callback's user data is the local `collector`, so it must be withdrawn on this path
        // too.
        UsbSetRefusalCallback(nullptr, nullptr);
        survey.startFailure = UsbInitFailureReason();
        if (survey.startFailure.empty()) survey.startFailure = UsbStatusText(started);
        return survey;
    }
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        std::unique_lock lock(collector.mutex);
        while (true) {
            auto until = deadline;
            // The early end needs a report and no unit in progress. With a wait of 2000 ms and a
            // single report at 200 ms the loop ends at 700 ms; a second report at 600 ms moves
            // that to 1100 ms. With no report it runs to the deadline. Each wake-up computes the
            // limit afresh, so a spurious one does no harm.
            if (!collector.units.empty() && collector.inProgress == 0)
                until = std::min(deadline, collector.lastReport + kQuietSpell);
            if (std::chrono::steady_clock::now() >= until) break;
            collector.reported.wait_until(lock, until);
        }
    }
    // Called with the collector's mutex released: stopping waits for running callbacks, and one of
    // them may need that mutex in Add. Afterwards `units` can be read without the lock.
    UsbUninit(driver);
    UsbSetRefusalCallback(nullptr, nullptr);
    survey.units = std::move(collector.units);
    std::sort(survey.units.begin(), survey.units.end(), [](const auto& a, const auto& b) {
        return std::tie(a.busNumber, a.deviceAddress) < std::tie(b.busNumber, b.deviceAddress);
    });
    return survey;
}

std::string SurveyLine(const SurveyedUnit& unit) {
    std::string line;
    if (unit.status == kUsbSuccess) line = "\"" + PrintableUnitName(unit.name) + "\" ";
    line += UnitLocationText(unit.vendorId, unit.productId, unit.busNumber, unit.deviceAddress);
    if (unit.status == kUsbSuccess) return line + ": opened";
    UsbRefusedDevice refused{unit.vendorId, unit.productId, unit.busNumber, unit.deviceAddress,
                             unit.status};
    return line + ": not opened: " + RefusedUnitText(refused);
}

int PrintSurvey(const UnitSurvey& survey, std::FILE* out, bool othersFound) {
    if (!survey.startFailure.empty()) {
        std::fprintf(out, "%s\n", UsbStartFailureText(survey.startFailure).c_str());
        return 1;
    }
    bool anyOpened = false;
    for (const SurveyedUnit& unit : survey.units) {
        std::fprintf(out, "%s\n", SurveyLine(unit).c_str());
        anyOpened = anyOpened || unit.status == kUsbSuccess;
    }
    // `othersFound` silences only this message; the exit status still counts the units of this
    // survey alone.
    if (survey.units.empty() && !othersFound)
        std::fprintf(out, "No unit found (ids %s).\n", FormatUnitModels(survey.models).c_str());
    return anyOpened ? 0 : 1;
}
