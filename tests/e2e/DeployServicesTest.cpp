// The dev server and nginx answer a deploy folder's version requests the same: one table of
// requests sent to both over HTTPS, status, body and Retry-After compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "tests/deploy/DeployFolder.h"
#include "tests/devserver/BlockingFetch.h"
#include "tests/e2e/NginxServer.h"
#include "tools/deploy/ChannelChanges.h"
#include "tools/launcher-devserver/DevServer.h"

namespace {

using devserver_test::Fetch;
using devserver_test::Fetched;
using e2e_support::NginxServer;
using e2e_support::ServedFolder;
using namespace tools::deploy;

// The content type comes last with a default, so only the row that is not a form has to name one.
struct Sent {
    const char* Name;
    std::string Body;
    std::string ContentType = "application/x-www-form-urlencoded";
};

// The value of header `name` in a raw header block, or "".
std::string HeaderValue(const std::string& headers, std::string name) {
    // The search runs on a lowered copy, as the two servers may spell header names differently.
    // Lowering keeps the length, so offsets found in the copy are valid in `headers`, from which
    // the value is taken with its case intact.
    std::string lower = headers;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // The leading newline ties the match to the start of a line, so a longer header that ends in
    // `name` is not taken. The status line comes first, so a header has a newline before it.
    const std::size_t at = lower.find("\n" + name + ":");
    if (at == std::string::npos) return "";
    // Skips the newline, the name and the colon: for "\nretry-after: 120" that is 11 + 2 = 13
    // characters, then the space.
    const std::size_t start = headers.find_first_not_of(' ', at + name.size() + 2);
    return headers.substr(start, headers.find_first_of("\r\n", start) - start);
}

// The trust file is a parameter because the two servers have different authorities.
Fetched Post(const std::string& base, const std::filesystem::path& trust, const Sent& sent) {
    return Fetch(base + "/prd/platform/version/getVersion",
                 {trust, sent.Body, 30'000, {"Content-Type: " + sent.ContentType}});
}

TEST(DeployServices, DevServerAndNginxAnswerEveryRequestTheSame) {
    deploy_test::DeployFolder deploy;
    // The second argument bounds the app versions a release is for: release 1 up to 1.9.99,
    // releases 2 and 4 from 2.0. Version 1.10 falls between them in production, because its parts
    // compare as numbers and 10 is after 9.
    deploy.AddRelease("1", "..1.9.99");
    deploy.AddRelease("2", "2.0..");
    deploy.AddRelease("3");
    deploy.AddRelease("4", "2.0..");
    Promote(deploy.Path(), "production", "1");
    Promote(deploy.Path(), "production", "2");
    // Release 4 covers the same versions as release 2, so an app from 2.0 on has two candidates in
    // production.
    StartRollout(deploy.Path(), "production", "4", ParsePercent("12.5"));
    Promote(deploy.Path(), "staging", "3");
    Promote(deploy.Path(), "testers", "3");
    // Traced through the table: build type 7 with isPre=1 takes the "7.pre" route to testers,
    // which answers with Retry-After 120.
    Shed(deploy.Path(), "testers", 120);
    // "ghost" is routed to but has no channel set up, and build type 6 has no route, so it falls
    // to production.
    WriteRoutes(deploy.Path(),
                Routes{{{"2", "staging"}, {"7.pre", "testers"}, {"5", "ghost"}}, "production"});
    std::filesystem::create_directories(deploy.Path() / "content" / "assemblies");

    testing_support::TemporaryFolder work;
    // Both servers read the same folder, filled before either starts, so a difference in answers
    // comes from the servers and not from the data.
    NginxServer nginx(work.Path() / "nginx", deploy.Path(), ServedFolder::Deploy);
    tools::devserver::DevServerOptions options;
    options.DeployFolder = deploy.Path();
    tools::devserver::DevServer devServer(options);
    const std::filesystem::path devTrust = work.Path() / "dev-ca.pem";
    // Fetch takes its trust as a file, so the certificate the server holds in memory is written
    // out first.
    testing_support::WriteFile(devTrust, devServer.TrustPem());

    // The checks after the loop pick rows 0, 2, 7, 10 and 12 by position, so a new row belongs at
    // the end.
    const Sent requests[] = {
        {"rollout answer", "buildType=0&gameVersion=2.1.0&isPre=0"},
        {"older release for an older app", "buildType=0&gameVersion=1.5&isPre=0"},
        {"no build: 1.10 is after 1.9.99", "buildType=0&gameVersion=1.10&isPre=0"},
        {"escaped app version", "buildType=0&gameVersion=2.0%20beta&isPre=0"},
        {"non-numeric app version", "buildType=0&gameVersion=%E6%B5%8B%E8%AF%95&isPre=0"},
        {"empty app version", "buildType=0&gameVersion=&isPre=0"},
        {"routed build type", "buildType=2&gameVersion=1.0&isPre=0"},
        {"routed pre build sheds", "buildType=7&gameVersion=1.0&isPre=1"},
        {"unrouted pre falls to the type then the default", "buildType=2&gameVersion=1.0&isPre=1"},
        {"route to a channel without a file", "buildType=5&gameVersion=2.0&isPre=0"},
        {"route to a name that is no channel's", "buildType=6&gameVersion=2.0&isPre=0"},
        {"fields in another order, one extra", "isPre=0&extra=1&gameVersion=2.0&buildType=0"},
        {"missing field", "buildType=0&gameVersion=2.0"},
        {"field twice", "buildType=0&buildType=1&gameVersion=2.0&isPre=0"},
        {"build type out of range", "buildType=256&gameVersion=2.0&isPre=0"},
        {"build type with a leading zero", "buildType=02&gameVersion=2.0&isPre=0"},
        {"isPre neither 0 nor 1", "buildType=0&gameVersion=2.0&isPre=2"},
        {"not a form", "buildType=0&gameVersion=2.0&isPre=0", "application/json"},
    };
    for (const Sent& sent : requests) {
        const Fetched fromNginx = Post(nginx.BaseUrl(), nginx.TrustFile(), sent);
        const Fetched fromDevServer = Post(devServer.BaseUrl(), devTrust, sent);
        // Two failed transfers could compare equal below, so both must have succeeded first.
        ASSERT_EQ(fromNginx.Code, CURLE_OK) << sent.Name;
        ASSERT_EQ(fromDevServer.Code, CURLE_OK) << sent.Name;
        EXPECT_EQ(fromNginx.Status, fromDevServer.Status) << sent.Name;
        EXPECT_EQ(fromNginx.Body, fromDevServer.Body) << sent.Name;
        // A header missing from both answers gives "" twice and passes; one missing from a single
        // answer fails.
        EXPECT_EQ(HeaderValue(fromNginx.Headers, "Retry-After"),
                  HeaderValue(fromDevServer.Headers, "Retry-After"))
            << sent.Name;
    }
    // The table reaches every kind of answer.
    EXPECT_EQ(Post(nginx.BaseUrl(), nginx.TrustFile(), requests[0]).Body, deploy.Ask("2.1.0").Body);
    EXPECT_EQ(HeaderValue(Post(nginx.BaseUrl(), nginx.TrustFile(), requests[7]).Headers, "Retry-After"),
              "120");
    // The body must equal the compact JSON text exactly, not just hold the same values.
    EXPECT_EQ(Post(nginx.BaseUrl(), nginx.TrustFile(), requests[2]).Body, NoBuildAnswer().dump());
    EXPECT_EQ(Post(nginx.BaseUrl(), nginx.TrustFile(), requests[12]).Status, 400);
    EXPECT_EQ(Post(nginx.BaseUrl(), nginx.TrustFile(), requests[10]).Body, deploy.Ask("2.0", 0).Body)
        << "a route to no channel's name falls to the default";
}

}  // namespace
