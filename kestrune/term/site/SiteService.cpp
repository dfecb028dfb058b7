#include "term/site/SiteService.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "diagnostics/Log.h"
#include "platform/WaitReady.h"
#include "term/Messages.h"
#include "term/ServedUnit.h"
#include "term/TermSession.h"
#include "term/site/PasswordPrompt.h"
#include "term/site/PeerPerson.h"
#include "usb/UsbProblemText.h"

namespace {

using Remote::Frame;
using Remote::FrameType;

// While units stream, the loop gathers their bytes for this long before it writes them out.
constexpr std::chrono::milliseconds kGather{10};
// A unit's log is written when this much is waiting, or when the oldest byte is this old.
constexpr std::size_t kLogBatch = std::size_t{256} * 1024;
constexpr std::chrono::milliseconds kLogAge{200};
// Enough of the latest output to see a prompt at its end.
constexpr std::size_t kPromptTail = 256;
// One read per client and pass: a client that floods cannot starve the others.
constexpr std::size_t kReadPiece = std::size_t{64} * 1024;
// How long a client that is cut off has to read what was queued for it, its goodbye last.
constexpr std::chrono::seconds kGoodbyeTime{5};

Frame UnitFrame(FrameType type, std::uint32_t unit, std::uint32_t value = 0) {
    Frame frame;
    frame.type = type;
    frame.unit = unit;
    frame.value = value;
    return frame;
}

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

timespec Timespec(std::chrono::nanoseconds wait) {
    if (wait.count() < 0) wait = std::chrono::nanoseconds(0);
    timespec spec{};
    spec.tv_sec = static_cast<time_t>(wait.count() / 1000000000);
    spec.tv_nsec = static_cast<long>(wait.count() % 1000000000);
    return spec;
}

}  // namespace

SiteService::SiteService(SystemRegistry& registry, ServeEvents& events, const SignalGate& signals,
                         int listenFd, const SiteSettings& settings, SiteLog& log, AuditLog& audit)
    : m_registry(registry),
      m_events(events),
      m_signals(signals),
      m_listenFd(listenFd),
      m_settings(settings),
      m_log(log),
      m_audit(audit) {}

SiteService::~SiteService() {
    for (auto& [id, client] : m_clients) {
        if (client->fd >= 0) ::close(client->fd);
    }
    for (Unit& unit : m_units) {
        if (unit.session) unit.session->Close();
    }
}

