#include "sites/RemoteSite.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "diagnostics/Log.h"
#include "platform/ChildProcess.h"
#include "platform/WaitReady.h"
#include "sites/PrintableText.h"
#include "sites/RemoteUnitDevice.h"
#include "sites/SiteUnitNews.h"
#include "threads/ThreadName.h"
#include "transport/UnitSource.h"
#include "unit/SystemRegistry.h"
#include "usb/DeviceNode.h"
#include "usb/UnitListWindow.h"
#include "usblib/DeviceArchive.h"

namespace {

using Diagnostics::Log;
using Diagnostics::LogCategory;
using Remote::Frame;
using Remote::FrameType;

// The last line of ssh's standard error that says something: its reason for giving up.
std::string LastLine(const std::string& text) {
    // Works backwards: trims line ends and spaces, then cuts at the newline before what is left.
    // "a\nb\r\n\n" trims to end = 3, finds the newline at 1 and returns "b". Text of nothing but
    // blanks and newlines gives an empty string.
    std::size_t end = text.size();
    while (end > 0) {
        while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' '))
            --end;
        const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        if (end > from) return text.substr(from, end - from);
        if (start == std::string::npos) break;
        end = start;
    }
    return {};
}

}  // namespace

RemoteSite::RemoteSite(SiteAddress address, SiteTiming timing)
    : m_address(std::move(address)), m_label(SiteLabel(m_address)), m_timing(timing) {}

RemoteSite::~RemoteSite() {
    Stop();
    // A connection may keep a device's handle after its unit went (until its terminal closes,
    // or at exit), so the objects stay; each has let go of everything it held.
    for (auto& [name, entry] : m_entries) {
        entry->device->Retire();
        DeviceArchive::Keep(std::move(entry->device));
    }
}

bool RemoteSite::Start() {
    if (m_threadStarted) return true;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    const int failure = ::pthread_create(&m_thread, nullptr, &RemoteSite::ThreadMain, this);
    if (failure != 0) {
        const std::string reason = std::string("no thread for the site: ") + std::strerror(failure);
        {
            std::lock_guard lock(m_mutex);
            m_lastProblem = reason;
        }
        Report(reason);
        return false;
    }
    m_threadStarted = true;
    return true;
}

void* RemoteSite::ThreadMain(void* site) {
    NameThisThread("site");
    static_cast<RemoteSite*>(site)->Run();
    return nullptr;
}

void RemoteSite::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_stop.Signal();
    if (m_threadStarted) {
        ::pthread_join(m_thread, nullptr);
        m_threadStarted = false;
    }
}

bool RemoteSite::Connected() const {
    std::lock_guard lock(m_mutex);
    return m_connected;
}

int RemoteSite::Attempts() const {
    std::lock_guard lock(m_mutex);
    return m_attempts;
}

std::string RemoteSite::LastProblem() const {
    std::lock_guard lock(m_mutex);
    return m_lastProblem;
}

std::string RemoteSite::LastEnd() const {
    std::lock_guard lock(m_mutex);
    return m_lastEnd;
}

int RemoteSite::Version() const {
    std::lock_guard lock(m_mutex);
    return m_version;
}

bool RemoteSite::TakeOver(const std::string& unitName) {
    std::lock_guard lock(m_mutex);
    if (m_version < 2 || !m_requestOutbox) return false;
    const auto found = m_requestNumbers.find(unitName);
    if (found == m_requestNumbers.end()) return false;
    Frame request;
    request.type = FrameType::TakeOver;
    request.unit = found->second;
    m_requestOutbox->Queue(request);
    return true;
}

