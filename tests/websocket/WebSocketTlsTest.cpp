#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/websocket/WebSocketClient.h"
#include "platform/websocket/WebSocketSettings.h"
#include "tests/engine/TestEngine.h"
#include "tests/websocket/ClientEvents.h"
#include "tests/websocket/EchoServer.h"
#include "tools/launcher-devserver/ServerIdentity.h"

namespace {

using namespace platform::websocket;
using testing_support::ClientEvents;
using testing_support::PumpUntil;
using tools::devserver::MakeIdentityFor;
using tools::devserver::MakeLocalIdentity;

// A TLS echo server and the CA bundle files a client may be pointed at.
class WebSocketTls : public ::testing::Test {
protected:
    std::filesystem::path PathOf(const std::string& name) const { return _folder.Path() / name; }
    // Returns the path it wrote, so that a call can stand directly where the settings want their
    // bundle. The folder belongs to the fixture, so the files last for the whole test.
    std::filesystem::path WriteBundle(const std::string& name, const std::string& pem) {
        testing_support::WriteFile(PathOf(name), pem);
        return PathOf(name);
    }

    // Connects and pumps until the client has opened or has failed and closed.
    static void ConnectAndSettle(WebSocketClient& client, ClientEvents& events) {
        client.Connect();
        // A lone "open" settles it, and so do two lines, which for a failure are "error" and
        // "close". A lone "error" keeps pumping until the close arrives. When the wait runs out,
        // ASSERT_TRUE leaves only this helper and not the test, so callers still check the state
        // or the lines themselves.
        ASSERT_TRUE(PumpUntil(
            [&] { client.DispatchEvents(); },
            [&] { return events.Lines == std::vector<std::string>{"open"} || events.Lines.size() >= 2; }));
    }

private:
    testing_support::TemporaryFolder _folder;
};

std::string SecureAddress(const std::string& host, const testing_support::EchoServer& server) {
    return "wss://" + host + ":" + std::to_string(server.Port()) + "/";
}

TEST_F(WebSocketTls, EchoesTextAndBytesThenClosesWhenTheAuthorityIsTrusted) {
    const auto identity = MakeLocalIdentity();
    testing_support::EchoServer server(identity);
    const auto bundle = WriteBundle("ca.pem", identity.TrustPem);
    // The same certificate has to serve both as an IP address and as a DNS name, which are matched
    // against different kinds of entry in it.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        WebSocketClient client(SecureAddress(host, server), WebSocketSettings{.CaBundle = bundle});
        ClientEvents events(client);
        const auto pump = [&] { client.DispatchEvents(); };

        ConnectAndSettle(client, events);
        // The errors are printed on failure because they hold the reason for a refused
        // certificate, which the state alone does not tell.
        ASSERT_EQ(client.GetState(), WebSocketClient::State::Open)
            << host << ": " << ::testing::PrintToString(events.Errors);
        client.Send(std::string_view("hello"));
        const std::vector<std::uint8_t> bytes{'b', 'y', 't', 'e', 's'};
        client.Send(std::span<const std::uint8_t>(bytes));
        ASSERT_TRUE(PumpUntil(pump, [&] { return events.Lines.size() >= 3; })) << host;
        client.Close();
        ASSERT_TRUE(PumpUntil(pump, [&] { return events.Lines.size() >= 4; })) << host;

        EXPECT_EQ(events.Lines, (std::vector<std::string>{"open", "text hello", "binary bytes", "close"}))
            << host;
    }
    // One connection for each host, both made to the same server.
    EXPECT_EQ(server.OpenedConnections(), 2);
}

TEST_F(WebSocketTls, TakesTheCaBundleTheEngineProvides) {
    const auto identity = MakeLocalIdentity();
    testing_support::EchoServer server(identity);
    testing_support::TemporaryFolder folder;
    platform::engine::Engine engine(testing_support::VirtualEngineOptions(folder.Path()));
    WebSocketSettings provided{.CaBundle = WriteBundle("ca.pem", identity.TrustPem)};
    engine.ProvideService(&provided);
    // Built without settings, the client can learn of the test authority only from the engine: the
    // system's store does not know it, so "open" shows that the provided bundle was used.
    WebSocketClient client(SecureAddress("localhost", server));
    ClientEvents events(client);

    client.Connect();
    ASSERT_TRUE(PumpUntil([&] { engine.RunFrame(); }, [&] { return !events.Lines.empty(); }));
    EXPECT_EQ(events.Lines, std::vector<std::string>{"open"}) << ::testing::PrintToString(events.Errors);
    // The provided settings are destroyed before the engine, so the pointer is withdrawn while it
    // is still valid.
    engine.ProvideService<WebSocketSettings>(nullptr);
}

