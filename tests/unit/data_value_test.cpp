// Data value conversions, links and the delivery switch of the element library.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "elements/Data.h"
#include "tests/common/check_catcher.h"
#include "tests/unit/test_support.h"

using testing_support::TDeliveryScope;
using testing_support::TEventSink;
using testing_support::TValueSource;

namespace {

// Its address stands in for an object reference in the object cases; its value is never read.
int Dummy;

struct TIntegerCase {
  const char* Name;
  TData Value;
  int32_t Expected;
};

TEST(DataValue, ToIntegerConvertsEveryKind) {
  const TIntegerCase Cases[] = {
      {"nothing", TData(), 0},
      {"integer", TData::FromInteger(42), 42},
      {"negative integer", TData::FromInteger(-7), -7},
      {"smallest integer", TData::FromInteger(INT32_MIN), INT32_MIN},
      {"integer text", TData::FromString("123"), 123},
      {"text with blanks and sign", TData::FromString("  -45 "), -45},
      {"text with fraction", TData::FromString("2.5"), 3},
      {"text with negative fraction", TData::FromString("-2.5"), -3},
      {"text with exponent", TData::FromString("1e3"), 1000},
      {"empty text", TData::FromString(""), 0},
      {"letters", TData::FromString("abc"), 0},
      {"number then letters", TData::FromString("12abc"), 0},
      {"hexadecimal text", TData::FromString("0x10"), 0},
      {"infinity text", TData::FromString("inf"), 0},
      {"lone sign", TData::FromString("-"), 0},
      {"real below half", TData::FromReal(2.4), 2},
      {"real half", TData::FromReal(2.5), 3},
      {"real above half", TData::FromReal(2.6), 3},
      {"small half", TData::FromReal(0.5), 1},
      {"negative small half", TData::FromReal(-0.5), -1},
      {"negative half", TData::FromReal(-2.5), -3},
      {"negative below half", TData::FromReal(-2.4), -2},
      {"real too large", TData::FromReal(1e20), INT32_MAX},
      {"real too small", TData::FromReal(-1e20), INT32_MIN},
      {"object", TData::FromObject(&Dummy), 0},
  };
  // The case name is streamed into the failure message so a failing row can be found in the table.
  for (const TIntegerCase& Case : Cases) EXPECT_EQ(Case.Value.ToInteger(), Case.Expected) << Case.Name;
}

struct TRealCase {
  const char* Name;
  TData Value;
  double Expected;
};

// Text is parsed with an optional exponent, so "-1.5E2" gives -150. Unparsable text, nothing and
// objects all give 0.0.
TEST(DataValue, ToRealConvertsEveryKind) {
  const TRealCase Cases[] = {
      {"nothing", TData(), 0.0},
      {"integer", TData::FromInteger(-5), -5.0},
      {"real", TData::FromReal(-1.25), -1.25},
      {"text", TData::FromString("2.75"), 2.75},
      {"text with exponent", TData::FromString("-1.5E2"), -150.0},
      {"letters", TData::FromString("x1"), 0.0},
      {"object", TData::FromObject(&Dummy), 0.0},
  };
  for (const TRealCase& Case : Cases) EXPECT_DOUBLE_EQ(Case.Value.ToReal(), Case.Expected) << Case.Name;
}

// Only the object kind yields a pointer. An integer is never read as an address here, unlike the
// handle conversion tested next.
TEST(DataValue, ToObjectGivesTheReferenceOfAnObjectValueOnly) {
  EXPECT_EQ(TData::FromObject(&Dummy).ToObject(), &Dummy);
  EXPECT_EQ(TData::FromObject(nullptr).ToObject(), nullptr);
  EXPECT_EQ(TData::FromInteger(1234).ToObject(), nullptr);
  EXPECT_EQ(TData::FromString("x").ToObject(), nullptr);
  EXPECT_EQ(TData().ToObject(), nullptr);
}

struct TTextCase {
  const char* Name;
  TData Value;
  const char* Expected;
};

// A handle is stored as a dkInteger holding the low 32 bits of the pointer. ToHandle sign-extends
// it back, which is why -2 and INT32_MIN round-trip.
TEST(DataValue, HandlesTravelAsSignExtendedIntegers) {
  struct {
    intptr_t Handle;
    int32_t Integer;
  } const Cases[] = {{0, 0}, {0x10042, 0x10042}, {0x7FFFFFFF, 0x7FFFFFFF}, {-2, -2}, {INT32_MIN, INT32_MIN}};
  for (const auto& Case : Cases) {
    void* const Handle = reinterpret_cast<void*>(Case.Handle);
    const TData Value = TData::FromHandle(Handle);
    EXPECT_EQ(Value.Kind, dkInteger);
    EXPECT_EQ(Value.Integer, Case.Integer);
    EXPECT_EQ(Value.ToHandle(), Handle);
  }
  // ToHandle of a real goes through the integer rounding: 66.4 rounds to 66.
  EXPECT_EQ(TData::FromReal(66.4).ToHandle(), reinterpret_cast<void*>(66));
}

// A whole real prints with no fraction ("2", not "2.0"). Nothing and objects write empty text.
TEST(DataValue, ToTextWritesEveryKind) {
  const TTextCase Cases[] = {
      {"nothing", TData(), ""},
      {"integer", TData::FromInteger(-12), "-12"},
      {"real with fraction", TData::FromReal(0.55), "0.55"},
      {"whole real", TData::FromReal(2.0), "2"},
      {"negative real", TData::FromReal(-1.5), "-1.5"},
      {"text", TData::FromString("Watermark Text"), "Watermark Text"},
      {"object", TData::FromObject(&Dummy), ""},
  };
  for (const TTextCase& Case : Cases) EXPECT_EQ(Case.Value.ToText(), Case.Expected) << Case.Name;
}

// Fire hands the sink the link's index together with the value. FireEmpty delivers a dkNone value.
TEST(EventLink, FireCallsTheLinkedMethodWithItsTargetIndexAndValue) {
  TDeliveryScope Delivery(true);
  TEventSink Sink;
  TData Value = TData::FromInteger(17);
  elements::Fire(Sink.Link(9), Value);
  EXPECT_EQ(Sink.Calls, 1);
  EXPECT_EQ(Sink.LastIndex, 9);
  EXPECT_EQ(Sink.Last.Kind, dkInteger);
  EXPECT_EQ(Sink.Last.Integer, 17);

  elements::FireEmpty(Sink.Link(3));
  EXPECT_EQ(Sink.Calls, 2);
  EXPECT_EQ(Sink.LastIndex, 3);
  EXPECT_EQ(Sink.Last.Kind, dkNone);
}

// Both halves must leave Sink.Calls at 0. Fires made while delivery is off are dropped. Once
// delivery is back on, a link with only a Target set is still unlinked and fires nothing.
TEST(EventLink, NothingHappensWhenUnlinkedOrDeliveryIsOff) {
  TEventSink Sink;
  TData Value = TData::FromInteger(1);
  {
    TDeliveryScope Delivery(false);
    elements::Fire(Sink.Link(1), Value);
    elements::FireEmpty(Sink.Link(1));
  }
  TDeliveryScope Delivery(true);
  TEventLink Unlinked;
  Unlinked.Target = &Sink;  // a target alone does not make a link
  EXPECT_FALSE(Unlinked.Linked());
  elements::Fire(Unlinked, Value);
  elements::FireEmpty(Unlinked);
  EXPECT_EQ(Sink.Calls, 0);
}

TEST(EventLink, APointKeepsItsOwnCopyOfTheScratchLink) {
  TDeliveryScope Delivery(true);
  TEventSink First, Second;
  TEventLink Scratch = First.Link(4);
  // Copying a link copies its target and index, so reassigning Scratch afterwards must not
  // redirect Point.
  const TEventLink Point = Scratch;  // what a container does when it links a point
  Scratch = Second.Link(5);
  elements::FireEmpty(Point);
  EXPECT_EQ(First.Calls, 1);
  EXPECT_EQ(First.LastIndex, 4);
  EXPECT_EQ(Second.Calls, 0);
}

// An element that passes every event on through its own output, counting what it passes.
struct TRelay {
  TEventLink onOut;
  int Calls = 0;
  // The index is ignored; the same Data object is passed on unchanged.
  void doIn(TData& Data, uint16_t) {
    ++Calls;
    elements::Fire(onOut, Data);
  }
};

// The relay's output feeds its own input, so only the nesting limit ends the recursion. Each call
// is one delivery deep, so exactly MaxNestedDeliveries calls happen.
TEST(EventLink, AChainBackToItsOwnSourceStopsAtTheNestingLimit) {
  TDeliveryScope Delivery(true);
  TRelay Loop;
  Loop.onOut = elements::MakeLink<&TRelay::doIn>(&Loop, 0);
  elements::FireEmpty(Loop.onOut);
  EXPECT_EQ(Loop.Calls, elements::MaxNestedDeliveries);
  // The chain is over: the next event is delivered again.
  TEventSink Sink;
  // This passes only if the nesting depth is back to zero after the outer FireEmpty returns.
  elements::FireEmpty(Sink.Link());
  EXPECT_EQ(Sink.Calls, 1);
}

TEST(EventLink, AChainWithinTheLimitIsDeliveredWholeAndTheFirstDeliveryBeyondItIsDropped) {
  TDeliveryScope Delivery(true);
  const struct {
    int Relays;  // each one delivery deep, the sink one more
    bool LastRelayReached;
    bool SinkReached;
  } Cases[] = {{1, true, true}, {62, true, true}, {63, true, true}, {64, true, false}, {100, false, false}};
  for (const auto& Case : Cases) {
    TEventSink Sink;
    // The vector is sized before any link is made, because the links hold element addresses that a
    // resize would invalidate.
    std::vector<TRelay> Chain(static_cast<size_t>(Case.Relays));
    for (size_t I = 0; I < Chain.size(); ++I)
      Chain[I].onOut = I + 1 < Chain.size() ? elements::MakeLink<&TRelay::doIn>(&Chain[I + 1], 0) : Sink.Link();
    elements::FireEmpty(elements::MakeLink<&TRelay::doIn>(&Chain[0], 0));
    EXPECT_EQ(Sink.Calls, Case.SinkReached ? 1 : 0) << Case.Relays << " relays";
    EXPECT_EQ(Chain.back().Calls, Case.LastRelayReached ? 1 : 0)
        << Case.Relays << " relays";
  }
}

// Read stores the getter's answer as it is: the kind stays dkString, and conversion is left to
// ToInteger.
TEST(DataLink, ReadFillsTheValueFromTheLinkedGetter) {
  TDeliveryScope Delivery(true);
  TValueSource Source;
  Source.Value = TData::FromString("42");
  TData Value;
  elements::Read(Source.Link(2), Value);
  EXPECT_EQ(Source.Reads, 1);
  EXPECT_EQ(Source.LastIndex, 2);
  EXPECT_EQ(Value.Kind, dkString);
  EXPECT_EQ(Value.ToInteger(), 42);
}

// When Read is given an expected kind, a mismatch is reported as a check failure but the answer is
// still stored. Nothing counts as a mismatch. When unlinked or with delivery off, the getter is
// not asked and no failure is reported.
TEST(DataLink, AnAnswerOfAnotherKindThanTheReaderTakesIsReportedAndKept) {
  int Object = 0;
  const struct {
    const char* Name;
    TData Answer;
    TDataKind Expected;
    bool Linked, Delivery;
    size_t Failures;
  } Cases[] = {
      {"integer for integer", TData::FromInteger(5), dkInteger, true, true, 0},
      {"object for object", TData::FromObject(&Object), dkObject, true, true, 0},
      {"text for integer", TData::FromString("5"), dkInteger, true, true, 1},
      {"integer for object", TData::FromInteger(5), dkObject, true, true, 1},
      {"nothing for integer", TData(), dkInteger, true, true, 1},
      {"unlinked", TData::FromString("5"), dkInteger, false, true, 0},
      {"delivery off", TData::FromString("5"), dkInteger, true, false, 0},
  };
  for (const auto& Case : Cases) {
    TDeliveryScope Delivery(Case.Delivery);
    TValueSource Source;
    Source.Value = Case.Answer;
    TData Value;
    // Built anew in each iteration, so it counts only the failures of this case.
    testing_support::TCheckCatcher Catcher;
    elements::Read(Case.Linked ? Source.Link() : TDataLink(), Value, Case.Expected);
    EXPECT_EQ(Catcher.Failures.size(), Case.Failures) << Case.Name;
    // The value takes the answer's kind only when the read really happened; otherwise it stays as
    // default-built, dkNone.
    EXPECT_EQ(Value.Kind, Case.Linked && Case.Delivery ? Case.Answer.Kind : dkNone) << Case.Name;
  }
}

TEST(DataLink, ReadLeavesTheValueAloneWhenUnlinkedOrDeliveryIsOff) {
  TValueSource Source;
  Source.Value = TData::FromInteger(5);
  // The value starts as a real 1.5 so that any unwanted write would show.
  TData Value = TData::FromReal(1.5);
  {
    TDeliveryScope Delivery(false);
    elements::Read(Source.Link(), Value);
  }
  TDeliveryScope Delivery(true);
  elements::Read(TDataLink(), Value);
  // Zero reads shows the getter was never called in either situation.
  EXPECT_EQ(Source.Reads, 0);
  EXPECT_EQ(Value.Kind, dkReal);
  EXPECT_EQ(Value.Real, 1.5);
}

}  // namespace