int SiteService::Run() {
    ServeEvents::Taken taken;
    std::vector<Platform::Waitable> watched;
    std::vector<Client*> watchedClients;
    std::unique_ptr<bool[]> ready;
    std::size_t readyCapacity = 0;
    for (;;) {
        const Clock::time_point now = Clock::now();
        watched.clear();
        watchedClients.clear();
        // While units stream, their wake-ups are left for the gathering time to pass.
        const bool gathering = m_unitBytesCame;
        watched.push_back(gathering ? Platform::Waitable{} : m_events.Wake());
        watched.push_back(Platform::Waitable{m_listenFd, false});
        for (auto& [id, client] : m_clients) {
            // A client being cut off is only written to, until its goodbye is out.
            if (!client->gone) {
                watched.push_back(Platform::Waitable{client->fd, false});
                watchedClients.push_back(client.get());
            }
            if (client->out.size() > client->outStart) {
                watched.push_back(Platform::Waitable{client->fd, true});
                watchedClients.push_back(client.get());
            }
        }
        Clock::duration wait = std::chrono::seconds(1);
        if (gathering) wait = kGather;
        for (const Unit& unit : m_units) {
            if (!unit.logPending.empty()) wait = std::min(wait, unit.logSince + kLogAge - now);
        }
        if (watched.size() > readyCapacity) {
            readyCapacity = watched.size() * 2;
            ready = std::make_unique<bool[]>(readyCapacity);
        }
        std::fill_n(ready.get(), watched.size(), false);
        const timespec timeout = Timespec(wait);
        const Platform::WaitOutcome outcome =
            Platform::WaitReady(watched.data(), watched.size(), ready.get(), &timeout, &m_signals);
        if (const int signal = m_signals.Caught()) {
            for (auto& [id, client] : m_clients) {
                Frame goodbye;
                goodbye.type = FrameType::Goodbye;
                goodbye.bytes = "the site service was stopped";
                Queue(*client, goodbye);
                WriteOut(*client);
            }
            FlushLogs(true);
            return ExitStatusForSignal(signal);
        }
        if (outcome == Platform::WaitOutcome::Failed) {
            PrintMessage("site: poll failed");
            FlushLogs(true);
            return kExitFailed;
        }
        // The units' news first, every pass: while gathering it was not watched.
        m_unitBytesCame = false;
        m_events.Take(taken);
        for (const std::string& problem : taken.problems) PrintMessage(problem);
        if (taken.systemsChanged) ScanUnits();
        // A unit's blocks of one pass go out as one: one piece of data per unit and pass, however
        // the units' reads interleave.
        const auto handOn = [&](std::uint32_t number) {
            std::string& bytes = m_passBytes[number];
            if (bytes.empty()) return;
            OnUnitData(number, bytes);
            bytes.clear();
        };
        m_passBytes.resize(m_units.size());
        for (ServeEvents::Event& event : taken.events) {
            if (event.unit >= m_units.size()) continue;
            Unit& unit = m_units[event.unit];
            if (!unit.session || event.generation != unit.generation) continue;
            if (event.kind == ServeEvents::Event::Kind::Data) {
                TakeReceived(event.unit);
                continue;
            }
            // A state change in its place among the bytes: after those of the connection before
            // it (the batch stopped at its cut), ahead of those of the next.
            if (event.kind == ServeEvents::Event::Kind::State) TakeReceived(event.unit);
            handOn(event.unit);
            switch (event.kind) {
                case ServeEvents::Event::Kind::State:
                    unit.session->PassStateChange();
                    for (const std::uint64_t id : unit.clients) {
                        if (Client* client = Find(id)) {
                            Queue(*client,
                                  UnitFrame(FrameType::State, event.unit, event.connected ? 1 : 0));
                        }
                    }
                    TakeReceived(event.unit);
                    break;
                case ServeEvents::Event::Kind::Written:
                    OnLineAnswered(event.unit, unit.session->LineWritten(),
                                   Remote::WriteResult::Written);
                    break;
                case ServeEvents::Event::Kind::NotWritten:
                    OnLineAnswered(event.unit, unit.session->LineNotWritten(),
                                   WriteResultOf(event.failure));
                    break;
                case ServeEvents::Event::Kind::Data:
                    break;
            }
        }
        for (std::uint32_t number = 0; number < m_passBytes.size(); ++number) handOn(number);
        if (outcome == Platform::WaitOutcome::Ready) {
            if (ready[1]) Accept();
            for (std::size_t i = 2; i < watched.size(); ++i) {
                Client& client = *watchedClients[i - 2];
                if (!ready[i] || client.fd < 0) continue;
                if (watched[i].forWriting) {
                    WriteOut(client);
                } else if (!client.gone) {
                    ReadClient(client);
                }
            }
        }
        const Clock::time_point after = Clock::now();
        for (auto& [id, client] : m_clients) {
            if (client->version == 0 && !client->gone && after - client->since > kHelloTime) {
                Cut(*client,
                    "the client did not greet within " + std::to_string(kHelloTime.count()) + " s");
            }
            if (client->out.size() > client->outStart) WriteOut(*client);
            if (client->gone && client->fd >= 0 &&
                (client->out.size() == client->outStart || after > client->closeBy)) {
                CloseSocket(*client);
            }
        }
        FlushLogs(false);
        RemoveGone();
    }
}

