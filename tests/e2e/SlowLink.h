// SlowLink: a network link with the delay and loss of a poor mobile connection, between two
// network namespaces the test makes for itself: "server side" and "device side", joined by a
// virtual switch in each and a wire filter between the two switches that delays every frame and
// drops some, in each direction. Nothing else is connected: traffic stays between the two.
//
// The server side holds ServerAddress(), the device side DeviceAddress(). A server is put on the
// server side by making its listening socket while the calling thread is there (ServerSide), a
// program is run on the device side through DeviceCommand.
//
// Making a link needs root (CAP_NET_ADMIN and CAP_SYS_ADMIN), /dev/net/tun and the switch and
// wire filter programs: Make returns why not when the machine cannot, after undoing what it
// made. The destructor stops the switches and the wire filter and removes both namespaces.
//
// Main thread of the test.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace e2e_support {

struct LinkShape {
    std::chrono::milliseconds DelayEachWay{150};
    int LossPercent = 1;
};

class SlowLink {
public:
    // On success the link is up; otherwise the reason the machine cannot make one.
    static std::variant<std::unique_ptr<SlowLink>, std::string> Make(const std::filesystem::path& folder,
                                                                     LinkShape shape);
    ~SlowLink();
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;

    static constexpr const char* ServerAddress = "10.199.0.1";
    static constexpr const char* DeviceAddress = "10.199.0.2";

    // While alive, sockets the calling thread makes belong to the server side.
    class ServerSide {
    public:
        explicit ServerSide(const SlowLink& link);
        ~ServerSide();
        ServerSide(const ServerSide&) = delete;
        ServerSide& operator=(const ServerSide&) = delete;

    private:
        int _home;
    };

    // The program (an absolute path) and arguments that run `command` (an absolute path first)
    // on the device side.
    std::vector<std::string> DeviceCommand(const std::vector<std::string>& command) const;

private:
    SlowLink(std::filesystem::path folder, std::string serverSide, std::string deviceSide);
    void Build(LinkShape shape);
    void TearDown() noexcept;
    // The control folder of the switch on `tap`'s side.
    std::filesystem::path SwitchSocket(const char* tap) const;

    std::filesystem::path _folder;
    std::string _serverSide;
    std::string _deviceSide;
    bool _namespacesMade = false;
};

}  // namespace e2e_support
