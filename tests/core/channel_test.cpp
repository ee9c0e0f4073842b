/*
 * Tests core's channel and watch types. A bounded channel's try_send gives an empty result when it
 * queues a value and a SendError (Full or Closed) when it does not. recv yields values in order,
 * then an empty result once every sender is gone and the queue is drained. A WatchSender's send
 * fails until a receiver subscribes, and receivers see the latest value and whether it changed
 * since they last looked.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/channel.h"
#include "core/watch.h"

TEST(Channel, BoundedTrySendDropsWhenFullOrClosed) {
    auto [tx, rx] = core::make_channel<int>(2);
    EXPECT_FALSE(tx.try_send(1));
    EXPECT_FALSE(tx.try_send(2));
    // With capacity 2 and nothing received yet, the third value is refused rather than queued; one
    // recv then frees room for 4.
    EXPECT_EQ(tx.try_send(3), core::SendError::Full);
    EXPECT_EQ(rx.recv(), 1);
    EXPECT_FALSE(tx.try_send(4));
    EXPECT_EQ(rx.recv(), 2);
    EXPECT_EQ(rx.recv(), 4);
    rx.close();
    EXPECT_EQ(tx.try_send(5), core::SendError::Closed);
    EXPECT_FALSE(tx.send(6));
}

TEST(Channel, ReceiverEndsWhenSendersGoneAndQueueDrained) {
    auto [tx, rx] = core::make_channel<int>(4);
    // Moving the only sender into the thread means it is destroyed when the thread ends, which is
    // what lets the recv loop below stop.
    std::thread producer([tx = std::move(tx)] {
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(tx.send(i));
    });
    int expected = 0;
    while (auto v = rx.recv()) EXPECT_EQ(*v, expected++);
    producer.join();
    EXPECT_EQ(expected, 100);
}

TEST(Watch, SendNeedsReceiverAndReceiversSeeLatest) {
    core::WatchSender<bool> tx(false);
    EXPECT_FALSE(tx.send(true)) << "no receiver yet";
    auto rx = tx.subscribe();
    EXPECT_FALSE(rx->borrow());
    EXPECT_FALSE(rx->has_changed());
    EXPECT_TRUE(tx.send(true));
    EXPECT_TRUE(tx.send(false));
    EXPECT_TRUE(tx.send(true));
    auto late = tx.subscribe();
    EXPECT_TRUE(late->borrow());
    EXPECT_FALSE(late->has_changed());
    // rx has not looked since the three sends, so it reports a change; late subscribed after them
    // and starts with none.
    EXPECT_TRUE(rx->has_changed());
    EXPECT_TRUE(rx->changed());
}