// A server the client must refuse, and what the client says about it.
struct Refusal {
    // Labels the row in failure messages; it plays no part in the connection.
    const char* Name;
    // The names the server's certificate holds, in OpenSSL's subjectAltName notation.
    const char* CertificateNames;
    // Whether the client's CA bundle holds the server's authority, another one, or none is set
    // (the system's store, which knows no test authority).
    enum class Bundle { ServersAuthority, OtherAuthority, SystemStore } Trust;
    const char* Host;
    // The end of the client's error text, compared exactly, so the wording has to match what the
    // verification reports.
    const char* Reason;
};

const Refusal Refusals[] = {
    {"another authority", "DNS:localhost,IP:127.0.0.1", Refusal::Bundle::OtherAuthority, "127.0.0.1",
     "unable to get local issuer certificate"},
    {"the system's store", "DNS:localhost,IP:127.0.0.1", Refusal::Bundle::SystemStore, "localhost",
     "unable to get local issuer certificate"},
    {"another host's name, by address", "DNS:other.test", Refusal::Bundle::ServersAuthority, "127.0.0.1",
     "IP address mismatch"},
    {"another host's name, by name", "DNS:other.test", Refusal::Bundle::ServersAuthority, "localhost",
     "hostname mismatch"},
    {"an address only, by name", "IP:127.0.0.1", Refusal::Bundle::ServersAuthority, "localhost",
     "hostname mismatch"},
    {"an address written as a name", "DNS:127.0.0.1", Refusal::Bundle::ServersAuthority, "127.0.0.1",
     "IP address mismatch"},
};

TEST_F(WebSocketTls, RefusesAServerItCannotVerifyWithTheReasonAndCloses) {
    for (const Refusal& refusal : Refusals) {
        // A new identity for each row, so the bundle written below has to come from this one for
        // its authority to match the server's.
        const auto identity = MakeIdentityFor("test server", refusal.CertificateNames);
        testing_support::EchoServer server(identity);
        // For the system's store neither branch below applies, and the bundle keeps its default.
        WebSocketSettings settings;
        if (refusal.Trust == Refusal::Bundle::ServersAuthority)
            settings.CaBundle = WriteBundle("servers.pem", identity.TrustPem);
        // A second local identity brings an authority that is valid in itself but did not sign
        // this server's certificate.
        if (refusal.Trust == Refusal::Bundle::OtherAuthority)
            settings.CaBundle = WriteBundle("other.pem", MakeLocalIdentity().TrustPem);
        WebSocketClient client(SecureAddress(refusal.Host, server), settings);
        ClientEvents events(client);

        ConnectAndSettle(client, events);

        EXPECT_EQ(events.Lines, (std::vector<std::string>{"error", "close"})) << refusal.Name;
        // For the row with "DNS:other.test" and the host localhost, the whole text is "the
        // certificate of localhost was refused: hostname mismatch". Comparing the entire vector
        // also proves that there was just one error.
        EXPECT_EQ(events.Errors, std::vector<std::string>{std::string("the certificate of ") + refusal.Host +
                                                          " was refused: " + refusal.Reason})
            << refusal.Name;
        EXPECT_EQ(client.GetState(), WebSocketClient::State::Closed) << refusal.Name;
        // The server counts a connection once its web-socket handshake is done, so zero means that
        // the client gave up during TLS.
        EXPECT_EQ(server.OpenedConnections(), 0) << refusal.Name;
    }
}

TEST_F(WebSocketTls, ACaBundleThatCannotBeReadFailsAtOnce) {
    const auto identity = MakeLocalIdentity();
    testing_support::EchoServer server(identity);
    // With the file that is never written, these cover three ways a bundle can yield no
    // certificate: missing, empty, and readable but without a PEM block.
    WriteBundle("empty.pem", "");
    WriteBundle("text.pem", "no certificate here\n");
    for (const std::string bundle : {"missing.pem", "empty.pem", "text.pem"}) {
        WebSocketClient client(SecureAddress("127.0.0.1", server),
                               WebSocketSettings{.CaBundle = PathOf(bundle)});
        ClientEvents events(client);
        client.Connect();
        // One dispatch is enough, because the bundle must be found unusable during Connect and not
        // later in the handshake.
        client.DispatchEvents();
        EXPECT_EQ(events.Lines, (std::vector<std::string>{"error", "close"})) << bundle;
        ASSERT_EQ(events.Errors.size(), 1u) << bundle;
        // Only the start is compared, since what follows the colon is the cause and may differ
        // between the three files.
        EXPECT_TRUE(
            events.Errors[0].starts_with("cannot read the CA bundle \"" + PathOf(bundle).string() + "\": "))
            << events.Errors[0];
    }
    // An unusable bundle must stop the connection, not make the client fall back to another store
    // or skip the check.
    EXPECT_EQ(server.OpenedConnections(), 0);
}

}  // namespace