void SiteService::ScanUnits() {
    for (const SystemId id : m_registry.GetSystemIds()) {
        std::string name;
        if (!m_registry.GetSystemName(id, name)) continue;
        const bool present = m_registry.IsSystemAttached(id);
        std::uint32_t number = 0;
        while (number < m_units.size() && m_units[number].id != id) ++number;
        const bool added = number == m_units.size();
        if (added) {
            m_units.emplace_back();
            m_units.back().id = id;
            m_units.back().name = name;
            m_units.back().present = present;
        }
        Unit& unit = m_units[number];
        if (!unit.opened) TryOpen(number);
        if (!added && unit.present == present && unit.name == name) continue;
        if (!added) {
            PrintMessage("\"" + name + "\" " + (present ? "is back" : "went away"));
        }
        unit.present = present;
        unit.name = name;
        for (auto& [clientId, client] : m_clients) {
            if (client->version == 0 || client->gone) continue;
            if (client->told.size() <= number) client->told.resize(number + 1, false);
            if (AccessOf(*client, number) == UnitAccess::None && !client->told[number]) continue;
            client->told[number] = true;
            Frame frame = UnitFrame(FrameType::Unit, number, present ? 1 : 0);
            frame.bytes = name;
            Queue(*client, frame);
        }
    }
}

void SiteService::TryOpen(std::uint32_t number) {
    Unit& unit = m_units[number];
    // Opened once and for good: the registry reads it again when it comes back.
    ++unit.generation;
    // The reader waits for the input holder's terminal, as it would for a single client's; the
    // loop releases what it has handed on.
    OpenResult opened = OpenResult::Failed;
    unit.session = OpenServedUnit(m_registry, m_events, unit.id, number, unit.generation, opened);
    if (unit.session == nullptr) {
        PrintMessage(UnitNotOpenedText(unit.name, opened) +
                     " It is tried again when the units change.");
        return;
    }
    unit.opened = true;
    PrintMessage("serving and logging \"" + unit.name + "\"");
}

void SiteService::Accept() {
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        auto client = std::make_unique<Client>();
        client->fd = fd;
        client->id = m_nextClient++;
        client->since = Clock::now();
        std::string error;
        if (m_clients.size() >= kMostClients) {
            PrintMessage("site: a client is turned away: " + std::to_string(kMostClients) +
                         " are connected");
            ::close(fd);
            continue;
        }
        if (!PeerPerson(fd, client->person, error)) {
            PrintMessage("site: a client is turned away: " + error);
            ::close(fd);
            continue;
        }
        Diagnostics::Log(Diagnostics::LogCategory::Unit, "site: client %llu connected (uid %u)",
                         static_cast<unsigned long long>(client->id), client->person.uid);
        m_clients.emplace(client->id, std::move(client));
    }
}