void RemoteSite::Run() {
    std::chrono::milliseconds delay = m_timing.firstRetry;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) break;
            ++m_attempts;
        }
        const auto started = std::chrono::steady_clock::now();
        const SessionEnd end = RunSession();
        AllUnitsAway();
        {
            std::lock_guard lock(m_mutex);
            m_connected = false;
            if (m_stopping) break;
            m_lastEnd = end.reason;
            if (!end.greeted) m_lastProblem = end.reason;
        }
        if (end.offerAgain) {
            Log(LogCategory::Usb, "site %s: speaks version %u; connecting again at once",
                m_label.c_str(), static_cast<unsigned>(m_offer));
            continue;
        }
        // A site that greets and then breaks the session waits as one that cannot be reached;
        // only a link that worked for a while is made again at once.
        if (end.greeted && std::chrono::steady_clock::now() - started >= kSteadySession) {
            delay = m_timing.firstRetry;
        }
        // The session's units were marked absent as it ended; their terminals hear why after.
        if (end.greeted && !m_quiet && g_pMainDialog != nullptr) {
            g_pMainDialog->PostSiteLinkLost(m_label, end.reason);
        }
        if (end.siteFault) {
            ReportFault(end.reason);
        } else if (end.greeted) {
            ReportLoss(end.reason);
        } else {
            Report(end.reason);
        }
        Log(LogCategory::Usb, "site %s: next attempt in %lld ms", m_label.c_str(),
            static_cast<long long>(delay.count()));
        if (!WaitBeforeRetry(delay)) break;
        delay = std::min(delay * 2, m_timing.lastRetry);
    }
    AllUnitsAway();
}

bool RemoteSite::WaitBeforeRetry(std::chrono::milliseconds delay) {
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, delay, [this] { return m_stopping; });
}

void RemoteSite::Report(const std::string& reason) {
    // Once per reason: a site that stays unreachable is retried quietly.
    if (m_quiet || reason == m_lastReported) return;
    m_lastReported = reason;
    // A site that was reached before is a lost link: its terminals already say
    // "disconnected!", so only a site never reached in this run gets the message box.
    Tell(reason, !m_everConnected);
}

void RemoteSite::ReportFault(const std::string& reason) {
    // A site that breaks every session the same way is told of once, not at every attempt.
    if (m_quiet || reason == m_lastFault) return;
    m_lastFault = reason;
    Tell(reason, true);
}

void RemoteSite::Tell(const std::string& reason, bool box) {
    // One message box per site and run (it says it on standard error too); then standard error.
    if (box && !m_boxShown && g_pMainDialog != nullptr) {
        m_boxShown = true;
        g_pMainDialog->PostSiteUnreachable(m_label, reason);
    } else {
        std::fprintf(stderr, "Kestrune: %s\n", SiteUnreachableText(m_label, reason).c_str());
    }
}

void RemoteSite::ReportLoss(const std::string& reason) {
    // A link that keeps failing the same way is told of once, not at every attempt.
    if (m_quiet || reason == m_lastLossReported) return;
    m_lastLossReported = reason;
    std::fprintf(stderr, "Kestrune: site %s: link lost (%s); connecting again\n", m_label.c_str(),
                 reason.c_str());
}

