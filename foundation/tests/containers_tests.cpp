/*
 * Checks the container classes through their public calls: lists with a lock, method, paired and
 * linked lists, the singleton, the class factory, the cardinal list and the sortable pointer list.
 * Refusals are mostly checked by their exact message, which MessageOf takes from the raised
 * exception. Small helper types record calls, count destructions or misbehave on purpose. The
 * singleton and factory tests work on static state, so the order of their steps matters.
 */
#include "foundation/cardinallist.h"
#include "foundation/classfactory.h"
#include "foundation/linkedlist.h"
#include "foundation/listex.h"
#include "foundation/liststhreadlist.h"
#include "foundation/methodlist.h"
#include "foundation/multilist.h"
#include "foundation/serialization.h"
#include "foundation/singleton.h"

#include <gtest/gtest.h>

#include <thread>

using namespace foundation;

namespace {
// Gives the message of the foundation exception that the call raises, or an empty string when it
// raises nothing; comparing with a message therefore also proves that the call raised. Exceptions
// of other types pass through and fail the test.
std::string MessageOf(const std::function<void()>& aCall) {
    try {
        aCall();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}
} // namespace

TEST(ThreadList, ItemsRequireTheLockAddDoesNot) {
    lists::TThreadList<int*> list;
    int a = 1, b = 2;
    EXPECT_EQ(list.Add(&a), 0); // without the lock
    EXPECT_EQ(MessageOf([&] { list.Items(0); }), "ThreadList not locked");
    EXPECT_EQ(MessageOf([&] { list.First(); }), "ThreadList not locked");
    // The message of SetItems is spelled with a small l, unlike the two above, and the comparison
    // is exact.
    EXPECT_EQ(MessageOf([&] { list.SetItems(0, &b); }), "Threadlist not locked");
    list.Acquire();
    list.Acquire(); // re-entrant
    EXPECT_EQ(list.Items(0), &a);
    list.Insert(0, &b);
    EXPECT_EQ(list.First(), &b);
    EXPECT_EQ(list.Extract(0), &b);
    // Extract has already taken &b out, so there is nothing left to remove.
    EXPECT_EQ(list.Remove(&b), -1);
    EXPECT_EQ(list.Remove(&a), 0);
    EXPECT_EQ(list.Count(), 0);
    // Two Acquire calls need two Release calls; a third finds the lock not held and raises.
    list.Release();
    list.Release();
    EXPECT_THROW(list.Release(), Exception);
}

// The lock is re-entrant, so refusal can be seen just from a second thread. The main thread holds
// the lock while it joins, so nothing in the other thread may wait for it: TryAcquire has to
// return at once, or the test would hang.
TEST(ThreadList, AnotherThreadHoldingTheLockIsNotTheCaller) {
    lists::TThreadList<int> list;
    list.Add(7);
    list.Acquire();
    bool otherSees = true;
    std::string otherError;
    std::thread([&] {
        otherSees = list.CallerAcquired();
        otherError = MessageOf([&] { list.Items(0); });
        EXPECT_FALSE(list.TryAcquire());
    }).join();
    EXPECT_FALSE(otherSees);
    EXPECT_EQ(otherError, "ThreadList not locked");
    EXPECT_TRUE(list.CallerAcquired());
    list.Release();
}

namespace {
// Records the notifications in the order they arrive, through the virtual Notify.
class TCountingList : public lists::TThreadList<int> {
public:
    std::vector<std::pair<int, lists::TListNotification>> seen;

protected:
    void Notify(const int& aItem, lists::TListNotification aAction) override {
        seen.emplace_back(aItem, aAction);
    }
};

// Two methods of one signature on one type. OnOther stores the negated value, so a call that went
// to the wrong method would show in got.
struct TReceiver {
    std::vector<int> got;
    void OnValue(int v) { got.push_back(v); }
    void OnOther(int v) { got.push_back(-v); }
};
} // namespace

TEST(ThreadList, NotifiesAdditionsRemovalsAndExtractions) {
    TCountingList list;
    list.Add(1);
    list.Add(2);
    list.Extract(0);
    list.Clear();
    using N = lists::TListNotification;
    // Item 1 is reported as extracted, and Clear then reports just item 2 as deleted, since 1 is
    // no longer in the list.
    EXPECT_EQ(list.seen, (std::vector<std::pair<int, N>>{
                             {1, N::lnAdded}, {2, N::lnAdded}, {1, N::lnExtracted}, {2, N::lnDeleted}}));
}

TEST(MethodList, CompareObjectAndCodeAndFireInOrder) {
    using TEvent = TMethod<int>;
    TReceiver r1, r2;
    TMethodList<TEvent> list;
    list.Add(TEvent::Of<&TReceiver::OnValue>(&r1));
    list.Add(TEvent::Of<&TReceiver::OnValue>(&r2));
    list.Add(TEvent::Of<&TReceiver::OnValue>(&r1)); // duplicates allowed
    // The same object with another method is a different entry; the next line shows that the same
    // method on another object is too.
    EXPECT_EQ(list.IndexOf(TEvent::Of<&TReceiver::OnOther>(&r1)), -1);
    EXPECT_EQ(list.IndexOf(TEvent::Of<&TReceiver::OnValue>(&r2)), 1);
    // Each entry is called with its own index. r1 stands at 0 and 2 and so gets {0, 2}, while r2
    // gets 1.
    for (int i = 0; i < list.Count(); ++i)
        list.GetItem(i)(i);
    EXPECT_EQ(r1.got, (std::vector<int>{0, 2}));
    // Removes the first match and returns its index; the duplicate stays, which leaves two of the
    // three entries.
    EXPECT_EQ(list.Remove(TEvent::Of<&TReceiver::OnValue>(&r1)), 0);
    EXPECT_EQ(list.Count(), 2);
    // An index the compiler cannot see: with a constant one, GCC 12 inlines the erase behind the
    // check and warns of the index the check refuses.
    volatile int pastTheEnd = 5;
    EXPECT_THROW(list.Delete(pastTheEnd), EListError);
}

// Add works without the lock, while IndexOf and GetItem raise until the caller holds it.
TEST(ThreadSafeMethodList, ReadingRequiresTheLock) {
    using TEvent = TMethod<int>;
    TReceiver r;
    TThreadSafeMethodList<TEvent> list;
    list.Add(TEvent::Of<&TReceiver::OnValue>(&r));
    EXPECT_EQ(MessageOf([&] { list.IndexOf(TEvent::Of<&TReceiver::OnValue>(&r)); }),
              "TThreadSafeMethodList not locked");
    EXPECT_EQ(MessageOf([&] { list.GetItem(0); }), "TThreadSafeMethodList not locked");
    list.Acquire();
    list.GetItem(0)(5);
    EXPECT_EQ(list.IndexOf(TEvent::Of<&TReceiver::OnValue>(&r)), 0);
    list.Release();
    EXPECT_EQ(r.got, (std::vector<int>{5}));
}

TEST(MultiList, KeepsBothSidesParallel) {
    TMultiList<std::string, int> list;
    list.Add("a", 1);
    list.Add("c", 3);
    // Goes between the two pairs and gives (a,1), (b,2), (c,3), so a side that did not shift would
    // show in the checks below.
    list.Insert(1, "b", 2);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.ItemX(1), "b");
    EXPECT_EQ(list.ItemY(2), 3);
    EXPECT_EQ(list.IndexOfY(3), 2);
    list.Delete(0);
    EXPECT_EQ(list.IndexOfX("a"), -1);
    // Deleting index 0 moves (b,2) there on both sides. Two pairs are left, so index 2 is the
    // first one refused.
    EXPECT_EQ(list.ItemY(0), 2);
    EXPECT_THROW(list.ItemX(2), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

namespace {
// A list item that adds one to *Freed when it is destroyed, if it was given a counter. The counter
// has to outlive the item.
struct TRow : TLinkedListItem {
    explicit TRow(int aValue, int* aFreed = nullptr) : Value(aValue), Freed(aFreed) {}
    ~TRow() override {
        if (Freed) ++*Freed;
    }
    int Value;
    int* Freed;
};
} // namespace

TEST(LinkedList, InsertAddPeekAndIndexes) {
    TLinkedList<TRow> list;
    auto* inserted = new TRow(1);
    auto* added = new TRow(2);
    // In an empty list the inserted item becomes both first and last.
    list.Insert(inserted);
    EXPECT_EQ(list.First(), inserted);
    EXPECT_EQ(list.Last(), inserted);
    list.Add(added);
    EXPECT_EQ(list.Peek(), added);
    EXPECT_EQ(list.GetItem(0), inserted);
    EXPECT_EQ(list.GetItem(1), added); // cached position at 0, walks forward
    auto* front = new TRow(0);
    // A new front shifts the indexes while the list remembers a position, so a stale one would
    // give the wrong item on the next line.
    list.Insert(front);
    EXPECT_EQ(list.GetItem(1), inserted); // what was item 0 before
    list.AddAfter(inserted, new TRow(5));
    list.AddAfter(added, new TRow(9)); // after the last: becomes last
    std::vector<int> values;
    for (uint32_t i = 0; i < list.Count(); ++i)
        values.push_back(list.GetItem(i)->Value);
    // From 0, 1, 2 the 5 goes in behind 1 and the 9 behind 2. The loop ends at index 4, from which
    // the next lookup goes back to 2.
    EXPECT_EQ(values, (std::vector<int>{0, 1, 5, 2, 9}));
    EXPECT_EQ(list.GetItem(2)->Value, 5); // walking backward from the cache
    EXPECT_EQ(MessageOf([&] { list.GetItem(5); }), "GetItem: List index out of bounds \"5\"");
    EXPECT_THROW(list.GetItem(5), ELinkedListException);
}

// Follows who owns an item as it moves, is taken out, is deleted or goes down with its list. freed
// is declared first, so it outlives the lists and rows that count into it.
TEST(LinkedList, PopShiftMoveAndFree) {
    int freed = 0;
    TLinkedList<TRow> a;
    EXPECT_EQ(a.Pop(), nullptr);
    EXPECT_EQ(a.Shift(), nullptr);
    TLinkedList<TRow> b;
    auto* moving = new TRow(1, &freed);
    a.Add(moving);
    a.Add(new TRow(2, &freed));
    a.Add(new TRow(3, &freed));
    // Adding an item that sits in another list takes it out of there without destroying it: a
    // falls from 3 to 2 and Parent becomes b.
    b.Add(moving); // moves between lists
    EXPECT_EQ(a.Count(), 2u);
    EXPECT_EQ(b.Count(), 1u);
    EXPECT_EQ(moving->Parent(), &b);
    // Pop and Shift hand the item to the caller, who must free it; here the unique_ptr does so at
    // the end of the test.
    std::unique_ptr<TRow> last(a.Pop());
    EXPECT_EQ(last->Value, 3);
    EXPECT_EQ(last->Parent(), nullptr);
    std::unique_ptr<TRow> first(a.Shift());
    EXPECT_EQ(first->Value, 2);
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(a.First(), nullptr);
    delete b.GetItem(0); // freeing an item takes it out of its list
    EXPECT_EQ(b.Count(), 0u);
    // Just the moved row is gone so far, as the popped and shifted rows are still held above.
    EXPECT_EQ(freed, 1);
    {
        // A list of the default item type destroys its rows with itself, through their virtual
        // destructor: 1 + 2 = 3.
        TLinkedList<> owner;
        owner.Add(new TRow(4, &freed));
        owner.Add(new TRow(5, &freed));
    }
    EXPECT_EQ(freed, 3);
}

namespace {
FOUNDATION_EXCEPTION(ESampleSingletonException, Exception);
// Declared ahead, because the singleton alias needs the name and the constructor below needs the
// alias.
struct TSelfAsking;
using TSelfAskingSingleton = TSingleton<TSelfAsking, ESampleSingletonException>;
struct TSelfAsking {
    // Asks for the instance while that same instance is being made.
    TSelfAsking() { TSelfAskingSingleton::Instance(); }
};
struct TPlain {
    int value = 42;
};
using TPlainSingleton = TSingleton<TPlain, ESampleSingletonException>;
} // namespace

TEST(Singleton, CreatesOnceAndRefusesAfterFreeing) {
    TPlain& first = TPlainSingleton::Instance();
    EXPECT_EQ(&first, &TPlainSingleton::Instance());
    EXPECT_EQ(first.value, 42);
    // Freeing is final: later calls raise instead of making a new object. Another test in the same
    // process could not use this singleton afterwards.
    TPlainSingleton::FreeInstance();
    EXPECT_EQ(MessageOf([] { TPlainSingleton::Instance(); }), "You are too late, as I'm already gone...");
    EXPECT_THROW(TPlainSingleton::Instance(), ESampleSingletonException);
    EXPECT_EQ(MessageOf([] { TPlainSingleton::FreeInstance(); }), "This singleton has already been freed!");
}

TEST(Singleton, ConstructorAskingForTheInstanceRaises) {
    EXPECT_EQ(MessageOf([] { TSelfAskingSingleton::Instance(); }), "It's me again, so big problem here...");
}

namespace {
struct TShape {
    explicit TShape(int aSize) : size(aSize) {}
    virtual ~TShape() = default;
    virtual std::string Name() const = 0;
    int size;
};
struct TSquare : TShape {
    using TShape::TShape;
    std::string Name() const override { return "square"; }
};
struct TCircle : TShape {
    using TShape::TShape;
    std::string Name() const override { return "circle"; }
};
// The int is the argument CreateInstance passes on to the shape's constructor, as with the size 3
// below.
struct TShapes : TClassFactory<TShapes, TShape, int> {};
} // namespace

// The factory must be empty at the start, since the first checks expect the messages for an empty
// one; the test unregisters all it added and ends the same way.
TEST(ClassFactory, RegistersTypesUnderCaseInsensitiveNames) {
    EXPECT_FALSE(TShapes::Registered("square"));
    EXPECT_EQ(MessageOf([] { TShapes::FindClassType("x"); }),
              "FindClassType: Empty factory, cannot create instance");
    EXPECT_EQ(MessageOf([] { TShapes::UnRegisterClass("x"); }),
              "UnRegisterClass: Empty factory, cannot unregister");
    TShapes::RegisterClass<TSquare>("Square");
    TShapes::RegisterClass<TCircle>({"circle", "round"});
    // The name clashes with "Square" despite its case, and the message repeats the spelling asked
    // for, not the stored one.
    EXPECT_EQ(MessageOf([] { TShapes::RegisterClass<TCircle>("SQUARE"); }),
              "RegisterClass: Class already registered \"SQUARE\"");
    auto shape = TShapes::CreateInstance("sQuArE", 3);
    EXPECT_EQ(shape->Name(), "square");
    EXPECT_EQ(shape->size, 3);
    EXPECT_EQ(TShapes::CreateInstance("ROUND", 1)->Name(), "circle");
    EXPECT_EQ(MessageOf([] { TShapes::FindClassType("hexagon"); }),
              "FindClassType: Class not registered \"hexagon\"");
    EXPECT_THROW(TShapes::CreateInstance("hexagon", 1), EClassFactoryException);
    // TShape is abstract and cannot be made, so asking for the base class itself raises.
    EXPECT_EQ(MessageOf([] { TShapes::DoCreateInstance(TShapes::ClassOf<TShape>(), 1); }),
              "DoCreateInstance: Implement DoCreateInstance in the descendant class");

    TShapes::TEntries entries;
    TShapes::RegisteredClasses(&entries);
    // Two registrations give three entries, because TCircle has two names; they come in
    // registration order, with "circle" at 1.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].first, "circle");
    EXPECT_EQ(MessageOf([] { TShapes::RegisteredClasses(nullptr); }),
              "RegisteredClasses: Cannot store registered classes into a nil pointer");

    TShapes::UnRegisterClass<TCircle>(); // every name of the class
    EXPECT_FALSE(TShapes::Registered("round"));
    EXPECT_TRUE(TShapes::Registered<TSquare>());
    // "Square" is still registered, so the message is the one for an unknown name and not the one
    // for an empty factory.
    EXPECT_EQ(MessageOf([] { TShapes::UnRegisterClass("round"); }),
              "UnRegisterClass: Class not registered, cannot unregister");
    TShapes::UnRegisterClass("SQUARE"); // the last one frees the list
    EXPECT_FALSE(TShapes::Registered("square"));
    EXPECT_FALSE(TShapes::Registered<TSquare>());
    EXPECT_EQ(MessageOf([] { TShapes::FindClassType("square"); }),
              "FindClassType: Empty factory, cannot create instance");
}

TEST(CardinalList, SerializeRoundTripAndRefusals) {
    TCardinalList list{7, 9};
    std::string bytes = list.Serialize();
    TCardinalList back;
    EXPECT_TRUE(back.DeSerialize(bytes));
    EXPECT_EQ(back, list);
    // The largest 32-bit value shows that the top bit survives the round trip.
    TCardinalList big{0xFFFFFFFF};
    EXPECT_TRUE(back.DeSerialize(big.Serialize()));
    EXPECT_EQ(back[0], 0xFFFFFFFFu);

    // A two-column grid.
    TBinarySerializer w;
    // Builds the bytes by hand: column count, row count, an empty string and one value. The list
    // refuses the 2 and keeps its old content.
    w.Write(int8_t(2));
    w.Write(int32_t(1));
    w.WriteString("");
    w.Write(uint32_t(5));
    TCardinalList kept{1, 2, 3};
    EXPECT_FALSE(kept.DeSerialize(w.AsRawByteString()));
    EXPECT_EQ(kept, (TCardinalList{1, 2, 3}));

    // Cut after the first value: the length is set, the value read is at the front, the rest
    // keeps what was there.
    TCardinalList partial{1, 2, 3};
    std::string cut = TCardinalList{7, 9, 11}.Serialize();
    // Takes 6 + 6 - 3 = 9 bytes off the end, which leaves the 7 whole and the 9 incomplete.
    cut.resize(cut.size() - 6 - 6 + 3);
    EXPECT_FALSE(partial.DeSerialize(cut));
    EXPECT_EQ(partial, (TCardinalList{7, 2, 3}));

    // A count the bytes cannot hold touches nothing.
    TBinarySerializer huge;
    huge.Write(int8_t(1));
    // Claims 2147483647 values with none behind it. The count has to be checked before the list is
    // resized, or the 4 would not survive.
    huge.Write(int32_t(0x7FFFFFFF));
    huge.WriteString("");
    TCardinalList untouched{4};
    EXPECT_FALSE(untouched.DeSerialize(huge.AsRawByteString()));
    EXPECT_EQ(untouched, (TCardinalList{4}));
    // A null pointer with a length of 4 is refused as well.
    EXPECT_FALSE(untouched.DeSerialize(nullptr, 4));
}

TEST(CardinalList, CommaSeparatedText) {
    // A field that is no number, is empty or does not fit in 32 bits becomes 0, and a comma at the
    // end adds one more empty field. Empty text gives no items, a space separates like a comma,
    // quotes are dropped, and -1 wraps to 0xFFFFFFFF.
    const std::vector<std::pair<std::string, TCardinalList>> cases = {
        {"1, x, 3", {1, 0, 3}}, {"", {}},       {"-1,2", {0xFFFFFFFF, 2}},     {"4 5", {4, 5}},
        {"1,,2", {1, 0, 2}},    {"1,", {1, 0}}, {"\"7\",99999999999", {7, 0}},
    };
    for (const auto& [text, expected] : cases) {
        // Starts with 42 to show that reading replaces the old content rather than adding to it.
        TCardinalList list{42};
        list.FromCommaSeparated(text);
        EXPECT_EQ(list, expected) << text;
    }
    TCardinalList list{1, 0xFFFFFFFF, 3};
    // Values are written as signed numbers, so 0xFFFFFFFF comes out as -1, which the reader above
    // turns back into the same value.
    EXPECT_EQ(list.ToCommaSeparated(), "1,-1,3");
    EXPECT_EQ(TCardinalList{}.ToCommaSeparated(), "");
    list.AddUnique(3);
    list.AddUnique(4);
    // The 3 was already there and just the 4 was added: 3 + 1 = 4.
    EXPECT_EQ(list.size(), 4u);
    TCardinalList copy;
    copy.Assign(list);
    EXPECT_EQ(copy, list);
}

TEST(ListEx, SortExSeesTheListAndSkipsSelfComparison) {
    // Holds 3 twice at different addresses. The list stores pointers, so the comparer's check for
    // a != b forbids comparing an element with itself but allows two equal values.
    int values[] = {5, 3, 9, 1, 3, 7, 2, 8, 6, 4};
    TListEx list;
    for (int& v : values)
        list.push_back(&v);
    int calls = 0;
    list.SortEx([&](TListEx& aList, void* a, void* b) {
        EXPECT_EQ(&aList, &list);
        EXPECT_NE(a, b);
        ++calls;
        return *static_cast<int*>(a) - *static_cast<int*>(b);
    });
    std::vector<int> sorted;
    for (void* p : list)
        sorted.push_back(*static_cast<int*>(p));
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 3, 4, 5, 6, 7, 8, 9}));
    // Without a call, the checks inside the comparer would not have run at all.
    EXPECT_GT(calls, 0);
}
