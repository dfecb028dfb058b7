// The unit list's order: this machine's units, then each site's in the order the sites are
// named, each group by name with numbers by value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/UnitListOrder.h"

namespace {

// Checks the order SortForList gives a list of units and, on its own, the sign CompareUnitNames
// gives a pair of names. Sorted turns plain names into entries, sorts them for the given sites and
// hands back the names. Its ids count down from 100, so an order taken from the ids would come out
// reversed and fail.
std::vector<std::string> Sorted(const std::vector<std::string>& names,
                                const std::vector<std::string>& sites) {
    std::vector<ListedUnit> units;
    SystemId id = 100;
    for (const std::string& name : names) units.push_back({id--, name, true});
    SortForList(units, sites);
    std::vector<std::string> order;
    for (const ListedUnit& unit : units) order.push_back(unit.name);
    return order;
}

TEST(UnitListOrderTest, NamesCompareWithNumbersByValueAndLettersWithoutCase) {
    // Names that differ only in case or leading zeros still get a fixed order. The 20 and 21 digit
    // numbers do not fit in 64 bits, so their values cannot be compared as built-in integers.
    const struct {
        const char* left;
        const char* right;
        int order;  // sign
    } cases[] = {
        {"PBX 2", "PBX 10", -1},
        {"PBX 10", "PBX 9", 1},
        {"alpha", "Bravo", -1},
        {"Alpha", "alpha", -1},
        {"PBX 007", "PBX 7", -1},
        {"PBX", "PBX 1", -1},
        {"", "A", -1},
        {"Same", "Same", 0},
        {"A1B2", "A1B10", -1},
        {"99999999999999999999", "100000000000000000000", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " / " + c.right);
        const int order = CompareUnitNames(c.left, c.right);
        // Reduces the result to -1, 0 or 1, since only its sign counts.
        EXPECT_EQ((order > 0) - (order < 0), c.order);
        // Swapping the names must flip the sign; a sort needs this consistency.
        const int back = CompareUnitNames(c.right, c.left);
        EXPECT_EQ((back > 0) - (back < 0), -c.order);
    }
}

TEST(UnitListOrderTest, LocalUnitsComeFirstThenEachSiteInTheOrderNamed) {
    // Port 9999 is not among the sites, so its unit sorts with the local ones, label included.
    const std::vector<std::string> sites = {"127.0.0.1:2476", "ops@site-a", "127.0.0.1:2460"};
    EXPECT_EQ(
        Sorted({"PBX 10 @ 127.0.0.1:2460", "Front", "B @ ops@site-a", "PBX 9 @ 127.0.0.1:2460",
                "A @ 127.0.0.1:2476", "Back", "A @ ops@site-a", "X @ 127.0.0.1:9999"},
               sites),
        (std::vector<std::string>{"Back", "Front", "X @ 127.0.0.1:9999", "A @ 127.0.0.1:2476",
                                  "A @ ops@site-a", "B @ ops@site-a", "PBX 9 @ 127.0.0.1:2460",
                                  "PBX 10 @ 127.0.0.1:2460"}));
    // A far unit's own name may hold the mark: the label is what follows the last one.
    EXPECT_EQ(Sorted({"Z @ x @ ops@site-a", "A @ ops@site-a", "Local"}, sites),
              (std::vector<std::string>{"Local", "A @ ops@site-a", "Z @ x @ ops@site-a"}));
}

TEST(UnitListOrderTest, EqualNamesKeepTheRegistrysOrder) {
    std::vector<ListedUnit> units = {{1, "Twin", true}, {2, "twin", false}, {3, "Twin", true}};
    SortForList(units, {});
    ASSERT_EQ(units.size(), 3U);
    // The capital T sorts first, which puts 1 and 3 before 2; between the two equal names, 1 stays
    // ahead.
    EXPECT_EQ(units[0].id, 1U);
    EXPECT_EQ(units[1].id, 3U);
    EXPECT_EQ(units[2].id, 2U);
    // The attached flag must travel with its entry.
    EXPECT_FALSE(units[2].attached);
}

}  // namespace