RemoteSite::SessionEnd RemoteSite::RunSession() {
    SessionEnd end;
    ++m_session;
    m_changesLeft = kChangesAtOnce;
    m_changesCounted = std::chrono::steady_clock::now();
    m_newsLeft = kNewsAtOnce;
    m_newsCounted = m_changesCounted;
    m_sessionVersion = 0;
    // The user ssh logs in as, when the address names it; else the one the site last named as
    // this desktop's (it does not change within a run).
    if (!m_address.user.empty()) m_ownUser = m_address.user;
    m_outbox = std::make_shared<FrameOutbox>();
    // ssh as a child with three pipes; no shell.
    Platform::ChildProcess ssh;
    if (!m_outbox->Valid() || !m_stop.Valid() || !ssh.Start(SshArguments(m_address), end.reason)) {
        if (end.reason.empty()) end.reason = "no wake-up descriptor";
        m_outbox.reset();
        return end;
    }
    Log(LogCategory::Usb, "site %s: ssh started", m_label.c_str());
    m_outbox->Queue(Remote::HelloFrame(m_offer));
    const auto greetingDeadline = std::chrono::steady_clock::now() + m_timing.greeting;
    // Takes a site's greeting of any version up to the offer; the session speaks the lower.
    Remote::FrameDecoder decoder(m_offer);
    bool endedBySite = false;
    std::string pending;  // bytes for ssh's standard input not yet taken
    std::string errors;   // ssh's standard error, for its reason
    std::vector<char> buffer(std::size_t{64} * 1024);
    bool outputOpen = true;
    bool errorsOpen = true;
    while (outputOpen || errorsOpen) {
        m_outbox->TakeAll(pending);
        timespec wait{};
        const timespec* timeout = nullptr;
        if (!end.greeted) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                greetingDeadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                const long long ms = m_timing.greeting.count();
                end.reason =
                    "kestrune-term there did not answer within " +
                    (ms >= 1000 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms");
                break;
            }
            const long long waitMs = std::min<long long>(left.count() + 1, 60000);
            wait.tv_sec = static_cast<time_t>(waitMs / 1000);
            wait.tv_nsec = static_cast<long>(waitMs % 1000) * 1'000'000;
            timeout = &wait;
        }
        const Platform::Waitable watched[5] = {
            outputOpen ? ssh.WatchOutput() : Platform::Waitable{},
            errorsOpen ? ssh.WatchErrors() : Platform::Waitable{}, m_outbox->Wake(), m_stop.Watch(),
            pending.empty() ? Platform::Waitable{} : ssh.WatchInput()};
        bool ready[5] = {};
        const Platform::WaitOutcome outcome =
            Platform::WaitReady(watched, 5, ready, timeout, nullptr);
        if (outcome == Platform::WaitOutcome::Ended || outcome == Platform::WaitOutcome::TimedOut) {
            continue;
        }
        if (outcome == Platform::WaitOutcome::Failed) {
            end.reason = "poll failed";
            break;
        }
        if (ready[3]) {
            Frame goodbye;
            goodbye.type = FrameType::Goodbye;
            goodbye.bytes = "the desktop program ends";
            std::string last;
            Remote::AppendFrame(goodbye, last);
            ssh.WriteInput(last.data(), last.size());
            end.reason = "stopped";
            break;
        }
        if (ready[4]) {
            const long written = ssh.WriteInput(pending.data(), pending.size());
            if (written > 0) {
                pending.erase(0, static_cast<std::size_t>(written));
            } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                pending.clear();  // ssh has gone: its output's end says why
            }
        }
        if (ready[1]) {
            const long count = ssh.ReadErrors(buffer.data(), buffer.size());
            if (count <= 0) {
                errorsOpen = count < 0 && errno == EINTR;
            } else {
                errors.append(buffer.data(), static_cast<std::size_t>(count));
                // Only the tail can hold the reason; a chatty far side must not fill memory.
                if (errors.size() > 8192) errors.erase(0, errors.size() - 4096);
            }
        }
        if (ready[0]) {
            const long count = ssh.ReadOutput(buffer.data(), buffer.size());
            if (count <= 0) {
                outputOpen = count < 0 && errno == EINTR;
                continue;
            }
            decoder.Feed(buffer.data(), static_cast<std::size_t>(count));
            bool goOn = true;
            while (goOn) {
                const auto frame = decoder.Next();
                if (!frame) break;
                if (frame->type == FrameType::Hello) {
                    end.greeted = true;
                    m_everConnected = true;
                    m_lastReported.clear();
                    m_sessionVersion = decoder.Version();
                    {
                        std::lock_guard lock(m_mutex);
                        m_connected = true;
                        m_version = m_sessionVersion;
                        m_requestOutbox = m_outbox;
                    }
                    Log(LogCategory::Usb, "site %s: connected, protocol version %u",
                        m_label.c_str(), static_cast<unsigned>(m_sessionVersion));
                    continue;
                }
                goOn = OnFrame(*frame, end.reason);
                // A Goodbye is the site's own end (it restarts, its units' host goes down).
                end.siteFault = !goOn && frame->type != FrameType::Goodbye;
                endedBySite = !goOn && frame->type == FrameType::Goodbye;
            }
            TellListChanged();
            TellPeopleChanged();
            if (decoder.Broken()) {
                end.reason = "the site's answer is broken: " + decoder.Error();
                end.siteFault = true;
            }
            if (!end.reason.empty()) break;
        }
    }
    const int status = ssh.End();
    {
        std::lock_guard lock(m_mutex);
        m_version = 0;
        m_requestOutbox.reset();
    }
    // Every unit lets go of the session's outbox here, so its descriptor closes with it.
    AllUnitsAway();
    m_outbox.reset();
    // A site that speaks an earlier version greets with it; one of an earlier build then ends
    // the session, as it takes no other offer. It is offered its own version from now on.
    if (end.greeted && decoder.PeerVersion() < m_offer) {
        m_offer = decoder.PeerVersion();
        end.offerAgain = endedBySite;
    }
    if (end.reason.empty()) {
        end.reason = LastLine(errors);
        if (end.reason.empty()) end.reason = "ssh ended with status " + std::to_string(status);
        // The site's shell found no such command.
        if (status == 127 && !end.greeted) end.reason += "; is kestrune-term installed there?";
    }
    // The site has a say in it (its Goodbye, its standard error): it is shown, never obeyed.
    end.reason = PrintableText(end.reason);
    Log(LogCategory::Usb, "site %s: link ended (ssh status %d)", m_label.c_str(), status);
    return end;
}

