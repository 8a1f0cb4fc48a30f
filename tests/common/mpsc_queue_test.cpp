/*
 * Exercises a channel with many senders and one polling receiver, and a second channel that
 * carries values to the place where they are to be destroyed. Values are sent plainly or in
 * ready-made parcels, and the tests follow them through order, concurrent sending, reuse of nodes
 * and the loss of the receiving end. Use counts of a shared_ptr show exactly when a queued value
 * is destroyed.
 */
#include "common/mpsc_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Tags each value with its sender and its place in that sender's run, so that a lost, repeated or
// reordered item can be told from the harmless interleaving of two producers.
struct Item {
    int producer = 0;
    std::uint32_t sequence = 0;
};

TEST(MpscChannel, DeliversInSendOrderAndPollsEmpty) {
    auto [tx, rx] = common::mpsc_channel<std::string>();
    EXPECT_FALSE(rx.try_receive().has_value());
    ASSERT_TRUE(tx.send("a").has_value());
    ASSERT_TRUE(tx.send("b").has_value());
    EXPECT_EQ(rx.try_receive(), "a");
    ASSERT_TRUE(tx.send("c").has_value());
    EXPECT_EQ(rx.try_receive(), "b");
    EXPECT_EQ(rx.try_receive(), "c");
    EXPECT_FALSE(rx.try_receive().has_value());
    // The queue works again after running dry (the last item needs the stub re-linked).
    ASSERT_TRUE(tx.send("d").has_value());
    EXPECT_EQ(rx.try_receive(), "d");
    EXPECT_FALSE(rx.try_receive().has_value());
}

TEST(MpscChannel, EveryItemOfTwoProducersArrivesOnceInProducerOrder) {
    constexpr std::uint32_t per_producer = 100000;
    auto [tx, rx] = common::mpsc_channel<Item>();
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p) {
        // Each thread owns a copy of the sender, made when the lambda is built. The flag is shared
        // by reference and holds both threads back until both exist, so that their sends really
        // overlap.
        producers.emplace_back([p, sender = tx, &go]() mutable {
            while (!go.load()) std::this_thread::yield();
            for (std::uint32_t i = 0; i < per_producer; ++i)
                ASSERT_TRUE(sender.send(Item{p, i}).has_value());
        });
    }
    go.store(true);
    std::uint32_t next_expected[2] = {0, 0};
    std::uint32_t received = 0;
    while (received < 2 * per_producer) {
        std::optional<Item> item = rx.try_receive();
        if (!item) continue;  // the consumer only polls
        ASSERT_TRUE(item->producer == 0 || item->producer == 1);
        // Order is promised per producer only. After items 0:0, 1:0 and 0:1 the counters stand at
        // {2, 1}; a gap or a repeat from either producer fails at the very next item.
        ASSERT_EQ(item->sequence, next_expected[item->producer]) << "producer " << item->producer;
        ++next_expected[item->producer];
        ++received;
    }
    for (std::thread& t : producers) t.join();
    EXPECT_EQ(next_expected[0], per_producer);
    EXPECT_EQ(next_expected[1], per_producer);
    // All 200000 items have been counted by now, so one more would be a duplicate.
    EXPECT_FALSE(rx.try_receive().has_value());
}

TEST(MpscChannel, SendAfterReceiverIsGoneGivesTheValueBack) {
    auto [tx, rx] = common::mpsc_channel<std::unique_ptr<int>>();
    EXPECT_FALSE(tx.is_closed());
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    // A unique_ptr cannot be copied, so the caller gets its value back only because the failed
    // send moves it into the error.
    auto sent = tx.send(std::make_unique<int>(7));
    ASSERT_FALSE(sent.has_value());
    ASSERT_NE(sent.error().value, nullptr);
    EXPECT_EQ(*sent.error().value, 7);
    EXPECT_EQ(sent.error().message(), "the receiving end of the channel is gone");
}

TEST(MpscChannel, ItemsLeftQueuedAreDestroyedWithTheChannel) {
    auto counter = std::make_shared<int>(0);
    {
        auto [tx, rx] = common::mpsc_channel<std::shared_ptr<int>>();
        ASSERT_TRUE(tx.send(counter).has_value());
        ASSERT_TRUE(tx.send(counter).has_value());
        // The local pointer and the two queued copies. Nothing receives the copies, so the fall to
        // 1 after the block shows that the channel destroys what it still holds.
        EXPECT_EQ(counter.use_count(), 3);
    }
    EXPECT_EQ(counter.use_count(), 1);
}

TEST(MpscChannel, ParcelsTravelWithoutNewNodes) {
    auto [tx, rx] = common::mpsc_channel<int>();
    common::Parcel<int> parcel = common::make_parcel<int>(5);
    // The address is noted before the parcel is moved away; finding it again at the receiving end
    // shows that the queue linked this very node and did not copy the value into another.
    const auto* node = parcel.get();
    ASSERT_TRUE(tx.send(std::move(parcel)).has_value());
    common::Parcel<int> got = rx.try_receive_parcel();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got.get(), node);
    EXPECT_EQ(got->value, 5);
    // The same node can go round again.
    got->value = 6;
    ASSERT_TRUE(tx.send(std::move(got)).has_value());
    EXPECT_EQ(rx.try_receive(), 6);
    EXPECT_EQ(rx.try_receive_parcel(), nullptr);
}

TEST(RetireChannel, DrainDestroysOnTheDrainingThread) {
    auto [retire, graveyard] = common::retire_channel();
    auto counter = std::make_shared<int>(0);
    retire.retire(common::make_parcel<std::shared_ptr<int>>(counter));
    retire.retire(common::make_parcel<std::string>("other kinds go the same way"));
    EXPECT_EQ(counter.use_count(), 2);  // not destroyed by retiring
    // The drain destroys both parcels, whatever type they hold, and returns how many there were.
    EXPECT_EQ(graveyard.drain(), 2u);
    EXPECT_EQ(counter.use_count(), 1);
    EXPECT_EQ(graveyard.drain(), 0u);
}

TEST(RetireChannel, RetiringAfterTheReceiverIsGoneDestroysAtOnce) {
    auto [retire, graveyard] = common::retire_channel();
    auto counter = std::make_shared<int>(0);
    retire.retire(common::make_parcel<std::shared_ptr<int>>(counter));
    { auto gone = std::move(graveyard); }  // drains what was waiting
    EXPECT_EQ(counter.use_count(), 1);
    // Nobody is left to drain this parcel, so the retiring call itself destroys it, and the count
    // is back at 1 as soon as the call returns.
    retire.retire(common::make_parcel<std::shared_ptr<int>>(counter));
    EXPECT_EQ(counter.use_count(), 1);
}

}  // namespace
