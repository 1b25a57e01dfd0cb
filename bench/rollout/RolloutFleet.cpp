// rollout_fleet [DEVICES]: a simulated fleet of install ids (default 100,000, made as a device makes
// its own) run through the device's bucket function (packages/RolloutBucket.h), printing:
//   - the largest gap between the share of devices on the candidate and the percentage, over every
//     whole percentage from 1 to 100 (and where it is);
//   - how many devices inside a 5% rollout are outside once it is raised to 20% (must be 0);
//   - two candidates (two salts) at 50% and 30%: the share on both against the product 15%.
// Shares, not times: nothing here is timed.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "packages/RolloutBucket.h"

namespace {

using game::packages::InsideRollout;
using game::packages::RolloutBucket;

std::vector<std::uint32_t> Buckets(const std::vector<std::string>& ids, const std::string& salt) {
    std::vector<std::uint32_t> buckets;
    buckets.reserve(ids.size());
    for (const std::string& id : ids) buckets.push_back(RolloutBucket(id, salt));
    return buckets;
}

double Share(const std::vector<std::uint32_t>& buckets, std::uint32_t permyriad) {
    std::size_t inside = 0;
    for (const std::uint32_t bucket : buckets) inside += InsideRollout(bucket, permyriad);
    return 100.0 * static_cast<double>(inside) / static_cast<double>(buckets.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t devices = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
    std::vector<std::string> ids;
    ids.reserve(devices);
    for (std::size_t n = 0; n < devices; ++n) ids.push_back(game::packages::NewInstallId());

    const std::string salt = game::packages::NewInstallId();
    const auto buckets = Buckets(ids, salt);
    double worst = 0;
    int worstAt = 0;
    for (int percent = 1; percent <= 100; ++percent) {
        const double gap = std::fabs(Share(buckets, percent * 100) - percent);
        if (gap > worst) worst = gap, worstAt = percent;
    }
    std::printf("devices %zu\n", devices);
    std::printf("share vs percentage, 1..100: largest gap %.3f points (at %d%%)\n", worst, worstAt);

    std::size_t movedOff = 0;
    std::size_t inFive = 0;
    for (const std::uint32_t bucket : buckets) {
        if (!InsideRollout(bucket, 500)) continue;
        ++inFive;
        movedOff += !InsideRollout(bucket, 2000);
    }
    std::printf("5%% -> 20%%: %zu of the %zu devices inside 5%% moved off the candidate\n", movedOff, inFive);

    const auto other = Buckets(ids, game::packages::NewInstallId());
    std::size_t both = 0;
    for (std::size_t n = 0; n < devices; ++n)
        both += InsideRollout(buckets[n], 5000) && InsideRollout(other[n], 3000);
    const double overlap = 100.0 * static_cast<double>(both) / static_cast<double>(devices);
    std::printf("two candidates at 50%% and 30%%: %.3f%% of devices on both, product 15%%, gap %.3f points\n",
                overlap, std::fabs(overlap - 15.0));
    return 0;
}