bool RemoteSite::OnFrame(const Frame& frame, std::string& reason) {
    switch (frame.type) {
        case FrameType::Unit:
            return OnUnitFrame(frame, reason);
        case FrameType::Data:
        case FrameType::State:
        case FrameType::WriteResult:
        case FrameType::Replay:
        case FrameType::Holder:
        case FrameType::People:
        case FrameType::Dropped: {
            const auto found = m_units.find(frame.unit);
            if (found == m_units.end()) {
                reason = "the site sent a frame for a unit it had not named";
                return false;
            }
            // A unit that has just left: what the site sent before it knew is dropped.
            if (!found->second.present) return true;
            FarUnit& unit = found->second;
            RemoteUnitDevice& device = *m_entries.at(unit.name)->device;
            RemoteUnitDevice::Arrival arrival = RemoteUnitDevice::Arrival::Taken;
            if (frame.type == FrameType::Data) {
                // Live bytes end a replay that the site did not end itself.
                if (unit.replaying) PostReplay(unit);
                arrival = device.OnData(frame.bytes);
            }
            if (frame.type == FrameType::State) {
                arrival = device.OnState();
                if (arrival == RemoteUnitDevice::Arrival::Taken) {
                    // An opening begins: its part, replay and holder are still to be told.
                    unit.part = SiteUnitNews::Part::Unknown;
                    unit.holder.clear();
                    unit.replaying = unit.replayed = false;
                    unit.replay.clear();
                }
            }
            if (frame.type == FrameType::WriteResult) {
                const auto result = static_cast<Remote::WriteResult>(frame.value);
                // Told before the line's answer, whose report the window words by it.
                if (result == Remote::WriteResult::Refused &&
                    device.OnUnitNews() == RemoteUnitDevice::Arrival::Taken) {
                    SiteUnitNews news;
                    news.kind = SiteUnitNews::Kind::Refused;
                    news.unit = RegistryName(unit.name);
                    news.holder = unit.holder;
                    Post(std::move(news));
                }
                arrival = device.OnWriteResult(result);
            }
            if (frame.type == FrameType::Replay || frame.type == FrameType::Holder ||
                frame.type == FrameType::People || frame.type == FrameType::Dropped) {
                return OnSharedUnitFrame(frame, unit, device, reason);
            }
            if (arrival == RemoteUnitDevice::Arrival::NotOpened) {
                reason = "the site sent a frame for a unit the desktop had not opened";
                return false;
            }
            if (arrival == RemoteUnitDevice::Arrival::BeyondCredit) {
                reason = "the site sent more than the desktop allowed";
                return false;
            }
            return true;
        }
        case FrameType::Goodbye:
            reason = "the site ended the session: " + frame.bytes;
            return false;
        default:
            reason = "the site sent a frame only the desktop sends (type " +
                     std::to_string(static_cast<unsigned>(frame.type)) + ")";
            return false;
    }
}

