// The site service's main loop (kestrune-term --site): it holds every unit of the machine open
// for as long as the unit is known, writes each one's bytes to the site log, keeps the latest
// 64 KiB of each for replay, and serves the clients of its local socket (each a
// `kestrune-term --serve` that sshd started for a desktop) with the site protocol: several
// clients on one unit, one of them holding the input. The unit log and the clients are written
// in batches: while units stream, a pass of the loop takes what came over up to 10 ms and makes
// one write per unit's log (at most every 200 ms) and one per client. Each unit is open through its
// session (session/UnitSession), whose batch the loop takes when woken; a change of the unit's
// state cuts the batch, so that the bytes of a new connection follow the news of it. One thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "remote/FrameCodec.h"
#include "session/UnitSession.h"
#include "term/ServeEvents.h"
#include "term/SignalGate.h"
#include "term/SiteLog.h"
#include "term/site/AuditLog.h"
#include "term/site/ReplayRing.h"
#include "term/site/SiteSettings.h"
#include "unit/SystemRegistry.h"

class SiteService {
public:
    // `listenFd`: a listening local socket, non-blocking; the service closes the clients it
    // accepts, not the socket.
    SiteService(SystemRegistry& registry, ServeEvents& events, const SignalGate& signals,
                int listenFd, const SiteSettings& settings, SiteLog& log, AuditLog& audit);
    ~SiteService();
    SiteService(const SiteService&) = delete;
    SiteService& operator=(const SiteService&) = delete;

    // Runs until a signal ends it; returns the exit status.
    int Run();

    static constexpr std::size_t kMostClients = 1024;
    static constexpr std::chrono::seconds kHelloTime{30};
    // Opens per client and minute: each is a line of the work record, which a client that opens
    // and closes in a loop would otherwise fill.
    static constexpr int kMostOpensPerMinute = 600;

private:
    using Clock = std::chrono::steady_clock;

    struct Attachment {
        std::uint64_t serial = 0;
        std::uint32_t credit = 0;
        std::string backlog;  // received, waiting for the client's credit
        // The answers to the client's lines in the order it sent them; empty until known.
        std::deque<std::optional<Remote::WriteResult>> answers;
    };

    struct Client {
        std::uint64_t id = 0;
        int fd = -1;
        Person person;
        Remote::FrameDecoder decoder{Remote::kHighestVersion};
        std::uint16_t version = 0;  // 0 until its Hello
        std::string out;            // frames not yet written
        std::size_t outStart = 0;   // the first byte of `out` not yet written
        std::map<std::uint32_t, Attachment> open;
        std::vector<bool> told;  // by unit number: the unit was named to it
        Clock::time_point since;
        Clock::time_point opensSince;  // the start of the minute its opens are counted in
        int opens = 0;
        bool gone = false;          // off every unit; its socket closes once its goodbye is out
        Clock::time_point closeBy;  // gone: the socket closes then at the latest
    };

    struct Unit {
        SystemId id = 0;
        std::string name;
        bool present = false;
        bool opened = false;
        std::uint32_t generation = 0;  // of the session: events of an earlier one are dropped
        std::unique_ptr<UnitSession> session;  // while opened
        ReplayRing replay{Remote::kReplayBytes};
        std::vector<std::uint64_t> clients;  // in the order they opened it
        std::uint64_t holder = 0;            // 0: nobody
        Remote::HolderChange lastChange = Remote::HolderChange::Nobody;
        std::string logPending;
        Clock::time_point logSince;
        std::size_t unreleased = 0;  // received bytes not yet given back to the reader
        // Who sent each line the session's account holds open: client, attach serial.
        std::deque<std::pair<std::uint64_t, std::uint64_t>> lines;
    };

    void ScanUnits();
    void TryOpen(std::uint32_t number);
    void Accept();
    void ReadClient(Client& client);
    bool Handle(Client& client, const Remote::Frame& frame);  // false: cut the client off
    void Greet(Client& client);
    void Attach(Client& client, std::uint32_t number);
    void Detach(Client& client, std::uint32_t number, std::string_view why);
    void TakeOver(Client& client, std::uint32_t number);
    void WriteLine(Client& client, std::uint32_t number, const std::string& line);
    void TakeReceived(std::uint32_t number);  // into this pass's bytes, up to a state change
    void OnUnitData(std::uint32_t number, const std::string& bytes);
    void OnLineAnswered(std::uint32_t number, const LineLedger::Report& report,
                        Remote::WriteResult result);
    void SendAllowed(Client& client, std::uint32_t number, Attachment& attachment);
    void SendAnswers(Client& client, std::uint32_t number, Attachment& attachment);
    void TellHolder(std::uint32_t number, Remote::HolderChange change);
    void SendHolderTo(Client& client, std::uint32_t number, Remote::HolderChange change);
    void TellPeople(std::uint32_t number);
    void Release(std::uint32_t number);
    void Drop(Client& client, std::uint32_t number, const std::string& why);
    void Cut(Client& client, std::string why);
    void CloseSocket(Client& client);
    void Queue(Client& client, const Remote::Frame& frame);
    void WriteOut(Client& client);
    void CheckOutBound(Client& client);
    void FlushLogs(bool all);
    void RemoveGone();
    void Record(const AuditLog::Entry& entry);
    UnitAccess AccessOf(const Client& client, std::uint32_t number) const;
    Client* Find(std::uint64_t id);
    std::string NameOf(std::uint64_t id);

    SystemRegistry& m_registry;
    ServeEvents& m_events;
    const SignalGate& m_signals;
    const int m_listenFd;
    const SiteSettings& m_settings;
    SiteLog& m_log;
    AuditLog& m_audit;
    std::vector<Unit> m_units;  // index = the unit's number in the protocol
    std::map<std::uint64_t, std::unique_ptr<Client>> m_clients;
    std::uint64_t m_nextClient = 1;
    std::uint64_t m_nextSerial = 1;
    std::vector<std::string> m_passBytes;  // by unit number: what came in this pass
    bool m_unitBytesCame = false;          // in the last pass: the next one gathers for a while
    std::string m_lastLogError;
    std::string m_lastAuditError;
};