void SiteService::ReadClient(Client& client) {
    char buffer[kReadPiece];
    const ssize_t count = ::read(client.fd, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (count <= 0) {
        Cut(client, {});
        return;
    }
    client.decoder.Feed(buffer, static_cast<std::size_t>(count));
    while (const auto frame = client.decoder.Next()) {
        if (!Handle(client, *frame) || client.gone) return;
    }
    if (client.decoder.Broken()) Cut(client, client.decoder.Error());
}

bool SiteService::Handle(Client& client, const Frame& frame) {
    const auto fail = [&](std::string why) {
        Cut(client, std::move(why));
        return false;
    };
    switch (frame.type) {
        case FrameType::Hello:
            Greet(client);
            return true;
        case FrameType::Goodbye:
            Cut(client, {});
            return false;
        case FrameType::Open:
        case FrameType::Close:
        case FrameType::Data:
        case FrameType::Credit:
        case FrameType::TakeOver:
            break;
        default:
            return fail("the client sent a frame only a site sends (type " +
                        std::to_string(static_cast<unsigned>(frame.type)) + ")");
    }
    if (frame.unit >= client.told.size() || !client.told[frame.unit]) {
        return fail("the client named unit " + std::to_string(frame.unit) +
                    ", which it was not told of");
    }
    const auto open = client.open.find(frame.unit);
    switch (frame.type) {
        case FrameType::Open: {
            if (open != client.open.end()) break;
            const Clock::time_point now = Clock::now();
            if (now - client.opensSince > std::chrono::minutes(1)) {
                client.opensSince = now;
                client.opens = 0;
            }
            if (++client.opens > kMostOpensPerMinute) {
                return fail("the client opened units more than " +
                            std::to_string(kMostOpensPerMinute) + " times in a minute");
            }
            Attach(client, frame.unit);
            break;
        }
        case FrameType::Close:
            if (open != client.open.end()) Detach(client, frame.unit, "closed");
            break;
        case FrameType::Data:
            if (open == client.open.end()) {
                Queue(client,
                      UnitFrame(FrameType::WriteResult, frame.unit,
                                static_cast<std::uint32_t>(Remote::WriteResult::NotConnected)));
            } else if (open->second.answers.size() >= m_settings.linesWaiting) {
                return fail("the client sent more than " + std::to_string(m_settings.linesWaiting) +
                            " lines without waiting for their answers");
            } else {
                WriteLine(client, frame.unit, frame.bytes);
            }
            break;
        case FrameType::Credit:
            if (open != client.open.end()) {
                // Saturates: a client cannot wrap the count round to a small one.
                const std::uint64_t total = std::uint64_t{open->second.credit} + frame.value;
                open->second.credit =
                    total > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(total);
                SendAllowed(client, frame.unit, open->second);
                if (m_units[frame.unit].holder == client.id) Release(frame.unit);
            }
            break;
        case FrameType::TakeOver:
            if (open != client.open.end()) TakeOver(client, frame.unit);
            break;
        default:
            break;
    }
    return true;
}

void SiteService::Greet(Client& client) {
    client.version = client.decoder.Version();
    Queue(client, Remote::HelloFrame(client.version));
    client.told.assign(m_units.size(), false);
    std::size_t named = 0;
    for (std::uint32_t number = 0; number < m_units.size(); ++number) {
        if (AccessOf(client, number) == UnitAccess::None) continue;
        client.told[number] = true;
        ++named;
        Frame frame = UnitFrame(FrameType::Unit, number, m_units[number].present ? 1 : 0);
        frame.bytes = m_units[number].name;
        Queue(client, frame);
        if (client.version >= 2) {
            Frame people = UnitFrame(FrameType::People, number);
            for (const std::uint64_t id : m_units[number].clients)
                people.names.push_back(NameOf(id));
            Queue(client, people);
        }
    }
    Diagnostics::Log(Diagnostics::LogCategory::Unit,
                     "site: client %llu speaks version %u, %zu units named to it",
                     static_cast<unsigned long long>(client.id), client.version, named);
}

void SiteService::Attach(Client& client, std::uint32_t number) {
    Unit& unit = m_units[number];
    if (unit.clients.size() >= m_settings.clientsPerUnit) {
        Queue(client, UnitFrame(FrameType::State, number, 0));
        if (client.version >= 2) {
            Frame dropped = UnitFrame(FrameType::Dropped, number);
            dropped.bytes = "the unit has " + std::to_string(unit.clients.size()) +
                            " people on it, the most the site takes";
            Queue(client, dropped);
        }
        return;
    }
    Attachment& attachment = client.open[number];
    attachment.serial = m_nextSerial++;
    attachment.credit = Remote::kInitialCredit;
    unit.clients.push_back(client.id);
    const bool takes = unit.holder == 0 && AccessOf(client, number) == UnitAccess::Write;
    if (takes) unit.holder = client.id;
    Queue(client, UnitFrame(FrameType::State, number,
                            unit.opened && m_registry.IsSystemAttached(unit.id) ? 1 : 0));
    if (client.version >= 2) {
        if (takes) {
            TellHolder(number, Remote::HolderChange::Opened);
        } else {
            SendHolderTo(
                client, number,
                unit.holder == 0 ? Remote::HolderChange::Nobody : Remote::HolderChange::Opened);
        }
        const std::string replay = unit.replay.Contents();
        Remote::AppendReplay(number, replay, client.out);
        attachment.credit -= static_cast<std::uint32_t>(replay.size());
    } else if (takes) {
        TellHolder(number, Remote::HolderChange::Opened);
    }
    TellPeople(number);
    Record({"attach", client.person.name, unit.name, {}, false, {}});
}

void SiteService::Detach(Client& client, std::uint32_t number, std::string_view why) {
    Unit& unit = m_units[number];
    client.open.erase(number);
    unit.clients.erase(std::remove(unit.clients.begin(), unit.clients.end(), client.id),
                       unit.clients.end());
    if (unit.holder == client.id) {
        unit.holder = 0;
        for (const std::uint64_t id : unit.clients) {
            const Client* next = Find(id);
            if (next != nullptr && AccessOf(*next, number) == UnitAccess::Write) {
                unit.holder = id;
                break;
            }
        }
        TellHolder(number,
                   unit.holder != 0 ? Remote::HolderChange::Left : Remote::HolderChange::Nobody);
    }
    Release(number);
    TellPeople(number);
    Record({"detach", client.person.name, unit.name, {}, false, why});
}

void SiteService::TakeOver(Client& client, std::uint32_t number) {
    Unit& unit = m_units[number];
    if (AccessOf(client, number) != UnitAccess::Write) {
        SendHolderTo(client, number, unit.lastChange);
        return;
    }
    if (unit.holder == client.id) return;
    const std::string previous = unit.holder != 0 ? NameOf(unit.holder) : std::string();
    unit.holder = client.id;
    TellHolder(number, Remote::HolderChange::TakenOver);
    Release(number);
    Record({"take-over", client.person.name, unit.name, {}, false, previous});
}

void SiteService::WriteLine(Client& client, std::uint32_t number, const std::string& line) {
    Unit& unit = m_units[number];
    Attachment& attachment = client.open[number];
    // Judged by the output before the line: what the unit asked for when it was typed.
    const bool masked = EndsWithPrompt(unit.replay.Tail(kPromptTail), m_settings.passwordPrompts);
    if (unit.holder != client.id) {
        attachment.answers.emplace_back(client.version >= 2 ? Remote::WriteResult::Refused
                                                            : Remote::WriteResult::Failed);
        Record({"refused", client.person.name, unit.name, WithoutLineEnd(line), masked, {}});
        SendAnswers(client, number, attachment);
        return;
    }
    if (!unit.opened) {
        attachment.answers.emplace_back(Remote::WriteResult::NotConnected);
        SendAnswers(client, number, attachment);
        return;
    }
    attachment.answers.emplace_back();
    unit.lines.emplace_back(client.id, attachment.serial);
    Record({"line", client.person.name, unit.name, WithoutLineEnd(line), masked, {}});
    unit.session->Send(LineLedger::Source::Typed, line);
}

void SiteService::OnLineAnswered(std::uint32_t number, const LineLedger::Report& report,
                                 Remote::WriteResult result) {
    Unit& unit = m_units[number];
    // The account and the senders are kept in step: a report no line was open for is nobody's.
    if (!report.open || unit.lines.empty()) return;
    const auto [clientId, serial] = unit.lines.front();
    unit.lines.pop_front();
    Client* client = Find(clientId);
    if (client == nullptr) return;
    const auto open = client->open.find(number);
    if (open == client->open.end() || open->second.serial != serial) return;
    for (auto& answer : open->second.answers) {
        if (!answer) {
            answer = result;
            break;
        }
    }
    SendAnswers(*client, number, open->second);
}

void SiteService::SendAnswers(Client& client, std::uint32_t number, Attachment& attachment) {
    while (!attachment.answers.empty() && attachment.answers.front()) {
        Queue(client, UnitFrame(FrameType::WriteResult, number,
                                static_cast<std::uint32_t>(*attachment.answers.front())));
        attachment.answers.pop_front();
    }
}

void SiteService::TakeReceived(std::uint32_t number) {
    UnitSession& session = *m_units[number].session;
    std::string& bytes = m_passBytes[number];
    // Ends at the unit's backlog bound at the latest: nothing is released before it is handed
    // on. At a cut the batch stays awake, and the change's event takes the rest.
    do {
        session.TakeReceived(
            SIZE_MAX, [&bytes](const PendingBatch::Blocks& blocks, const auto& /*arrivals*/) {
                for (const auto& block : blocks) bytes += *block;
                return true;
            });
    } while (!session.ReceivedAtCut() && !session.RestReceived());
    if (!bytes.empty()) m_unitBytesCame = true;
}

void SiteService::OnUnitData(std::uint32_t number, const std::string& bytes) {
    Unit& unit = m_units[number];
    unit.replay.Append(bytes);
    if (unit.logPending.empty()) unit.logSince = Clock::now();
    unit.logPending += bytes;
    unit.unreleased += bytes.size();
    // A copy of the list: a watcher dropped below leaves it.
    const std::vector<std::uint64_t> clients = unit.clients;
    for (const std::uint64_t id : clients) {
        Client* client = Find(id);
        if (client == nullptr || client->gone) continue;
        const auto open = client->open.find(number);
        if (open == client->open.end()) continue;
        Attachment& attachment = open->second;
        if (attachment.backlog.empty() && attachment.credit >= bytes.size()) {
            Remote::AppendData(number, bytes, client->out);
            attachment.credit -= static_cast<std::uint32_t>(bytes.size());
            CheckOutBound(*client);
            continue;
        }
        attachment.backlog += bytes;
        SendAllowed(*client, number, attachment);
        if (unit.holder != id && attachment.backlog.size() > m_settings.slowClientBytes) {
            Drop(*client, number,
                 "the client fell more than " + std::to_string(m_settings.slowClientBytes) +
                     " bytes behind the unit");
        }
    }
    Release(number);
}

void SiteService::SendAllowed(Client& client, std::uint32_t number, Attachment& attachment) {
    const std::size_t count = std::min<std::size_t>(attachment.credit, attachment.backlog.size());
    if (count == 0) return;
    Remote::AppendData(number, std::string_view(attachment.backlog).substr(0, count), client.out);
    attachment.backlog.erase(0, count);
    attachment.credit -= static_cast<std::uint32_t>(count);
    CheckOutBound(client);
}

void SiteService::Release(std::uint32_t number) {
    Unit& unit = m_units[number];
    std::size_t keep = 0;
    // The holder's terminal holds the unit back, as a single client's does; watchers never do.
    if (const Client* holder = unit.holder != 0 ? Find(unit.holder) : nullptr) {
        const auto open = holder->open.find(number);
        if (open != holder->open.end()) keep = open->second.backlog.size();
    }
    if (unit.unreleased <= keep || !unit.session) return;
    unit.session->Release(unit.unreleased - keep);
    unit.unreleased = keep;
}

void SiteService::TellHolder(std::uint32_t number, Remote::HolderChange change) {
    Unit& unit = m_units[number];
    unit.lastChange = change;
    for (const std::uint64_t id : unit.clients) {
        Client* client = Find(id);
        if (client != nullptr && client->version >= 2) SendHolderTo(*client, number, change);
    }
}

void SiteService::SendHolderTo(Client& client, std::uint32_t number, Remote::HolderChange change) {
    const Unit& unit = m_units[number];
    Remote::Part part = Remote::Part::WatchOnly;
    if (unit.holder == client.id) {
        part = Remote::Part::Holding;
    } else if (AccessOf(client, number) == UnitAccess::Write) {
        part = Remote::Part::Watching;
    }
    Frame frame = UnitFrame(FrameType::Holder, number, static_cast<std::uint32_t>(part));
    frame.change = static_cast<std::uint32_t>(change);
    if (unit.holder != 0) frame.bytes = NameOf(unit.holder).substr(0, Remote::kMaxPersonName);
    Queue(client, frame);
}

void SiteService::TellPeople(std::uint32_t number) {
    const Unit& unit = m_units[number];
    Frame frame = UnitFrame(FrameType::People, number);
    for (const std::uint64_t id : unit.clients) {
        frame.names.push_back(NameOf(id).substr(0, Remote::kMaxPersonName));
    }
    for (auto& [id, client] : m_clients) {
        if (client->version < 2 || client->gone || number >= client->told.size() ||
            !client->told[number]) {
            continue;
        }
        Queue(*client, frame);
    }
}

void SiteService::Drop(Client& client, std::uint32_t number, const std::string& why) {
    PrintMessage("site: \"" + m_units[number].name + "\" is closed for " + client.person.name +
                 ": " + why);
    if (client.version >= 2) {
        Frame dropped = UnitFrame(FrameType::Dropped, number);
        dropped.bytes = why;
        Queue(client, dropped);
    } else {
        Queue(client, UnitFrame(FrameType::State, number, 0));
    }
    Detach(client, number, why);
}

void SiteService::Cut(Client& client, std::string why) {
    if (client.gone) return;
    if (!why.empty()) {
        PrintMessage("site: the session of " + client.person.name + " ends: " + why);
        Frame goodbye;
        goodbye.type = FrameType::Goodbye;
        goodbye.bytes = why;
        Queue(client, goodbye);
    }
    client.gone = true;
    client.closeBy = Clock::now() + kGoodbyeTime;
    std::vector<std::uint32_t> open;
    for (const auto& [number, attachment] : client.open) open.push_back(number);
    for (const std::uint32_t number : open) {
        Detach(client, number, why.empty() ? "the client left" : why);
    }
    // What is queued (the goodbye last) goes out as the client reads it, for a while.
    if (why.empty()) {
        CloseSocket(client);
    } else {
        WriteOut(client);
        if (client.fd >= 0 && client.out.size() == client.outStart) CloseSocket(client);
    }
}

void SiteService::CloseSocket(Client& client) {
    if (client.fd < 0) return;
    ::close(client.fd);
    client.fd = -1;
    client.out.clear();
    client.outStart = 0;
    Diagnostics::Log(Diagnostics::LogCategory::Unit, "site: client %llu gone",
                     static_cast<unsigned long long>(client.id));
}

void SiteService::Queue(Client& client, const Frame& frame) {
    if (client.gone) return;
    Remote::AppendFrame(frame, client.out);
}

void SiteService::CheckOutBound(Client& client) {
    // A client that does not read its socket (while granting credit) is cut off before what
    // waits for it grows past what an honest client could have outstanding.
    const std::size_t bound =
        m_settings.slowClientBytes + Remote::kInitialCredit * (client.open.size() + 1);
    if (client.out.size() - client.outStart > bound) {
        Cut(client, "the client did not read what it was sent (" +
                        std::to_string(client.out.size() - client.outStart) + " bytes waiting)");
    }
}

void SiteService::WriteOut(Client& client) {
    if (client.fd < 0) return;
    while (client.out.size() > client.outStart) {
        const ssize_t written = ::send(client.fd, client.out.data() + client.outStart,
                                       client.out.size() - client.outStart, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (written <= 0) {
            if (client.gone) {
                CloseSocket(client);
            } else {
                Cut(client, {});
            }
            return;
        }
        client.outStart += static_cast<std::size_t>(written);
    }
    // Written bytes go at once when nothing waits, else once they are half of what is held.
    if (client.outStart == client.out.size()) {
        client.out.clear();
        client.outStart = 0;
    } else if (client.outStart > client.out.size() / 2) {
        client.out.erase(0, client.outStart);
        client.outStart = 0;
    }
}

void SiteService::FlushLogs(bool all) {
    const Clock::time_point now = Clock::now();
    for (Unit& unit : m_units) {
        if (unit.logPending.empty()) continue;
        if (!all && unit.logPending.size() < kLogBatch && now - unit.logSince < kLogAge) continue;
        std::string error;
        if (!m_log.Append(unit.name, unit.logPending, std::chrono::system_clock::now(), error)) {
            if (error != m_lastLogError) PrintMessage(error);
            m_lastLogError = error;
        } else {
            m_lastLogError.clear();
        }
        unit.logPending.clear();
    }
}

void SiteService::RemoveGone() {
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        it = it->second->gone && it->second->fd < 0 ? m_clients.erase(it) : std::next(it);
    }
}

void SiteService::Record(const AuditLog::Entry& entry) {
    std::string error;
    if (!m_audit.Record(entry, std::chrono::system_clock::now(), error)) {
        if (error != m_lastAuditError) PrintMessage(error);
        m_lastAuditError = error;
    } else {
        m_lastAuditError.clear();
    }
}

UnitAccess SiteService::AccessOf(const Client& client, std::uint32_t number) const {
    return m_settings.AccessFor(client.person, m_units[number].name);
}

SiteService::Client* SiteService::Find(std::uint64_t id) {
    const auto found = m_clients.find(id);
    return found == m_clients.end() || found->second->gone ? nullptr : found->second.get();
}

std::string SiteService::NameOf(std::uint64_t id) {
    const Client* client = Find(id);
    return client != nullptr ? client->person.name : std::string();
}