bool RemoteSite::OnSharedUnitFrame(const Frame& frame, FarUnit& unit, RemoteUnitDevice& device,
                                   std::string& reason) {
    using Arrival = RemoteUnitDevice::Arrival;
    if (frame.type == FrameType::People) {
        // About the unit, whether this desktop has it open or not.
        if (!TakeNews()) {
            reason = "the site told who is on its units more than 100 times a second";
            return false;
        }
        unit.people = frame.names;
        if (!unit.peopleChanged) m_peopleChanged.push_back(frame.unit);
        unit.peopleChanged = true;
        return true;
    }
    const Arrival arrival =
        frame.type == FrameType::Dropped ? device.OnDropped() : device.OnUnitNews();
    if (arrival == Arrival::NotOpened) {
        reason = "the site sent a frame for a unit the desktop had not opened";
        return false;
    }
    if (arrival != Arrival::Taken) return true;  // of an earlier opening
    if (frame.type == FrameType::Replay) {
        if (unit.replayed) {
            reason = "the site replayed a unit's earlier output twice for one opening";
            return false;
        }
        if (frame.bytes.empty()) {
            PostReplay(unit);
            return true;
        }
        if (unit.replay.size() + frame.bytes.size() > Remote::kReplayBytes) {
            reason = "the site replayed more than 65536 bytes of a unit's earlier output";
            return false;
        }
        unit.replaying = true;
        unit.replay += frame.bytes;
        // Counted against the credit as data is, and taken here rather than by the reader.
        Frame credit;
        credit.type = FrameType::Credit;
        credit.unit = frame.unit;
        credit.value = static_cast<std::uint32_t>(frame.bytes.size());
        m_outbox->Queue(credit);
        return true;
    }
    if (!TakeNews()) {
        reason = "the site told who is on its units more than 100 times a second";
        return false;
    }
    if (frame.type == FrameType::Dropped) {
        SiteUnitNews news;
        news.kind = SiteUnitNews::Kind::Dropped;
        news.unit = RegistryName(unit.name);
        news.bytes = PrintableText(frame.bytes);
        Post(std::move(news));
        unit.part = SiteUnitNews::Part::Unknown;
        unit.replaying = unit.replayed = false;
        unit.replay.clear();
    } else {
        SiteUnitNews::Part part = SiteUnitNews::Part::WatchOnly;
        if (frame.value == static_cast<std::uint32_t>(Remote::Part::Watching)) {
            part = SiteUnitNews::Part::Watching;
        } else if (frame.value == static_cast<std::uint32_t>(Remote::Part::Holding)) {
            part = SiteUnitNews::Part::Holding;
            // The site names this desktop's user as the holder: it is left out of "also on".
            if (!frame.bytes.empty()) m_ownUser = frame.bytes;
        }
        const std::string holder = frame.bytes.empty() ? std::string() : Person(frame.bytes);
        if (frame.change == static_cast<std::uint32_t>(Remote::HolderChange::TakenOver) &&
            unit.part == SiteUnitNews::Part::Holding && part != SiteUnitNews::Part::Holding) {
            SiteUnitNews news;
            news.kind = SiteUnitNews::Kind::TakenOver;
            news.unit = RegistryName(unit.name);
            news.by = holder;
            Post(std::move(news));
        }
        unit.part = part;
        unit.holder = holder;
    }
    if (!unit.peopleChanged) m_peopleChanged.push_back(frame.unit);
    unit.peopleChanged = true;
    return true;
}

