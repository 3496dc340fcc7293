/*
 * Checks the order of delivery, what full and empty channels report, and how each end learns that
 * the other is gone. There is no close call: a channel ends when its last Sender or its Receiver
 * goes away, so tests drop or overwrite handles.
 */
#include "core/channel.hpp"

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace kivo {
namespace {

using namespace std::chrono_literals;

TEST(Channel, BoundedChannelReportsFullThenTakesAgainAfterARecv) {
    auto [tx, rx] = bounded_channel<int>(2);
    EXPECT_TRUE(tx.try_send(1));
    EXPECT_TRUE(tx.try_send(2));
    auto third = tx.try_send(3);
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error(), TrySendError::Full);
    EXPECT_EQ(rx.try_recv().value(), 1);
    EXPECT_TRUE(tx.try_send(3));
    EXPECT_EQ(rx.recv(), 2);
    EXPECT_EQ(rx.recv(), 3);
}

TEST(Channel, BlockedSendResumesWhenTheReceiverMakesRoom) {
    auto [tx, rx] = bounded_channel<int>(1);
    ASSERT_TRUE(tx.send(1));
    // The thread gets a Sender of its own. Whether its send runs before or after the first recv,
    // the values arrive as 1, 2.
    std::thread producer([tx = tx] { EXPECT_TRUE(tx.send(2)); });
    EXPECT_EQ(rx.recv(), 1);
    EXPECT_EQ(rx.recv(), 2);
    producer.join();
}

TEST(Channel, ReceiverSeesDisconnectOnlyAfterQueueDrainsAndLastSenderGoes) {
    auto [tx, rx] = channel<std::string>();
    {
        // Goes away at the closing brace, but tx still keeps the channel connected.
        Sender<std::string> second = tx;
        ASSERT_TRUE(second.send("from the copy"));
    }
    ASSERT_TRUE(tx.send("last"));
    tx = Sender<std::string>();  // the last sender gone, two values still queued
    EXPECT_EQ(rx.try_recv().value(), "from the copy");
    EXPECT_EQ(rx.recv(), "last");
    EXPECT_EQ(rx.recv(), std::nullopt);
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::Disconnected);
    EXPECT_EQ(rx.recv_timeout(10ms).error(), RecvTimeoutError::Disconnected);
}

TEST(Channel, EmptyIsNotDisconnected) {
    auto [tx, rx] = channel<int>();
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::Empty);
}

TEST(Channel, RecvTimeoutTimesOutThenReceives) {
    auto [tx, rx] = channel<int>();
    EXPECT_EQ(rx.recv_timeout(5ms).error(), RecvTimeoutError::Timeout);
    std::thread late([tx = tx] {
        // Gives the receiver time to start waiting; the 10s there is only an upper bound.
        std::this_thread::sleep_for(20ms);
        tx.send(7);
    });
    EXPECT_EQ(rx.recv_timeout(10s).value(), 7);
    late.join();
}

TEST(Channel, BlockedRecvWakesWhenTheLastSenderIsDropped) {
    auto [tx, rx] = channel<int>();
    // Moved, not copied: a Sender left in this thread would keep recv waiting forever.
    std::thread dropper([tx = std::move(tx)]() mutable { tx = Sender<int>(); });
    EXPECT_EQ(rx.recv(), std::nullopt);
    dropper.join();
}

TEST(Channel, SenderSeesTheReceiverGone) {
    auto [tx, rx] = bounded_channel<int>(1);
    ASSERT_TRUE(tx.send(1));
    // Nobody takes the 1 out, so this send can end only through the receiver's going.
    std::thread blocked([tx = tx] { EXPECT_FALSE(tx.send(2)); });  // waits on a full channel
    { Receiver<int> gone = std::move(rx); }
    blocked.join();
    EXPECT_FALSE(tx.send(3));
    EXPECT_EQ(tx.try_send(4).error(), TrySendError::Disconnected);
}

}  // namespace
}  // namespace kivo
