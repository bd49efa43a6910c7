/*
 * Checks which registered socket counts as the active one and when a change is reported, and how
 * the per-socket list looks up and gives back its objects.
 */
#include "service/protocol/monitor.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace service;

TEST(ActiveSocketMonitor, EarliestRegisteredClientIsActive) {
    TVQKDXActiveSocketMonitor monitor;
    std::vector<std::pair<uint32_t, uint32_t>> changes;
    monitor.SetOnSocketChange([&](uint32_t aOld, uint32_t aNew) { changes.emplace_back(aOld, aNew); });
    struct TStep {
        bool Add;
        uint32_t Id;
        uint32_t Active;
    };
    // With 5 and 9 registered, 5 stays active until it leaves. Later 9 comes first, so 5 takes
    // over only when 9 goes; removing the unknown 42 changes nothing.
    const TStep steps[] = {{true, 5, 5}, {true, 9, 5}, {false, 9, 5}, {false, 5, 0},
                           {true, 9, 9}, {true, 5, 9}, {false, 9, 5}, {false, 42, 5}};
    for (const TStep& s : steps) {
        if (s.Add)
            monitor.AddSocket(s.Id);
        else
            monitor.RemoveSocket(s.Id);
        EXPECT_EQ(monitor.ActiveSocket(), s.Active) << (s.Add ? "add " : "remove ") << s.Id;
    }
    // Eight steps give four reports, as only a change of the active socket is reported; 0 stands
    // for none.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 5}, {5, 0}, {0, 9}, {9, 5}};
    EXPECT_EQ(changes, expected);
}

TEST(SocketDataList, KeepsOneObjectPerSocket) {
    TVQKDXSocketDataList<int> list;
    // A marker that is compared but never dereferenced: a failed lookup must leave the caller's
    // pointer alone.
    int* out = reinterpret_cast<int*>(0x1);
    EXPECT_FALSE(list.GetSocketData(3, out));
    EXPECT_EQ(out, reinterpret_cast<int*>(0x1));
    list.AddSocket(3, std::make_unique<int>(30));
    list.AddSocket(4, std::make_unique<int>(40));
    ASSERT_TRUE(list.GetSocketData(4, out));
    EXPECT_EQ(*out, 40);
    // Passing false returns the object to the caller; the default, used for socket 4 below,
    // returns null.
    std::unique_ptr<int> kept = list.RemoveSocket(3, false);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, 30);
    EXPECT_EQ(list.RemoveSocket(4), nullptr);
    EXPECT_FALSE(list.GetSocketData(4, out));
}