void RemoteSite::PostReplay(FarUnit& unit) {
    SiteUnitNews news;
    news.kind = SiteUnitNews::Kind::Replay;
    news.unit = RegistryName(unit.name);
    news.bytes = std::move(unit.replay);
    unit.replay.clear();
    unit.replaying = false;
    unit.replayed = true;
    Post(std::move(news));
}

void RemoteSite::TellPeopleChanged() {
    // Once per unit for all the frames one read brought.
    for (const std::uint32_t number : m_peopleChanged) {
        const auto found = m_units.find(number);
        if (found == m_units.end() || !found->second.peopleChanged) continue;
        FarUnit& unit = found->second;
        unit.peopleChanged = false;
        if (!unit.present) continue;
        SiteUnitNews news;
        news.kind = SiteUnitNews::Kind::People;
        news.unit = RegistryName(unit.name);
        news.clients = static_cast<std::uint32_t>(unit.people.size());
        news.holder = unit.holder;
        news.part = unit.part;
        // This desktop is one of them while it has the unit open, under its user's name.
        bool ownSkipped = unit.part == SiteUnitNews::Part::Unknown || m_ownUser.empty();
        for (const std::string& user : unit.people) {
            if (!ownSkipped && user == m_ownUser) {
                ownSkipped = true;
                continue;
            }
            if (news.others.size() < kMostPeopleNamed) news.others.push_back(Person(user));
        }
        Post(std::move(news));
    }
    m_peopleChanged.clear();
}

void RemoteSite::Post(SiteUnitNews news) {
    if (g_pMainDialog != nullptr) g_pMainDialog->PostSiteUnitNews(news);
}

std::string RemoteSite::Person(const std::string& user) const {
    return PrintableText(user, Remote::kMaxPersonName) + "@" + m_label;
}

void RemoteSite::KeepRequestNumber(const std::string& name, std::uint32_t number, bool kept) {
    std::lock_guard lock(m_mutex);
    if (kept) {
        m_requestNumbers[name] = number;
    } else {
        m_requestNumbers.erase(name);
    }
}

bool RemoteSite::TakeNews() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - m_newsCounted).count();
    m_newsCounted = now;
    m_newsLeft = std::min(kNewsAtOnce, m_newsLeft + seconds * kNewsPerSecond);
    if (m_newsLeft < 1) return false;
    m_newsLeft -= 1;
    return true;
}

bool RemoteSite::TakeChange() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - m_changesCounted).count();
    m_changesCounted = now;
    m_changesLeft = std::min(kChangesAtOnce, m_changesLeft + seconds * kChangesPerSecond);
    if (m_changesLeft < 1) return false;
    m_changesLeft -= 1;
    return true;
}

// The reasons below are whole sentences, so that the window can show them in the user's
// language (ui/LowerLayerText): the bounds they name are written out.
static_assert(RemoteSite::kMostNameBytes == 256 && RemoteSite::kMostUnits == 1024 &&
              RemoteSite::kMostNames == 2048 && RemoteSite::kChangesPerSecond == 100 &&
              RemoteSite::kNewsPerSecond == 100 && Remote::kReplayBytes == 65536);

bool RemoteSite::OnUnitFrame(const Frame& frame, std::string& reason) {
    const std::string& name = frame.bytes;
    const bool present = frame.value != 0;
    if (name.size() > kMostNameBytes) {
        reason = "the site sent a unit name longer than 256 bytes";
        return false;
    }
    const auto known = m_units.find(frame.unit);
    if (known != m_units.end() && known->second.name == name && known->second.present == present)
        return true;  // nothing changes
    if (known == m_units.end() && m_units.size() >= kMostUnits) {
        reason = "the site named more than 1024 units";
        return false;
    }
    const auto holder = m_numbers.find(name);
    if (holder != m_numbers.end() && holder->second != frame.unit) {
        reason = "the site gave two units the same name";
        return false;
    }
    if (m_entries.count(name) == 0 && m_entries.size() >= kMostNames) {
        reason = "the site named more than 2048 different units in this run";
        return false;
    }
    if (!TakeChange()) {
        reason = "the site's units changed more than 100 times a second";
        return false;
    }
    if (known != m_units.end() && known->second.name != name) {
        // A rename replaces the unit's entry rather than adding one beside it.
        const std::string old = known->second.name;
        if (known->second.present) UnitAway(old);
        m_numbers.erase(old);
        KeepRequestNumber(old, 0, false);
        const auto entry = m_entries.find(old);
        if (entry != m_entries.end() && m_entries.count(name) == 0 &&
            SystemRegistry::Instance()->RenameSystem(RegistryName(old), RegistryName(name))) {
            m_entries.emplace(name, std::move(entry->second));
            m_entries.erase(entry);
            m_listChanged = true;
        }
    }
    FarUnit& unit = m_units[frame.unit];
    unit.name = name;
    m_numbers[name] = frame.unit;
    KeepRequestNumber(name, frame.unit, true);
    if (present) {
        UnitPresent(frame.unit, name);
    } else {
        UnitAway(name);
    }
    unit.present = present;
    return true;
}

std::string RemoteSite::RegistryName(const std::string& name) const {
    return name + " @ " + m_label;
}

void RemoteSite::UnitPresent(std::uint32_t number, const std::string& name) {
    std::unique_ptr<Entry>& slot = m_entries[name];
    if (!slot) {
        slot = std::make_unique<Entry>();
        slot->device = std::make_unique<RemoteUnitDevice>();
        slot->node.handle = slot->device.get();
    }
    Entry& entry = *slot;
    if (entry.present) return;
    // Attached before the registry may start its reader; taken back when no unit was made.
    entry.device->Attach(number, m_outbox, m_session);
    Log(LogCategory::Usb, "site %s: unit %u arrived", m_label.c_str(), number);
    // The registry merges a unit it knows by name.
    if (!UnitSource::Arrived(entry.node, RegistryName(name))) {
        entry.device->Disconnect();
        return;
    }
    entry.present = true;
    m_listChanged = true;
}

void RemoteSite::UnitAway(const std::string& name) {
    const auto found = m_entries.find(name);
    if (found == m_entries.end() || !found->second->present) return;
    Entry& entry = *found->second;
    // Gone first, so that the removal's wait for a write in flight ends at once.
    entry.device->Disconnect();
    UnitSource::Left(entry.node);
    entry.present = false;
    Log(LogCategory::Usb, "site %s: a unit went away", m_label.c_str());
    m_listChanged = true;
    if (m_sessionVersion >= 2) {
        SiteUnitNews news;
        news.kind = SiteUnitNews::Kind::Gone;
        news.unit = RegistryName(name);
        Post(std::move(news));
    }
}

void RemoteSite::AllUnitsAway() {
    for (auto& [name, entry] : m_entries) UnitAway(name);
    m_units.clear();
    m_numbers.clear();
    m_peopleChanged.clear();
    {
        std::lock_guard lock(m_mutex);
        m_requestNumbers.clear();
    }
    TellListChanged();
}

void RemoteSite::TellListChanged() {
    // Once for all the frames one read brought: a site's whole list comes in a few reads, and
    // the window lists its units anew once for each.
    if (!m_listChanged) return;
    m_listChanged = false;
    UnitSource::TellListChanged();
}
